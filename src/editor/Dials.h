#pragma once

#include "editor/EditorSurface.h"
#include "editor/HideWatch.h"
#include "editor/Style.h"
#include "editor/ValueEntry.h"

namespace tdx
{
// A slider whose drag gesture never outlives it: hidden (itself or an ancestor) or about to be
// destroyed mid-drag, it ends the drag as its mouse-up would, so the parameter gesture it began
// through its attachment is closed, and it ignores the rest of that drag.
class GestureSlider : public juce::Slider
{
public:
    // Ends a drag in progress now; call before the attachment goes.
    void endGesture();
    bool isInGesture() const noexcept { return dragging; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    void startedDragging() override { dragging = true; }
    void stoppedDragging() override { dragging = false; }

private:
    bool dragging = false, dragCutShort = false;
    HideWatch hideWatch { *this, [this] { endGesture(); } };
};

// A labelled rotary knob bound to one parameter, with its value read-out under it.
class Knob : public juce::Component
{
public:
    Knob (EditorSurface&, const juce::String& parameterId, const juce::String& label, int decimals, KnobLnf&);
    ~Knob() override;

    // Rewrites the value text and its colour from the slider's value.
    void refresh();

    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    // Colour of a gain read-out: bone near unity, amber rising to oxblood at +6 dB and above.
    static juce::Colour gainColour (double gainDb);

    int decimals;
    std::function<juce::String (double)> formatter;
    std::function<double (double)> toParam;
    bool colourGain = false;
    bool rowLayout = false;

    GestureSlider slider;
    juce::Label nameLabel, valueLabel;
    juce::RangedAudioParameter* parameter;
    ValueEntry entry;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

// A small dial whose one label shows its name at rest and its value while it is touched.
class EqDial : public juce::Component
{
public:
    EqDial (EditorSurface&, const juce::String& parameterId, const juce::String& label, bool decimalFormat,
            float doubleClickValue, juce::LookAndFeel_V4&);
    ~EqDial() override;

    void refreshLabel();
    juce::String valueText() const;

    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    // 20, 800, 1.0k, 2.5k, 12.5k, 20k.
    static juce::String frequencyText (double hz);

    juce::String caption;
    bool decimalFormat;
    bool showValueOnHover = false;
    bool alwaysShowValue = false;
    std::function<juce::String (double)> formatter;

    GestureSlider slider;
    juce::Label textLabel;
    juce::RangedAudioParameter* parameter;
    ValueEntry entry;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDial)
};
} // namespace tdx
