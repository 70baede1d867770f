// Knobs, EQ dials and the typed-entry field.
#include "Gallery.h"
#include "editor/Dials.h"

namespace
{
// The parameter is set before the knob is built, and the formatter shows one decimal place with a
// dB suffix, so -18 reads "-18.0 dB".
std::unique_ptr<juce::Component> inputKnob (gallery::Context& c, float gainDb, bool rowLayout)
{
    c.setParameter ("in_gain", gainDb);
    auto knob = std::make_unique<tdx::Knob> (c.processor, "in_gain", "INPUT", 1, c.knobLnf);
    knob->formatter = [] (double v) { return juce::String (v, 1) + " dB"; };
    knob->colourGain = true;
    knob->rowLayout = rowLayout;
    // refresh runs after formatter, colourGain and rowLayout are assigned, so the knob is brought
    // up to date with all of them at once.
    knob->refresh();
    return knob;
}

// The parameter is set first, and refreshLabel runs after alwaysShowValue so the label reflects
// that setting.
std::unique_ptr<juce::Component> freqDial (gallery::Context& c, float hz, bool showValue)
{
    c.setParameter ("lowcln1_eq_freq", hz);
    auto dial = std::make_unique<tdx::EqDial> (c.processor, "lowcln1_eq_freq", "FREQ", false, 800.0f, c.knobLnf);
    dial->alwaysShowValue = showValue;
    dial->refreshLabel();
    return dial;
}

// A knob with its typed-entry field open over the read-out; the field lives on the knob's parent.
class KnobWithEntry : public juce::Component
{
public:
    explicit KnobWithEntry (gallery::Context& c) : knob (c.processor, "glue", "GLUE", 2, c.knobLnf)
    {
        // The value is shown as a whole percentage, so 0.4 reads "40%".
        knob.formatter = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; };
        knob.refresh();
        addAndMakeVisible (knob);
    }

    void resized() override
    {
        knob.setBounds (getLocalBounds());
        // The field is opened after knob.setBounds, so the label bounds it is placed over are
        // those of the laid-out knob; it starts with the text "40".
        knob.entry.open (knob, knob.valueLabel.getBounds(), knob.parameter, "40", {});
    }

    tdx::Knob knob;
};

// Each shot gives a name, a width and a height in pixels, and a builder; the gain-and-pan shot is
// two 40-pixel dials plus the row's default 8-pixel gap.
const gallery::Registration dialShots {
    { "knob-input-unity", 84, 110, [] (gallery::Context& c) { return inputKnob (c, 0.0f, false); } },
    { "knob-input-hot", 84, 110, [] (gallery::Context& c) { return inputKnob (c, 3.0f, false); } },
    { "knob-input-cut", 84, 110, [] (gallery::Context& c) { return inputKnob (c, -18.0f, false); } },
    { "knob-row-layout", 200, 44, [] (gallery::Context& c) { return inputKnob (c, 9.0f, true); } },
    { "knob-typed-entry", 84, 110, [] (gallery::Context& c) { return std::make_unique<KnobWithEntry> (c); } },
    { "eqdial-caption", 40, 54, [] (gallery::Context& c) { return freqDial (c, 800.0f, false); } },
    { "eqdial-value", 40, 54, [] (gallery::Context& c) { return freqDial (c, 2500.0f, true); } },
    { "eqdial-gain-pan", 2 * 40 + 8, 54, [] (gallery::Context& c)
      {
          // Both parameters are set before either dial is built, and only the gain dial is told to
          // always show its value.
          c.setParameter ("lowcln1_eq_gain", -4.5f);
          c.setParameter ("lowcln1_pan", 0.4f);
          auto gain = std::make_unique<tdx::EqDial> (c.processor, "lowcln1_eq_gain", "GAIN", true, 0.0f, c.knobLnf);
          auto pan = std::make_unique<tdx::EqDial> (c.processor, "lowcln1_pan", "PAN", true, 0.0f, c.panLnf);
          gain->setSize (40, 54);
          gain->alwaysShowValue = true;
          gain->refreshLabel();
          pan->setSize (40, 54);
          std::vector<std::unique_ptr<juce::Component>> parts;
          parts.push_back (std::move (gain));
          parts.push_back (std::move (pan));
          return gallery::row (std::move (parts));
      } },
};
} // namespace
