/*
 * Checks the group header's voicing summary and the controls built on it. The parameterised cases
 * pin the rule that turns member strips' voicing and custom values into one summary. The fixture
 * builds a MID header over three strips with an undo engine on the same processor. Against it the
 * tests check that the box follows the members and that choosing writes each member, that the
 * power click acts as one gesture, how the layout reacts to width, and that the bottom bracket
 * lands on whole pixels at 1x and 2x.
 */
#include "editor/GroupHeader.h"
#include "editor/UndoEngine.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
using Summary = tdx::GroupHeader::VoicingSummary;
using Kind = Summary::Kind;

struct VoicingCase
{
    // The voicing and custom lists hold one value per member strip.
    const char* label;
    std::vector<float> voicings, customs;
    Kind kind;
    int voicing; // checked when shared
};

void PrintTo (const VoicingCase& c, std::ostream* os) { *os << c.label; }

const float nan = std::numeric_limits<float>::quiet_NaN();

const VoicingCase voicingCases[] = {
    { "all FUZZ", { 0, 0, 0 }, { 0, 0, 0 }, Kind::shared, 0 },
    { "all DIST 2", { 2, 2 }, { 0, 0 }, Kind::shared, 2 },
    { "two FUZZ one DIST 1", { 0, 0, 1 }, { 0, 0, 0 }, Kind::mixed, 0 },
    { "one CUSTOM, voicings agree", { 1, 1 }, { 0, 1 }, Kind::custom, 0 },
    { "CUSTOM wins over MIXED", { 2, 1 }, { 1, 0 }, Kind::custom, 0 },
    { "out-of-list 7 counts as FUZZ", { 7, 0, 0 }, { 0, 0, 0 }, Kind::shared, 0 },
    { "out-of-list 7 against DIST 1", { 1, 7 }, { 0, 0 }, Kind::mixed, 0 },
    { "fractions truncate", { 1.9f, 1.0f }, { 0.4f, 0.5f }, Kind::shared, 1 },
    { "non-finite counts as FUZZ", { nan, 0 }, { 0, 0 }, Kind::shared, 0 },
};

class VoicingRule : public ::testing::TestWithParam<VoicingCase> {};

TEST_P (VoicingRule, CustomBeforeMixedBeforeShared)
{
    const auto& c = GetParam();
    const auto summary = tdx::GroupHeader::summariseVoicing (c.voicings, c.customs);
    EXPECT_EQ (summary.kind, c.kind) << c.label;
    // The summary voicing means something only when every member shares it.
    if (c.kind == Kind::shared)
    {
        EXPECT_EQ (summary.voicing, c.voicing) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P (GroupHeader, VoicingRule, ::testing::ValuesIn (voicingCases));

struct HeaderFixture : ::testing::Test
{
    TundrelProcessor processor;
    // Built after the processor so it records that processor's parameter changes.
    tdx::UndoEngine undo { processor };
    tdx::ComboLnf comboLnf;
    tdx::GroupHeader mid { processor, "MID", "grp_lowfx_on", { "lofx57", "lofx421", "lofxtwt" },
                           qcw::groupTint (3), comboLnf };

    void setPlain (const juce::String& id, float value) { uitest::setPlain (processor.apvts, id, value); }
    float plain (const juce::String& id) { return uitest::plain (processor.apvts, id); }
};

TEST_F (HeaderFixture, BoxFollowsTheMembersAndChoosingWritesEachAsItsOwnStep)
{
    // Box ids are voicing + 1: id 1 is FUZZ, and id 3 writes voicing 2, DIST 2. Id 0 shows MIXED
    // or CUSTOM with no item selected.
    EXPECT_EQ (mid.voicingBox.getSelectedId(), 1);
    EXPECT_EQ (mid.voicingBox.getText(), "FUZZ");

    // Written outside any gesture, so it is not on the undo stack.
    setPlain ("lofx421_voicing", 1.0f);
    mid.refreshVoicing();
    EXPECT_EQ (mid.voicingBox.getSelectedId(), 0);
    EXPECT_EQ (mid.voicingBox.getText(), "MIXED");

    setPlain ("lofxtwt_custom", 1.0f);
    mid.refreshVoicing();
    EXPECT_EQ (mid.voicingBox.getText(), "CUSTOM");

    // Choosing writes every member's voicing and clears every custom flag.
    mid.voicingBox.setSelectedId (3, juce::sendNotificationSync); // DIST 2
    for (auto* id : { "lofx57", "lofx421", "lofxtwt" })
    {
        EXPECT_EQ (plain (juce::String (id) + "_voicing"), 2.0f) << id;
        EXPECT_EQ (plain (juce::String (id) + "_custom"), 0.0f) << id;
    }
    mid.refreshVoicing();
    EXPECT_EQ (mid.voicingBox.getText(), "DIST 2");

    // three voicing changes and one custom flag cleared: four steps, no batch
    int steps = 0;
    while (undo.undo())
        ++steps;
    // The lofx57 and lofxtwt voicings go 0 to 2 and lofx421 goes 1 to 2, plus the one set custom
    // flag cleared: four steps. Undoing everything returns to the values before the choice.
    EXPECT_EQ (steps, 4);
    EXPECT_EQ (plain ("lofx421_voicing"), 1.0f) << "writes outside gestures are not undone";
    EXPECT_EQ (plain ("lofxtwt_custom"), 1.0f);
}

TEST_F (HeaderFixture, PowerClickIsOneGestureThenTellsTheOwner)
{
    std::vector<bool> told;
    mid.onPowerChanged = [&] (bool on) { told.push_back (on); };
    ASSERT_NE (mid.powerButton, nullptr);
    EXPECT_TRUE (mid.powerButton->getToggleState());

    mid.powerButton->triggerClick();
    // Messages are pumped so anything the click posted has run before the checks.
    uitest::pumpMessages();

    EXPECT_EQ (plain ("grp_lowfx_on"), 0.0f);
    EXPECT_EQ (told, std::vector<bool> { false });
    EXPECT_TRUE (undo.isIdle());
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (plain ("grp_lowfx_on"), 1.0f);
    // Undo writes only the parameter, and the button updates from it.
    EXPECT_TRUE (mid.powerButton->getToggleState()) << "the button follows the parameter";
}

TEST_F (HeaderFixture, NarrowHeaderHidesTheBoxAndRawHasNeitherControl)
{
    mid.setBounds (0, 0, 180, 24);
    EXPECT_TRUE (mid.voicingBox.isVisible());
    // At 180 px the box sits at x 101, 75 wide. At 179 px it is hidden and the title takes its
    // room.
    EXPECT_EQ (mid.voicingBox.getBounds(), juce::Rectangle<int> (101, 1, 75, 16));
    EXPECT_EQ (mid.powerButton->getBounds(), juce::Rectangle<int> (5, 0, 18, 18));

    mid.setBounds (0, 0, 179, 24);
    EXPECT_FALSE (mid.voicingBox.isVisible());
    EXPECT_EQ (mid.titleArea, juce::Rectangle<int> (26, 0, 149, 18));

    tdx::GroupHeader raw (processor, "RAW", {}, {}, qcw::groupTint (0), comboLnf);
    raw.setBounds (0, 0, 300, 24);
    EXPECT_EQ (raw.powerButton, nullptr);
    EXPECT_FALSE (raw.voicingBox.isVisible());
    // The title is width - 30 from x 26 whether or not there is a power button: 179 gives 149 and
    // 300 gives 270.
    EXPECT_EQ (raw.titleArea, juce::Rectangle<int> (26, 0, 270, 18)) << "lines up with the titles beside a power button";
}

// At 1x the bracket is one fully lit row with 4-pixel ticks above its ends; at 2x the same in
// two rows. Nothing of it bleeds into the row above.
TEST_F (HeaderFixture, BracketHairlinesCoverWholePixels)
{
    tdx::GroupHeader sub (processor, "SUB", "grp_sub_on", {}, qcw::groupTint (1), comboLnf);
    sub.setBounds (0, 0, 100, 24);
    // The bracket colour is the rule colour blended 60% toward the group tint.
    const auto bracket = qcw::rule.interpolatedWith (qcw::groupTint (1), 0.6f);

    for (int scale : { 1, 2 })
    {
        const auto image = sub.createComponentSnapshot (sub.getLocalBounds(), true, (float) scale);
        // The bracket's bottom row is the image's last row, 24 * scale - 1, and it is scale rows
        // thick.
        const int bottom = 24 * scale - 1, lineRows = scale;
        // Checks the left end, the middle, and the last device pixel of the right end, column 98
        // at 1x.
        for (int x : { 1 * scale, 50 * scale, 98 * scale + scale - 1 })
        {
            for (int row = 0; row < lineRows; ++row)
                EXPECT_EQ (image.getPixelAt (x, bottom - row), bracket) << "scale " << scale << " x " << x;
        }
        // The row just above the bracket line stays transparent, and so does column 0.
        EXPECT_EQ (image.getPixelAt (50 * scale, bottom - lineRows).getAlpha(), 0) << "scale " << scale;
        EXPECT_EQ (image.getPixelAt (0, bottom).getAlpha(), 0) << "scale " << scale;
        // Each end tick rises 4 * scale pixels above the bottom row and stops there.
        EXPECT_EQ (image.getPixelAt (scale, bottom - 4 * scale), bracket) << "top of the left tick, scale " << scale;
        EXPECT_EQ (image.getPixelAt (scale, bottom - 5 * scale).getAlpha(), 0) << "above the tick, scale " << scale;
    }
}

} // namespace
