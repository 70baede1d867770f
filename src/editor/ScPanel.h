#pragma once

#include "editor/Dials.h"
#include "editor/EditorSurface.h"
#include "editor/Style.h"

#include <array>

namespace tdx
{
// The SC panel: a strip's sidechain ducking (source, threshold, attack, release, depth and the
// optional LO..HI band). Every control is bound to the strip's parameters. Message thread only.
class ScPanel : public juce::Component
{
public:
    // `prefix` is a fixed strip's id or "usr" followed by the slot number 1 to 4.
    ScPanel (EditorSurface&, const juce::String& prefix, const juce::String& stripName, KnobLnf&, ComboLnf&);
    ~ScPanel() override;

    // LO and HI follow BAND; the six dial labels follow the mouse. Called on every timer tick.
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    // An attack or release time as shown: whole milliseconds, an exact half going to the even neighbour.
    static juce::String wholeNumberText (double value);

    enum DialIndex { thresh, att, rel, depth };

    juce::String title;
    juce::ComboBox sourceBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> sourceAttachment;
    std::array<std::unique_ptr<EqDial>, 4> dials; // THRESH, ATT, REL, DEPTH
    std::unique_ptr<SquareButton> bandButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bandAttachment;
    std::atomic<float>* bandValue = nullptr;
    std::unique_ptr<EqDial> loDial, hiDial;
    juce::Rectangle<int> titleArea, sourceLabelArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScPanel)
};
} // namespace tdx
