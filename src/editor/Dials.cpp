/*
 * Builds three parameter-bound controls: GestureSlider, which can end its own drag early, and Knob
 * and EqDial, which wrap one as a rotary with labels. Both widgets look up their parameter by id
 * and attach only when it exists, and their destructors end any open drag before the look-and-feel
 * and attachment go. A click on a widget's value text, which passes clicks to the widget, opens a
 * typed entry for its parameter. Knob formats its value through an optional formatter and can
 * colour it by gain; EqDial swaps its caption for the value while touched.
 */
#include "editor/Dials.h"

namespace tdx
{
namespace
{
// Rotary sweep from lower left (1.25 pi) to lower right (2.75 pi), 0 pointing up.
void setUpRotary (juce::Slider& slider, juce::LookAndFeel& lookAndFeel)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setLookAndFeel (&lookAndFeel);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    attach (EditorSurface& processor, juce::RangedAudioParameter* parameter, const juce::String& id, juce::Slider& slider)
{
    // A missing parameter leaves the slider free, with no attachment.
    if (parameter == nullptr)
        return nullptr;

    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameterTree(), id, slider);
}

// Alt-click and double-click both return the slider to `value`.
void setResetValue (juce::Slider& slider, double value)
{
    slider.setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
}

// Clicks reach the owning widget, whose mouseUp opens typed entry over this label.
void passClicksThrough (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
}

// Tears a rotary down in the order its parts depend on each other: the look-and-feel goes first,
// and a drag in progress is ended while its attachment can still close the parameter gesture.
void releaseRotary (GestureSlider& slider)
{
    slider.endGesture();
    slider.setLookAndFeel (nullptr);
}
} // namespace

//==============================================================================
void GestureSlider::endGesture()
{
    // Without a drag in progress there is nothing to end, and later events pass through as usual.
    if (! dragging)
        return;

    // Set before the made-up release so the real drag and mouse-up that follow are ignored.
    dragCutShort = true;
    const auto now = juce::Time::getCurrentTime();
    // A mouse-up built now and fed to Slider's own handler runs its normal end-of-drag path, so
    // stoppedDragging clears dragging and the listeners see the drag end.
    const juce::MouseEvent release (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                    this, this, now, {}, now, 1, false);
    Slider::mouseUp (release);
}

void GestureSlider::mouseDown (const juce::MouseEvent& e)
{
    // A new press clears the flag so the next drag works normally.
    dragCutShort = false;
    Slider::mouseDown (e);
}

void GestureSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragCutShort)
        Slider::mouseDrag (e);
}

void GestureSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! dragCutShort)
        Slider::mouseUp (e);
}

//==============================================================================
Knob::Knob (EditorSurface& processor, const juce::String& parameterId, const juce::String& label,
            int decimalsToShow, KnobLnf& knobLookAndFeel)
    : decimals (decimalsToShow),
      parameter (processor.parameterTree().getParameter (parameterId)),
      attachment (attach (processor, parameter, parameterId, slider))
{
    // The attachment already exists here; that works because slider and parameter are declared
    // before it.
    setUpRotary (slider, knobLookAndFeel);

    // Double-click and alt-click return to the parameter's default, converted to its own range.
    if (parameter != nullptr)
        setResetValue (slider, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    slider.onValueChange = [this] { refresh(); };
    addAndMakeVisible (slider);

    nameLabel.setText (label, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (qcw::mono (11.0f, false));
    nameLabel.setColour (juce::Label::textColourId, qcw::mute2);
    addAndMakeVisible (nameLabel);

    passClicksThrough (valueLabel);
    valueLabel.setFont (qcw::mono (15.0f, false));
    valueLabel.setColour (juce::Label::textColourId, qcw::bone);
    addAndMakeVisible (valueLabel);

    refresh();
}

Knob::~Knob()
{
    releaseRotary (slider);
}

juce::Colour Knob::gainColour (double gainDb)
{
    // Below 0.05 dB, negatives included, the read-out stays bone; above that 3 dB is halfway from
    // amber to oxblood, and 6 dB or more is full oxblood.
    if (gainDb < 0.05)
        return qcw::bone;

    return qcw::amber.interpolatedWith (qcw::oxbloodHi, static_cast<float> (juce::jlimit (0.0, 1.0, gainDb / 6.0)));
}

void Knob::refresh()
{
    const auto v = slider.getValue();
    // A formatter, when set, replaces the fixed-decimals text.
    valueLabel.setText (formatter != nullptr ? formatter (v) : juce::String (v, decimals), juce::dontSendNotification);

    if (colourGain)
        valueLabel.setColour (juce::Label::textColourId, gainColour (v));
}

void Knob::resized()
{
    const auto b = getLocalBounds();
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    // Row layout: name 52 px on the left, value up to 52 px on the right, and a square knob
    // centred between; at 130 by 36 the knob is 26 px.
    if (rowLayout)
    {
        const auto a = juce::jmin (w, 52);
        const auto valueWidth = juce::jmin (w - a, 52);
        const auto s = juce::jmin (h, w - a - valueWidth);
        nameLabel.setBounds (x, y, a, h);
        valueLabel.setBounds (x + w - valueWidth, y, valueWidth, h);
        slider.setBounds (x + a + (w - a - valueWidth - s) / 2, y + (h - s) / 2, s, s);
        return;
    }

    const auto n = juce::jmin (h, 14);
    const auto f = juce::jmin (h - n, 20);
    nameLabel.setBounds (x, y, w, n);
    valueLabel.setBounds (x, y + h - f, w, f);
    // Stacked layout: name on top, value at the bottom, and a fixed 58 px knob centred in the
    // space between.
    slider.setBounds (x + (w - 58) / 2, y + n + (h - n - f - 58) / 2, 58, 58);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    // Opens entry with the shown text, with toParam as the conversion to the parameter's value.
    if (e.mouseWasClicked() && valueLabel.getBounds().contains (e.getPosition()))
        entry.open (*this, valueLabel.getBounds(), parameter, valueLabel.getText(), toParam);
}

//==============================================================================
EqDial::EqDial (EditorSurface& processor, const juce::String& parameterId, const juce::String& label,
                bool decimalFormatToUse, float doubleClickValue, juce::LookAndFeel_V4& dialLookAndFeel)
    : caption (label),
      decimalFormat (decimalFormatToUse),
      parameter (processor.parameterTree().getParameter (parameterId)),
      attachment (attach (processor, parameter, parameterId, slider))
{
    setUpRotary (slider, dialLookAndFeel);
    // The reset value is given by the caller, not taken from the parameter's default.
    setResetValue (slider, doubleClickValue);
    slider.setRepaintsOnMouseActivity (true);
    slider.onValueChange = [this] { refreshLabel(); };
    addAndMakeVisible (slider);

    passClicksThrough (textLabel);
    addAndMakeVisible (textLabel);

    refreshLabel();
}

EqDial::~EqDial()
{
    releaseRotary (slider);
}

juce::String EqDial::frequencyText (double hz)
{
    // The 9999.5 and 999.5 thresholds follow rounding: 999.6 reads 1.0k instead of 1000, 2500
    // reads 2.5k, 12500 reads 12.5k.
    if (hz >= 9999.5)
        return juce::String (hz / 1000.0) + "k";

    if (hz >= 999.5)
        return juce::String (hz / 1000.0, 1) + "k";

    return juce::String (juce::roundToInt (hz));
}

juce::String EqDial::valueText() const
{
    const auto v = slider.getValue();

    if (formatter != nullptr)
        return formatter (v);

    return decimalFormat ? juce::String (v, 1) : frequencyText (v);
}

void EqDial::refreshLabel()
{
    // The value shows while pressed, always when alwaysShowValue is set, and on hover only when
    // showValueOnHover is set.
    const bool showValue = alwaysShowValue || slider.isMouseButtonDown()
                           || (showValueOnHover && slider.isMouseOverOrDragging());
    const auto text = showValue ? valueText() : caption;

    textLabel.setFont (qcw::mono (11.0f, showValue));
    textLabel.setColour (juce::Label::textColourId, showValue ? qcw::bone : qcw::mute2);

    // Setting the text only when it differs spares the label needless updates.
    if (textLabel.getText() != text)
        textLabel.setText (text, juce::dontSendNotification);
}

void EqDial::resized()
{
    const auto b = getLocalBounds();
    const auto n = juce::jmin (b.getHeight(), 14);
    // The label takes the bottom 14 px; the knob is the largest square that fits above it.
    const auto s = juce::jmin (b.getWidth(), b.getHeight() - n);
    textLabel.setBounds (b.getX(), b.getBottom() - n, b.getWidth(), n);
    slider.setBounds (b.getX() + (b.getWidth() - s) / 2, b.getY() + (b.getHeight() - n - s) / 2, s, s);
}

void EqDial::mouseUp (const juce::MouseEvent& e)
{
    // A disabled dial opens no entry.
    if (isEnabled() && e.mouseWasClicked() && textLabel.getBounds().contains (e.getPosition()))
        entry.open (*this, textLabel.getBounds(), parameter, valueText(), {});
}
} // namespace tdx
