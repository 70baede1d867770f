/*
 * Implements the editor's shared drawing helpers and look-and-feels: the group tint table, the
 * monospaced font with the measuring and shrink-to-fit logic every key label goes through, and the
 * painting of the corner resizer, combo boxes and their menus, the fader, both rotary looks and
 * the three button kinds. Each slider look first turns a non-finite position into its start
 * position, then draws its track or arc, then its thumb or cap. KnobLnf::drawDial is the shared
 * path for both knob looks; PanLnf changes only where the arc begins and ends. A combo box's embed
 * choice travels from dress to the popup options through the box's "embedMenu" property, so dress
 * must run before its menu opens.
 */
#include "editor/Style.h"

namespace qcw
{
juce::Colour groupTint (int group)
{
    static constexpr juce::uint32 tints[] { 0xffe07a7a, 0xffe0a050, 0xffd3c852, 0xff66cc66,
                                            0xff64a5e8, 0xffb37fe8, 0xff4fd0b4 };
    // Casting to unsigned folds negative groups into the out-of-range case. Group 9 gives index 9,
    // past the 7 entries, so it uses entry 0. Group -1 becomes a huge unsigned value and also uses
    // entry 0.
    const auto index = static_cast<unsigned> (group);
    return juce::Colour (tints[index < std::size (tints) ? index : 0]);
}

// JUCE 8 builds this from juce::FontOptions; 7.0.5 takes the name, height and style directly.
juce::Font mono (float size, bool bold)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), size,
                       bold ? juce::Font::bold : juce::Font::plain);
}

// JUCE 8 measures through juce::GlyphArrangement::getStringWidth.
float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

juce::Font fittedFont (const juce::Font& font, const juce::String& text, float width, float minHeight)
{
    const auto fullWidth = textWidth (font, text);
    // A font already at or below minHeight is returned unshrunk even when the text overflows;
    // drawing then cuts it.
    if (fullWidth <= width || font.getHeight() <= minHeight)
        return font;

    // Width follows height closely; hinting can round a glyph up, so step down until it fits.
    auto height = juce::jmax (minHeight, font.getHeight() * juce::jmax (0.0f, width) / fullWidth);
    auto fitted = font.withHeight (height);
    // Each step takes 0.25 off the height: 9.8, then 9.55, then 9.3, and so on. The loop stops
    // once the text fits or the height reaches minHeight, so it always ends.
    while (height > minHeight && textWidth (fitted, text) > width)
    {
        height = juce::jmax (minHeight, height - 0.25f);
        fitted = font.withHeight (height);
    }
    return fitted;
}
} // namespace qcw

namespace tdx
{
namespace
{
// Used by the power glyph, whose arc is measured in radians.
constexpr float pi = juce::MathConstants<float>::pi;

// A slider passes on the value a host automated, NaN included, as its position: such a slider is
// drawn at `start`.
float finitePosition (float sliderPos, float start) noexcept
{
    return std::isfinite (sliderPos) ? sliderPos : start;
}

// A point at `angle` (0 up, clockwise) and `distance` from a centre.
juce::Point<float> polar (float cx, float cy, float distance, float angle)
{
    return { cx + distance * std::sin (angle), cy - distance * std::cos (angle) };
}

// Angles follow the same convention as polar: 0 is up and angles grow clockwise. The final true
// starts the arc as a new sub-path, so it is not joined to anything drawn earlier in the path.
juce::Path centredArc (float cx, float cy, float radius, float from, float to)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return arc;
}

// Local bounds moved by `inset` and shrunk by twice it, never below zero.
juce::Rectangle<float> insetBounds (const juce::Component& c, float inset)
{
    const auto b = c.getLocalBounds().toFloat();
    return { b.getX() + inset, b.getY() + inset,
             juce::jmax (0.0f, b.getWidth() - 2.0f * inset), juce::jmax (0.0f, b.getHeight() - 2.0f * inset) };
}
} // namespace

//==============================================================================
void EditorLnf::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    g.setColour (isMouseOver || isMouseDragging ? qcw::mute2 : qcw::mute);
    const auto width = static_cast<float> (w), height = static_cast<float> (h);

    // The three strokes run from the bottom edge to the right edge at 0.3, 0.6 and 0.9 of the
    // size. With w = h = 20 the first goes from (6, 20) to (20, 6), so they nest toward the
    // corner.
    for (int line = 1; line <= 3; ++line)
    {
        const auto f = 0.3f * static_cast<float> (line);
        g.drawLine (width * f, height, width, height * f, 1.0f);
    }
}

//==============================================================================
ComboLnf::ComboLnf()
{
    // These menu colours are set on the look-and-feel itself, so every popup opened by a box using
    // it gets them. dress sets only the box's own colours.
    setColour (juce::PopupMenu::backgroundColourId, qcw::ink2);
    setColour (juce::PopupMenu::textColourId, qcw::bone);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, qcw::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, qcw::ink);
}

void ComboLnf::dress (juce::ComboBox& box)
{
    // The box now points at this object, which must outlive it or be detached first, as the header
    // requires.
    box.setLookAndFeel (this);
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    box.setRepaintsOnMouseActivity (true);
    box.setColour (juce::ComboBox::backgroundColourId, qcw::ink2);
    box.setColour (juce::ComboBox::textColourId, qcw::bone);
    box.setColour (juce::ComboBox::outlineColourId, qcw::rule);
    box.setColour (juce::ComboBox::arrowColourId, qcw::mute2);
    box.getProperties().set ("embedMenu", true); // every popup opens inside the plug-in window
}

juce::Font ComboLnf::getPopupMenuFont() { return qcw::mono (17.0f, false); }

void ComboLnf::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                          int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    // Separators keep the base height; every real item is at least 28 high so it stays easy to
    // click.
    if (! isSeparator)
        idealHeight = juce::jmax (idealHeight, 28);
}

void ComboLnf::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                             int, int, int, int, juce::ComboBox& box)
{
    // Insetting by half a pixel puts the 1-pixel outline on pixel centres. The jmax calls keep a
    // zero-size box from giving a negative rectangle.
    const juce::Rectangle<float> r (0.5f, 0.5f, static_cast<float> (juce::jmax (0, width - 1)),
                                    static_cast<float> (juce::jmax (0, height - 1)));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 3.0f);

    // Passing true counts the mouse over child components too, such as the box's label, so the
    // whole box lights together.
    const bool hot = isButtonDown || box.isMouseOver (true);
    g.setColour (hot ? qcw::mute.colour() : box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    // The arrow is centred 11 pixels from the right edge: a downward triangle 8 wide and 6 tall
    // around the box's middle height.
    const auto x0 = static_cast<float> (width - 11);
    const auto cy = static_cast<float> (height) * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (x0 - 4.0f, cy - 2.5f, x0 + 4.0f, cy - 2.5f, x0, cy + 3.5f);
    g.setColour (hot ? qcw::bone.colour() : box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font ComboLnf::getComboBoxFont (juce::ComboBox&) { return qcw::mono (15.0f, false); }

namespace
{
// The nearest ancestor that scales what it holds (the editor's view at the window's size), else the
// window itself: the menu is then drawn at the scale of the box that opened it.
juce::Component* menuParentFor (juce::Component& box)
{
    // The walk stops at the first transformed ancestor. If there is none, the top-level component
    // is the parent.
    for (auto* ancestor = box.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
        if (ancestor->isTransformed())
            return ancestor;

    return box.getTopLevelComponent();
}
} // namespace

juce::PopupMenu::Options ComboLnf::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);

    // Inside a plug-in window a desktop menu can open behind the host; every box dressed here embeds.
    if (static_cast<bool> (box.getProperties()["embedMenu"]))
        return options.withParentComponent (menuParentFor (box));

    return options;
}

//==============================================================================
void FaderLnf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                 float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto top = static_cast<float> (y);
    const auto bottom = static_cast<float> (y + height);
    const auto cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    // A non-finite position puts the thumb at the bottom, so the filled part of the track below it
    // is empty.
    sliderPos = finitePosition (sliderPos, bottom);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (cx - 1.0f, top, 2.0f, static_cast<float> (height));
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    // The track is lit only from the thumb down to the bottom, so the lit length grows as the
    // fader rises.
    g.fillRect (cx - 1.0f, sliderPos, 2.0f, bottom - sliderPos);

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    // The thumb is 26 by 16 and centred on the position, both across the groove and up and down.
    const juce::Rectangle<float> thumb (cx - 13.0f, sliderPos - 8.0f, 26.0f, 16.0f);

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRoundedRectangle (thumb.translated (0.0f, 1.2f), 3.0f);

    g.setGradientFill (juce::ColourGradient (thumbColour.brighter (0.18f), thumb.getX(), thumb.getY(),
                                             thumbColour.darker (0.3f), thumb.getX(), thumb.getBottom(), false));
    g.fillRoundedRectangle (thumb, 3.0f);

    g.setColour (qcw::ink.withAlpha (0.55f));
    // Three grip lines at -3.5, 0 and +3.5 pixels from the thumb's centre line.
    for (int j = -1; j <= 1; ++j)
        g.fillRect (thumb.getX() + 5.0f, sliderPos + static_cast<float> (j) * 3.5f - 0.5f, 16.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawLine (thumb.getX() + 3.0f, thumb.getY() + 0.75f, thumb.getX() + 23.0f, thumb.getY() + 0.75f, 0.8f);

    g.setColour (qcw::ink.withAlpha (0.9f));
    g.drawRoundedRectangle (thumb, 3.0f, 1.0f);

    if (slider.isMouseOverOrDragging())
    {
        g.setColour (qcw::bone);
        g.drawRoundedRectangle (thumb.expanded (2.0f), 4.0f, 1.0f);
    }
}

// Half the thumb's 16-pixel height, so the slider leaves room for the whole thumb at both ends of
// its travel.
int FaderLnf::getSliderThumbRadius (juce::Slider&) { return 8; }

//==============================================================================
void KnobLnf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                float sliderPos, float startAngle, float endAngle, juce::Slider&)
{
    // The arc is filled from the start angle to the current angle, so it grows from the left end.
    // A NaN position draws an empty arc at the start.
    const auto angle = startAngle + finitePosition (sliderPos, 0.0f) * (endAngle - startAngle);
    drawDial (g, { static_cast<float> (x), static_cast<float> (y), static_cast<float> (width), static_cast<float> (height) },
              angle, startAngle, angle);
}

void PanLnf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                               float sliderPos, float startAngle, float endAngle, juce::Slider&)
{
    const auto angle = startAngle + finitePosition (sliderPos, 0.0f) * (endAngle - startAngle);
    // The pan arc grows outward from the centre in either direction. With angles -2.4 to 2.4 and
    // position 0.25, the angle is -1.2 and the arc runs from -1.2 to 0. At 0.5 the arc has zero
    // length.
    const auto mid = (startAngle + endAngle) * 0.5f;
    drawDial (g, { static_cast<float> (x), static_cast<float> (y), static_cast<float> (width), static_cast<float> (height) },
              angle, juce::jmin (angle, mid), juce::jmax (angle, mid));
}

void KnobLnf::drawDial (juce::Graphics& g, juce::Rectangle<float> area, float angle, float arcFrom, float arcTo)
{
    // A 4-pixel inset keeps the 2-pixel ring and the cap's shadow inside the area.
    const juce::Rectangle<float> bounds (area.getX() + 4.0f, area.getY() + 4.0f,
                                         juce::jmax (0.0f, area.getWidth() - 8.0f),
                                         juce::jmax (0.0f, area.getHeight() - 8.0f));
    const auto cx = bounds.getCentreX(), cy = bounds.getCentreY();
    // Half the smaller side, so the dial stays round and fits in a non-square area.
    const auto r = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;

    g.setColour (qcw::rule);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 2.0f);

    g.setColour (qcw::accent);
    g.strokePath (centredArc (cx, cy, r, arcFrom, arcTo), juce::PathStrokeType (2.0f));

    drawCap (g, cx, cy, r, angle);
}

float KnobLnf::capRadius (float knobRadius) noexcept
{
    // Examples: a knob radius of 10 gives a cap of 6.5, and any knob radius up to 6.5 gives the
    // floor of 3.
    return juce::jmax (3.0f, knobRadius - 3.5f);
}

void KnobLnf::drawCap (juce::Graphics& g, float cx, float cy, float radius, float angle)
{
    const auto c = capRadius (radius);
    const juce::Rectangle<float> cap (cx - c, cy - c, 2.0f * c, 2.0f * c);

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    // The shadow is the cap shifted 1.2 down. The two gradients then give a top-lit body and a
    // soft highlight centred up and to the left.
    g.fillEllipse (cap.translated (0.0f, 1.2f));

    g.setGradientFill (juce::ColourGradient (qcw::ink3.brighter (0.28f), cx, cy - c,
                                             qcw::ink3.darker (0.35f), cx, cy + c, false));
    g.fillEllipse (cap);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f), cx - 0.35f * c, cy - 0.5f * c,
                                             juce::Colours::transparentWhite, cx + 0.4f * c, cy + 0.7f * c, true));
    g.fillEllipse (cap);

    g.setColour (qcw::ink.withAlpha (0.9f));
    g.drawEllipse (cap, 1.0f);

    g.setColour (qcw::bone);
    // The pointer runs from 35% of the cap's radius to 1.5 short of its rim. It uses polar, so
    // angle 0 points straight up, matching the slider's rotary angles.
    g.drawLine (juce::Line<float> (polar (cx, cy, 0.35f * c, angle), polar (cx, cy, c - 1.5f, angle)), 2.0f);
}

//==============================================================================
SquareButton::SquareButton (const juce::String& buttonText, juce::Colour onColourToUse, juce::Colour onTextColourToUse)
    : juce::Button (buttonText), onColour (onColourToUse), onTextColour (onTextColourToUse)
{
    setButtonText (buttonText);
    // Each click flips the toggle state, and the toggle state alone picks the on look in
    // paintButton.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SquareButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = insetBounds (*this, 0.5f);
    struct Look { juce::Colour base, text, outline, top, bottom; float highlightAlpha; };

    // The look is chosen once per paint: the on colours when toggled, whatever the hover state;
    // otherwise the plain ink body, brightened and given the bone text and mute outline while
    // hovered.
    const auto look = [&]() -> Look
    {
        if (getToggleState())
            return { onColour, onTextColour, onColour.darker (0.2f), onColour.brighter (0.1f), onColour.darker (0.12f), 0.28f };

        const auto base = highlighted ? qcw::ink3.brighter (0.06f) : qcw::ink3.colour();
        return { base, highlighted ? qcw::bone : qcw::mute2, highlighted ? qcw::mute : qcw::rule,
                 base.brighter (0.08f), base.darker (0.18f), 0.10f };
    }();

    // While pressed, neither the drop shadow nor the top highlight is drawn, so the key looks
    // pushed in.
    if (! down)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (r.translated (0.0f, 1.0f), 3.0f);
    }

    g.setGradientFill (juce::ColourGradient (look.top, r.getX(), r.getY(), look.bottom, r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, 3.0f);

    if (! down)
    {
        g.setColour (juce::Colours::white.withAlpha (look.highlightAlpha));
        g.drawLine (r.getX() + 3.0f, r.getY() + 0.75f, r.getRight() - 3.0f, r.getY() + 0.75f, 0.8f);
    }

    g.setColour (look.outline);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    g.setColour (look.text);
    g.setFont (textFont());
    g.drawText (getButtonText(), textArea(), juce::Justification::centred, true);
}

juce::Rectangle<float> SquareButton::textArea() const
{
    constexpr float margin = 2.0f; // the text never touches the key's edges
    // The margin is capped at a quarter of the width: a 6-pixel key keeps 1.5 each side, not 2.
    return getLocalBounds().toFloat().reduced (juce::jmin (margin, (float) getWidth() * 0.25f), 0.0f);
}

juce::Font SquareButton::textFont() const
{
    // Example: a 20-high key has an inset height of 19, so the nominal height is 19 * 0.55 =
    // 10.45. A key 26 or more high hits the 14 cap.
    const auto nominal = qcw::mono (juce::jmin (insetBounds (*this, 0.5f).getHeight() * 0.55f, 14.0f), true);
    return qcw::fittedFont (nominal, getButtonText(), textArea().getWidth(), minTextHeight);
}

//==============================================================================
PowerButton::PowerButton() : juce::Button ("power")
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PowerButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    const auto cx = b.getCentreX(), cy = b.getCentreY();
    // Example: a 24 by 24 button gives min(24 - 5, 11) * 0.5 = 5.5. glyphMax keeps the glyph from
    // growing with large buttons.
    const auto radius = juce::jmin (juce::jmin (b.getWidth(), b.getHeight()) - 5.0f, glyphMax) * 0.5f;

    // The ring leaves a gap of 0.65 radians either side of the top. The stem starts a new sub-path
    // and runs from the full radius down to a quarter radius above the centre, through that gap.
    auto glyph = centredArc (cx, cy, 0.82f * radius, 0.65f, 2.0f * pi - 0.65f);
    glyph.startNewSubPath (cx, cy - radius);
    glyph.lineTo (cx, cy - 0.25f * radius);

    // The pressed state is ignored; only the toggle and hover states choose the colour.
    if (getToggleState())
        g.setColour (highlighted ? qcw::accent.brighter (0.15f) : qcw::accent.colour());
    else
        g.setColour (highlighted ? qcw::mute2 : qcw::mute);

    g.strokePath (glyph, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
PlusCard::PlusCard() : juce::Button ("plus")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PlusCard::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto r = insetBounds (*this, 1.5f);

    g.setColour (qcw::ink2.withAlpha (highlighted ? 0.9f : 0.55f));
    g.fillRoundedRectangle (r, 9.0f);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (r, 9.0f);
    const float dashes[] { 4.0f, 3.0f };
    // The dash pattern is 4 on, 3 off, around the rounded outline. The dashes are filled as a
    // path, since createDashedStroke turns them into outlines.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    const auto edge = highlighted ? qcw::mute2.colour() : qcw::mute.colour();
    // The edge is pulled 35% toward group 6's tint, in either hover state.
    g.setColour (edge.interpolatedWith (qcw::groupTint (6), 0.35f));
    g.fillPath (dashed);

    const auto cx = r.getCentreX(), cy = r.getCentreY();
    g.setColour (highlighted ? qcw::bone : qcw::mute2);
    // The two 14-by-2 bars cross at the card's centre to form the plus sign.
    g.fillRect (cx - 7.0f, cy - 1.0f, 14.0f, 2.0f);
    g.fillRect (cx - 1.0f, cy - 7.0f, 2.0f, 14.0f);
}
} // namespace tdx
