// Overlay panels at the sizes the main view gives them.
#include "Gallery.h"
#include "editor/Overlays.h"

namespace
{
std::unique_ptr<tdx::ConfirmPanel> confirmPanel()
{
    auto panel = std::make_unique<tdx::ConfirmPanel>();
    panel->title = "REMOVE USER 2?";
    panel->body = "The strip, its profile, drive and EQ settings go. Undo brings them back.";
    return panel;
}

std::unique_ptr<tdx::InfoPanel> infoPanel (bool copied)
{
    auto panel = std::make_unique<tdx::InfoPanel>();
    // Each line is a label and a value joined by '|'. The values are fixed strings, not measured,
    // so the shot is the same wherever it is rendered.
    panel->lines = { "CPU|3.2 %", "PEAK|5.9 %", "BLOCK|512", "RATE|48000 Hz", "LATENCY|0 samples",
                     "OUTPUT|STEREO", "FORMAT|VST3", "BUILD|1.0.0" };

    // Only the button text differs between the two info shots; both show the same eight lines.
    if (copied)
        panel->copyButton->setButtonText ("COPIED");

    return panel;
}

// The confirm panel over its scrim, as the main view shows it: the scrim itself draws nothing.
class ConfirmOverScrim : public juce::Component
{
public:
    ConfirmOverScrim()
    {
        addAndMakeVisible (scrim);
        addAndMakeVisible (*panel);
    }

    // The scrim fills the whole component, and the panel keeps the 470 by 140 size of the
    // overlay-confirm shot, centred. In the 560 by 240 shot that leaves 45 pixels at each side and
    // 50 above and below.
    void resized() override
    {
        scrim.setBounds (getLocalBounds());
        panel->setBounds (getLocalBounds().withSizeKeepingCentre (470, 140));
    }

    // The scrim draws nothing, so this rounded ink2 area, inset by 20 pixels, is what shows
    // beneath the panel.
    void paint (juce::Graphics& g) override
    {
        g.setColour (qcw::ink2);
        g.fillRoundedRectangle (getLocalBounds().reduced (20).toFloat(), 9.0f);
    }

    tdx::Scrim scrim;
    // Member initialisers run before the constructor body, so panel already exists when the
    // constructor dereferences it.
    std::unique_ptr<tdx::ConfirmPanel> panel = confirmPanel();
};

const gallery::Registration overlayShots {
    { "overlay-confirm", 470, 140, [] (gallery::Context&) { return confirmPanel(); } },
    { "overlay-confirm-over-scrim", 560, 240, [] (gallery::Context&) { return std::make_unique<ConfirmOverScrim>(); } },
    { "overlay-info", 430, 262, [] (gallery::Context&) { return infoPanel (false); } },
    { "overlay-info-copied", 430, 262, [] (gallery::Context&) { return infoPanel (true); } },
    { "overlay-notice", 560, 280, [] (gallery::Context&)
      {
          auto panel = std::make_unique<tdx::NoticePanel>();
          panel->title = "IMPORT FAILED: Warm Stack.xml";
          juce::StringArray body { "The file is not a Sonderlift preset." };

          for (int line = 2; line <= 20; ++line)
              body.add ("Line " + juce::String (line) + " of a long report: only fourteen lines fit.");

          panel->body = body.joinIntoString ("\n");
          return panel;
      } },
};
} // namespace
