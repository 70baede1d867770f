#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one visual vocabulary: palette, group tints, the monospaced font,
// the look-and-feels and the small button classes every panel is built from.
namespace qcw
{
// A palette entry: a compile-time ARGB value, so no colour depends on the order of
// static initialisation. It converts to juce::Colour wherever one is expected.
struct PaletteColour
{
    juce::uint32 argb;

    juce::Colour colour() const noexcept { return juce::Colour (argb); }
    operator juce::Colour() const noexcept { return colour(); }

    juce::Colour withAlpha (float alpha) const noexcept { return colour().withAlpha (alpha); }
    juce::Colour brighter (float amount) const noexcept { return colour().brighter (amount); }
    juce::Colour darker (float amount) const noexcept { return colour().darker (amount); }
    juce::Colour interpolatedWith (juce::Colour other, float proportion) const noexcept
    {
        return colour().interpolatedWith (other, proportion);
    }
};

inline constexpr PaletteColour ink       { 0xff0b0b0c };
inline constexpr PaletteColour ink2      { 0xff16171a };
inline constexpr PaletteColour ink3      { 0xff1f2126 };
inline constexpr PaletteColour bone      { 0xffede7da };
inline constexpr PaletteColour mute      { 0xff6e6e73 };
inline constexpr PaletteColour mute2     { 0xff9b958a };
inline constexpr PaletteColour rule      { 0xff2a2c30 };
inline constexpr PaletteColour accent    { 0xff69afbf };
inline constexpr PaletteColour accentOn  { 0xff0b0b0c };
inline constexpr PaletteColour sigOff    { 0xff3a3c40 };
inline constexpr PaletteColour vu        { 0xff4fae5a };
inline constexpr PaletteColour amber     { 0xfff2a20c };
inline constexpr PaletteColour oxbloodHi { 0xffc42424 };

// Tint of a strip group, in the order of TundrelProcessor::groups; any other index gives RAW's.
juce::Colour groupTint (int group);

// The platform's default monospaced typeface at the given height. Every editor text uses it.
juce::Font mono (float size, bool bold);

// Width of a text in a font; the one place that measures text.
float textWidth (const juce::Font& font, const juce::String& text);

// `font` when the text fits `width`; else the same font made just small enough to fit, but never
// below `minHeight` (a text that still does not fit is then cut with an ellipsis when drawn).
juce::Font fittedFont (const juce::Font& font, const juce::String& text, float width, float minHeight);

// Texts with characters beyond ASCII are always decoded from UTF-8 explicitly.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace qcw

namespace tdx
{
class EditorLnf : public juce::LookAndFeel_V4
{
public:
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
};

class ComboLnf : public juce::LookAndFeel_V4
{
public:
    ComboLnf();

    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Gives a box this look: its colours, the pointing hand, hover feedback and a popup kept inside
    // the plug-in window. The box must drop this look-and-feel before it goes.
    void dress (juce::ComboBox&);
};

class FaderLnf : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
};

class KnobLnf : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float startAngle, float endAngle, juce::Slider&) override;

    // The knob cap with its pointer, shared by every rotary control.
    void drawCap (juce::Graphics&, float cx, float cy, float radius, float angle);

    // Radius of the cap drawn for a knob of the given radius: never under 3 (6 across).
    static float capRadius (float knobRadius) noexcept;

protected:
    // Ring, arc from `arcFrom` to `arcTo` and cap; the two rotary looks differ only in the arc.
    void drawDial (juce::Graphics&, juce::Rectangle<float> area, float angle, float arcFrom, float arcTo);
};

class PanLnf : public KnobLnf
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float startAngle, float endAngle, juce::Slider&) override;
};

// A flat key with a text; drawn in its on colours while its toggle state is set.
class SquareButton : public juce::Button
{
public:
    SquareButton (const juce::String& text, juce::Colour onColour, juce::Colour onTextColour);

    // Where the text goes (the key less a small margin each side) and the font it is drawn in:
    // 55% of the key's height (14 at most), shrunk to fit down to minTextHeight.
    juce::Rectangle<float> textArea() const;
    juce::Font textFont() const;
    static constexpr float minTextHeight = 8.0f;

    juce::Colour onColour, onTextColour;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class PowerButton : public juce::Button
{
public:
    PowerButton();

    float glyphMax = 11.0f;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The dashed "add a strip" card.
class PlusCard : public juce::Button
{
public:
    PlusCard();

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace tdx
