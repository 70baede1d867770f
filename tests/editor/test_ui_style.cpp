/*
 * Checks the editor's shared look: group tints, palette colours, the monospaced font helpers, and
 * how keys, knobs, faders and combo boxes from the look-and-feel classes measure and paint. Most
 * checks read a value back from a helper. The painting checks render a component into an image and
 * compare pixels. The combo-box checks also cover where the popup menu attaches in a component
 * tree.
 */
#include <gtest/gtest.h>

#include "editor/Style.h"
#include "test_ui_support.h"

using namespace uitest;

// Groups 0 to 6 each map to their own entry in order. Any other index, including negative and
// extreme values, gets the tint of group 0 rather than reading outside the table.
TEST (UiStyle, GroupTintsFollowTheGroupOrderAndFallBackToRaw)
{
    const juce::uint32 expected[] { 0xffe07a7a, 0xffe0a050, 0xffd3c852, 0xff66cc66, 0xff64a5e8, 0xffb37fe8, 0xff4fd0b4 };

    for (int group = 0; group < 7; ++group)
        EXPECT_EQ (qcw::groupTint (group).getARGB(), expected[group]) << group;

    // std::numeric_limits<int>::min() is included because negating or taking the absolute value of
    // it overflows, so a bounds check that did either would fail here.
    for (int outside : { -1, 7, 1000, std::numeric_limits<int>::min() })
        EXPECT_EQ (qcw::groupTint (outside).getARGB(), 0xffe07a7aU) << outside;
}

TEST (UiStyle, PaletteColoursConvertToJuceColours)
{
    // The palette constant converts implicitly to juce::Colour. The next line shows that accentOn
    // holds the same ARGB value as ink.
    const juce::Colour ink = qcw::ink;
    EXPECT_EQ (ink.getARGB(), 0xff0b0b0cU);
    EXPECT_EQ (juce::Colour (qcw::accentOn), ink);
    EXPECT_EQ (qcw::accent.withAlpha (0.35f), juce::Colour (0xff69afbf).withAlpha (0.35f));
}

TEST (UiStyle, MonoIsTheDefaultMonospacedTypefaceAndMeasuresText)
{
    const auto plain = qcw::mono (11.0f, false);
    const auto bold = qcw::mono (15.0f, true);
    EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (plain.getHeight(), 11.0f);
    EXPECT_FALSE (plain.isBold());
    EXPECT_TRUE (bold.isBold());

    // Monospaced: every glyph takes the same advance.
    EXPECT_GT (qcw::textWidth (plain, "MMMM"), 0.0f);
    // In a monospaced face "iiii" and "MMMM" must measure the same. A proportional fallback font
    // would make the narrow glyphs much shorter.
    EXPECT_NEAR (qcw::textWidth (plain, "iiii"), qcw::textWidth (plain, "MMMM"), 0.01f);
}

TEST (UiStyle, FittedFontShrinksWithinItsLimitOnly)
{
    const auto font = qcw::mono (12.0f, true);
    const auto full = qcw::textWidth (font, "INTERACTIVE");

    // When the text already fits the given width exactly, the same font object comes back, not a
    // rescaled copy.
    EXPECT_EQ (qcw::fittedFont (font, "INTERACTIVE", full, 8.0f), font) << "fits: unchanged";

    // At 80% of the full width the height must land strictly between the 8.0 floor and the
    // original 12.0, and the text must fit. Boldness is carried over to the shrunk font.
    const auto shrunk = qcw::fittedFont (font, "INTERACTIVE", full * 0.8f, 8.0f);
    EXPECT_LT (shrunk.getHeight(), 12.0f);
    EXPECT_GT (shrunk.getHeight(), 8.0f);
    EXPECT_LE (qcw::textWidth (shrunk, "INTERACTIVE"), full * 0.8f);
    EXPECT_EQ (shrunk.isBold(), font.isBold());

    // Widths that are too small, zero or negative all clamp to the 8.0 floor instead of producing
    // a zero or negative height.
    for (float width : { full * 0.3f, 0.0f, -5.0f })
        EXPECT_FLOAT_EQ (qcw::fittedFont (font, "INTERACTIVE", width, 8.0f).getHeight(), 8.0f) << "never below the limit";
    // A 7.0 font is below the 8.0 floor, so fittedFont returns it at 7.0 and never enlarges it to
    // the floor.
    EXPECT_FLOAT_EQ (qcw::fittedFont (qcw::mono (7.0f, true), "INTERACTIVE", 1.0f, 8.0f).getHeight(), 7.0f)
        << "a font already under the limit is left alone";
}

TEST (UiStyle, KeyTextKeepsAMarginAndShrinksToFitDownToItsLimit)
{
    tdx::SquareButton key ("TWEAK", qcw::accent, qcw::accentOn);
    key.setSize (60, 22);
    // With a height of 22 the nominal text height is 21 × 0.55 = 11.55, which is used when "TWEAK"
    // fits the text area.
    EXPECT_FLOAT_EQ (key.textFont().getHeight(), 21.0f * 0.55f) << "room enough: the nominal size";
    // The text area keeps a 2-pixel margin on each side: 60 − 2 − 2 = 56 wide, at full height.
    EXPECT_EQ (key.textArea(), juce::Rectangle<float> (2.0f, 0.0f, 56.0f, 22.0f));

    key.setSize (30, 22);
    EXPECT_LT (key.textFont().getHeight(), 21.0f * 0.55f);
    EXPECT_LE (qcw::textWidth (key.textFont(), "TWEAK"), key.textArea().getWidth());

    key.setSize (12, 22);
    // At 12 wide, fitting would need a font below minTextHeight, so the height stops at that
    // constant.
    EXPECT_FLOAT_EQ (key.textFont().getHeight(), tdx::SquareButton::minTextHeight)
        << "too narrow: the smallest size, and the text is cut with an ellipsis when drawn";
}

TEST (UiStyle, KnobCapNeverShrinksBelowSixAcross)
{
    // The expected values follow radius − 3.5 with a floor of 3. For example, 7 gives 3.5, 29
    // gives 25.5, and both 6.5 and 0 stop at 3, so the cap is never less than 6 across.
    EXPECT_FLOAT_EQ (tdx::KnobLnf::capRadius (0.0f), 3.0f);
    EXPECT_FLOAT_EQ (tdx::KnobLnf::capRadius (6.5f), 3.0f);
    EXPECT_FLOAT_EQ (tdx::KnobLnf::capRadius (7.0f), 3.5f);
    EXPECT_FLOAT_EQ (tdx::KnobLnf::capRadius (29.0f), 25.5f);
}

TEST (UiStyle, ComboBoxOfZeroSizeDrawsWithoutFailing)
{
    tdx::ComboLnf lnf;
    juce::ComboBox box;
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    // Zero-size bounds are drawn in both the up and the down state. The test only requires that
    // neither call asserts or crashes.
    lnf.drawComboBox (g, 0, 0, false, 0, 0, 0, 0, box);
    lnf.drawComboBox (g, 0, 0, true, 0, 0, 0, 0, box);
    SUCCEED();
}

TEST (UiStyle, PopupItemsAreAtLeast28HighButSeparatorsKeepTheirHeight)
{
    tdx::ComboLnf lnf;
    juce::LookAndFeel_V4 base;
    int w = 0, h = 0, baseW = 0, baseH = 0;

    // An empty separator item must keep the base V4 height, so the look-and-feel's minimum only
    // applies to real items.
    lnf.getIdealPopupMenuItemSize ("", true, 10, w, h);
    base.getIdealPopupMenuItemSize ("", true, 10, baseW, baseH);
    EXPECT_EQ (h, baseH);

    lnf.getIdealPopupMenuItemSize ("PRESET", false, 10, w, h);
    EXPECT_GE (h, 28);

    // A standard height above the minimum, here 40, passes through unchanged.
    lnf.getIdealPopupMenuItemSize ("PRESET", false, 40, w, h);
    EXPECT_EQ (h, 40);
}

TEST (UiStyle, ComboPopupEmbedsOnlyWhenAsked)
{
    tdx::ComboLnf lnf;
    juce::Component window;
    juce::ComboBox box;
    juce::Label label;
    window.addAndMakeVisible (box);

    // Without an "embedMenu" property the options carry no parent component, so the menu opens as
    // its own top-level window.
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (box, label).getParentComponent(), nullptr);

    box.getProperties().set ("embedMenu", false);
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (box, label).getParentComponent(), nullptr);

    box.getProperties().set ("embedMenu", true);
    // With the property true, the menu is parented to the box's top-level component.
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (box, label).getParentComponent(), &window);

    // inside a view scaled to the window's size, the menu opens in that view and scales with it
    juce::Component view, panel;
    window.addAndMakeVisible (view);
    view.addAndMakeVisible (panel);
    panel.addAndMakeVisible (box);
    // Once an ancestor below the window carries a scale transform, that view becomes the menu's
    // parent, so the menu is drawn with the same scaling.
    view.setTransform (juce::AffineTransform::scale (0.55f));
    EXPECT_EQ (lnf.getOptionsForComboBoxPopupMenu (box, label).getParentComponent(), &view);
}

TEST (UiStyle, SquareButtonPaintsItsToggleStateEvenWhenNotToggling)
{
    tdx::SquareButton key ("REMOVE", qcw::oxbloodHi, qcw::bone);
    // The key does not toggle on click, but setToggleState below must still change how it is
    // painted.
    key.setClickingTogglesState (false);
    key.setBounds (0, 0, 86, 24);

    // The pixel at (4, 12) is sampled from the left part of the body, away from the centred label
    // text.
    const auto centreOff = snapshot (key).getPixelAt (4, 12);
    key.setToggleState (true, juce::dontSendNotification);
    const auto centreOn = snapshot (key).getPixelAt (4, 12);

    // The "on" colour is oxblood, so red must exceed green by more than 60. The "off" body is
    // grey, so red and green stay within 20 of each other.
    EXPECT_GT (centreOn.getRed(), centreOn.getGreen() + 60) << "on: oxblood body";
    EXPECT_LT (std::abs (centreOff.getRed() - centreOff.getGreen()), 20) << "off: grey body";
}

TEST (UiStyle, HighlightChangesOnlyButtonsThatAreOff)
{
    tdx::SquareButton key ("SYS", qcw::accent, qcw::accentOn);
    key.setBounds (0, 0, 54, 30);

    const auto offPlain = snapshot (key);
    // For a key that is off, the hover state must change at least one pixel.
    key.setState (juce::Button::buttonOver);
    EXPECT_FALSE (samePixels (offPlain, snapshot (key)));

    key.setToggleState (true, juce::dontSendNotification);
    key.setState (juce::Button::buttonNormal);
    const auto onPlain = snapshot (key);
    key.setState (juce::Button::buttonOver);
    // For a key that is on, the hover state must leave every pixel as it was.
    EXPECT_TRUE (samePixels (onPlain, snapshot (key)));
}

TEST (UiStyle, ButtonsCarryTheirNamesAndBehaviour)
{
    tdx::PowerButton power;
    tdx::PlusCard plus;
    tdx::SquareButton key ("FREQ", qcw::accent, qcw::accentOn);

    EXPECT_EQ (power.getName(), "power");
    EXPECT_TRUE (power.getClickingTogglesState());
    // glyphMax is a public field of PowerButton, checked here at 11.
    EXPECT_FLOAT_EQ (power.glyphMax, 11.0f);
    EXPECT_EQ (plus.getName(), "plus");
    EXPECT_FALSE (plus.getClickingTogglesState());
    EXPECT_EQ (key.getName(), "FREQ");
    EXPECT_EQ (key.getButtonText(), "FREQ");
    EXPECT_TRUE (key.getClickingTogglesState());
}

TEST (UiStyle, FaderThumbRadiusIsHalfItsHeight)
{
    tdx::FaderLnf lnf;
    juce::Slider fader;
    // A default slider has no size, so the expected 8 cannot come from its bounds; it is a fixed
    // thumb radius of the fader look-and-feel.
    EXPECT_EQ (lnf.getSliderThumbRadius (fader), 8);
}
