/*
 * Tests the main view's floating panels: TWEAK dial-in panels for drive and user strips, sidechain
 * and designer panels placed beside their cards over a scrim, the remove-confirm panel, and the
 * plus card that adds a user strip. Tests act through clicks, direct view calls or processor state
 * changes. They then usually call tick() so the view catches up before panels, keys and parameters
 * are checked. Undo is counted through view->undoEngine, where a step exists only if undo() or
 * redo() returns true. The besideCard placement function is also checked directly against fixed
 * rectangles.
 */
#include "main_view_fixture.h"
#include "test_state_helpers.h"

#include "editor/PanelPlacement.h"

namespace
{
using Rect = juce::Rectangle<int>;

// Fixture shared by most tests here, adding helpers that read which TWEAK keys are lit.
struct PanelsTest : uitest::MainViewTest
{
    void SetUp() override
    {
        // The base SetUp runs first so that powerAllGroups acts on the fixture's prepared view and
        // processor.
        MainViewTest::SetUp();
        powerAllGroups();
    }

    // Every TWEAK key's lit state, by row; rows without one are left out.
    std::map<int, bool> litTweakKeys()
    {
        std::map<int, bool> lit;
        // Rows start at 1, so row 0 never appears in the map.
        for (int row = 1; row < Content::numRows; ++row)
            if (auto* key = view->stripCards[row]->tweakKey.get())
                lit[row] = key->getToggleState();
        return lit;
    }

    // Passing -1 matches no row, so every TWEAK key must be unlit.
    void expectOnlyLit (int row)
    {
        for (const auto& [keyRow, on] : litTweakKeys())
            EXPECT_EQ (on, keyRow == row) << "TWEAK key of row " << keyRow;
    }
};

//==============================================================================
TEST_F (PanelsTest, EachDriveStripsTweakKeyOpensAndClosesItsPanel)
{
    // driveSlotStrip maps a drive slot to its channel, and rowOf maps that channel to a card row;
    // dialInIndex is expected to equal the slot, not the channel or row.
    for (int slot = 0; slot < strips::numDriveSlots; ++slot)
    {
        const int channel = strips::driveSlotStrip[(size_t) slot];
        auto& key = *card (channel).tweakKey;
        SCOPED_TRACE (strips::channels[(size_t) channel].label);

        // The first click opens the panel over dialInArea and hides freqButton; the second click
        // on the same key closes it and brings freqButton back.
        click (key);
        ASSERT_NE (view->dialInPanel, nullptr);
        EXPECT_EQ (view->dialInIndex, slot);
        EXPECT_EQ (view->dialInPanel->getBounds(), view->dialInArea);
        EXPECT_FALSE (view->freqButton->isVisible());
        expectOnlyLit (rowOf (channel));

        click (key);
        EXPECT_EQ (view->dialInPanel, nullptr);
        EXPECT_EQ (view->dialInIndex, -1);
        EXPECT_TRUE (view->freqButton->isVisible());
        expectOnlyLit (-1);
    }
}

// Opening a second strip's panel swaps the slot index from 1 to 4 without a close in between, and
// only the new row's key stays lit.
TEST_F (PanelsTest, AnotherTweakKeyReplacesTheOpenPanel)
{
    click (*card (4).tweakKey); // MID 421
    EXPECT_EQ (view->dialInIndex, 1);
    click (*card (9).tweakKey); // HI VALVE
    EXPECT_EQ (view->dialInIndex, 4);
    expectOnlyLit (rowOf (9));
}

// With expertMode on, the panel grows 56 pixels upward from dialInArea and keeps the same bottom
// edge.
TEST_F (PanelsTest, TheExpertPageRaisesThePanelAndKeepsItsBottom)
{
    processor.setStateProperty ("expertMode", true);
    tick();
    click (*card (3).tweakKey);
    ASSERT_NE (view->dialInPanel, nullptr);
    EXPECT_TRUE (view->dialInPanel->expertPage);
    EXPECT_EQ (view->dialInPanel->getBounds(), view->dialInArea.withTop (view->dialInArea.getY() - 56));

    click (*view->expertButton); // off again, with the panel open
    EXPECT_FALSE (view->dialInPanel->expertPage);
    EXPECT_EQ (view->dialInPanel->getBounds(), view->dialInArea);

    // Setting the state directly, not through the button, is picked up only at the next tick.
    processor.setStateProperty ("expertMode", true); // an undo or a restore: the next tick follows
    tick();
    EXPECT_EQ (view->dialInPanel->getBounds().getBottom(), view->dialInArea.getBottom());
    // 182 is the plain panel height of 126 plus the 56-pixel expert raise.
    EXPECT_EQ (view->dialInPanel->getHeight(), 126 + 56);
}

//==============================================================================
struct SideCase
{
    const char* name;
    Rect card;
    juce::Point<int> size;
    Rect expected;
};

// Cases use a 1432-pixel right edge. Example: the card's right edge 190 plus a 6 gap gives x 196.
// A card ending at 1178 gives 1184 + 236 + 12 = 1432, which just fits. At 1179 it would be 1433,
// so the panel flips to 1000 - 6 - 236 = 758.
TEST (SidePanelPlacement, RightOfTheCardFlippedLeftAndKeptInTheStripArea)
{
    const Rect groupBand (29, 83, 1374, 24), stripArea (29, 113, 1374, 460);
    // In the low-card case, 377 + 196 = 573, the strip area's bottom (113 + 460). In the tall
    // case, top 111 stays below the group band's bottom of 107 even though the panel runs past
    // 573.
    const SideCase cases[] = {
        { "room on the right", { 100, 113, 90, 460 }, { 236, 196 }, { 196, 139, 236, 196 } },
        { "exactly fits: 6 + 236 + 12 to the edge", { 1000, 113, 178, 460 }, { 236, 196 }, { 1184, 139, 236, 196 } },
        { "one pixel short: flipped left", { 1000, 113, 179, 460 }, { 236, 196 }, { 758, 139, 236, 196 } },
        { "designer flipped left", { 1300, 113, 103, 460 }, { 250, 162 }, { 1044, 139, 250, 162 } },
        { "low card: moved up to end at the strip area's bottom", { 100, 500, 90, 60 }, { 236, 196 }, { 196, 377, 236, 196 } },
        { "tall panel: the group band wins", { 100, 113, 90, 460 }, { 236, 600 }, { 196, 111, 236, 600 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tdx::placement::besideCard (c.card, c.size, 1432, groupBand, stripArea), c.expected) << c.name;
}

// The SC panel sits 6 pixels right of its card, and a full-view scrim is placed just below it in
// child order. A click anywhere off the panel therefore hits the scrim.
TEST_F (PanelsTest, ScKeyOpensThePanelBesideItsCardOverAScrim)
{
    const int row = rowOf (0); // SUB
    click (*view->stripCards[row]->scKey);

    ASSERT_NE (view->scPanel, nullptr);
    EXPECT_EQ (view->scRow, row);
    EXPECT_TRUE (view->stripCards[row]->scPanelOpen);
    EXPECT_EQ (view->scPanel->getBounds(), view->besideCard (row, { 236, 196 }));
    EXPECT_EQ (view->scPanel->getX(), view->stripCards[row]->getRight() + 6);
    ASSERT_NE (view->scScrim, nullptr);
    EXPECT_TRUE (view->scScrim->isVisible());
    EXPECT_EQ (view->scScrim->getBounds(), view->getLocalBounds());
    EXPECT_GT (view->getIndexOfChildComponent (view->scPanel.get()), view->getIndexOfChildComponent (view->scScrim.get()));

    // a click beside the panel lands on the scrim and only closes the panel
    view->scScrim->mouseDown (uitest::mouseAt (*view->scScrim, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false));
    EXPECT_EQ (view->scPanel, nullptr);
    EXPECT_FALSE (view->scScrim->isVisible());
    EXPECT_FALSE (view->stripCards[row]->scPanelOpen);
    EXPECT_EQ (view->scRow, -1);
}

// Three refusals: row 0, a card whose strip is muted, and the out-of-range row numRows each leave
// scPanel null.
TEST_F (PanelsTest, NoScPanelForRawOrARailedCard)
{
    view->toggleScPanel (0);
    EXPECT_EQ (view->scPanel, nullptr);

    setPlain ("sub_mute", 1.0f);
    tick();
    view->toggleScPanel (rowOf (0));
    EXPECT_EQ (view->scPanel, nullptr);

    view->toggleScPanel (Content::numRows);
    EXPECT_EQ (view->scPanel, nullptr);
}

// Opening the designer from the name chip closes an open SC panel first. The designer uses the
// same besideCard placement with its own 250x162 size.
TEST_F (PanelsTest, DesignerTogglesFromTheNameAndClosesTheScPanel)
{
    activateUser (3);
    view->toggleScPanel (Content::firstUserRow + 3);
    ASSERT_NE (view->scPanel, nullptr);

    view->userCard (3).onDesign(); // a click on the name chip
    ASSERT_NE (view->designerPanel, nullptr);
    EXPECT_EQ (view->designerSlot, 3);
    EXPECT_EQ (view->scPanel, nullptr);
    EXPECT_EQ (view->designerPanel->getBounds(), view->besideCard (Content::firstUserRow + 3, { 250, 162 }));

    // A second click on the name chip toggles the designer shut and hides its scrim.
    view->userCard (3).onDesign(); // a click on the name chip
    EXPECT_EQ (view->designerPanel, nullptr);
    EXPECT_FALSE (view->designerScrim->isVisible());
}

//==============================================================================
TEST_F (PanelsTest, PlusCardAddsTheFirstFreeSlotAsOneUndoStep)
{
    // Slots 0 and 2 are active, so slot 1 (parameters prefixed usr2_) is the first free one. Its
    // leftover name and mute, and the group being off, show what the add has to reset.
    activateUser (0);
    activateUser (2);
    processor.setStateProperty ("usr2_name", "Old");
    setPlain ("usr2_mute", 1.0f);
    setPlain ("grp_usr_on", 0.0f);
    tick();

    click (*view->plusCard);

    EXPECT_EQ (plain ("usr2_active"), 1.0f);
    EXPECT_EQ (plain ("usr2_mute"), 0.0f);
    EXPECT_EQ (plain ("grp_usr_on"), 1.0f);
    EXPECT_EQ (processor.getStateProperty ("usr2_name").toString(), "");
    EXPECT_TRUE (view->userCard (1).isVisible());
    EXPECT_EQ (view->designerSlot, 1);
    ASSERT_NE (view->designerPanel, nullptr);

    // A single undo reverts the activation, the mute, the group switch and the name together,
    // which proves the add was recorded as one step.
    ASSERT_TRUE (view->undoEngine.undo());
    EXPECT_EQ (plain ("usr2_active"), 0.0f);
    EXPECT_EQ (plain ("usr2_mute"), 1.0f);
    EXPECT_EQ (plain ("grp_usr_on"), 0.0f);
    EXPECT_EQ (processor.getStateProperty ("usr2_name").toString(), "Old");
    EXPECT_EQ (plain ("usr1_active"), 1.0f) << "the other slots stay";
    EXPECT_EQ (plain ("usr3_active"), 1.0f);

    // The designer for the undone slot closes only when the next tick notices the slot is gone.
    tick();
    EXPECT_EQ (view->designerPanel, nullptr) << "the slot's designer goes with it";
}

TEST_F (PanelsTest, PlusCardDoesNothingWhenEverySlotIsTaken)
{
    for (int slot = 0; slot < strips::numUserStrips; ++slot)
        activateUser (slot);
    view->addUserStrip();
    EXPECT_EQ (view->designerPanel, nullptr);
    // The failed undo shows that the refused add recorded no step.
    EXPECT_FALSE (view->undoEngine.undo());
}

//==============================================================================
struct RemoveTest : PanelsTest
{
    // The 36 settings a removal puts back to their defaults, with a value that is not the default.
    std::vector<std::pair<juce::String, float>> changedSettings()
    {
        std::vector<std::pair<juce::String, float>> changed;
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto id = ranged->getParameterID();
            if (! id.startsWith ("usr2_") || id == "usr2_active")
                continue;
            const float off = ranged->getDefaultValue() > 0.5f ? 0.0f : 1.0f;
            changed.emplace_back (id, off);
        }
        return changed;
    }
};

TEST_F (RemoveTest, AsksFirstAndLeavesEverythingWhenCancelled)
{
    activateUser (1, 1);
    processor.setStateProperty ("usr2_name", "Fat Bass");
    view->openDesigner (1);
    view->confirmRemoveUser (1);

    // The title and body embed the strip's stored name.
    EXPECT_TRUE (view->confirmPanel.isVisible());
    EXPECT_EQ (view->confirmPanel.title, "REMOVE Fat Bass?");
    EXPECT_EQ (view->confirmPanel.body, "Remove Fat Bass? Its designer choices and strip settings are lost.\n"
                                        "You can undo this (Cmd+Z / Ctrl+Z).");

    // Each way of dismissing reopens the confirm panel first. It must leave the strip active and
    // its designer open.
    const std::pair<const char*, std::function<void()>> dismissals[] = {
        { "CANCEL", [this] { click (*view->confirmPanel.cancelButton); } },
        { "Escape", [this] { view->confirmPanel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "scrim", [this] { view->confirmScrim->mouseDown (uitest::mouseAt (*view->confirmScrim, {}, {}, false)); } },
    };
    for (const auto& [name, dismiss] : dismissals)
    {
        view->confirmRemoveUser (1);
        dismiss();
        EXPECT_FALSE (view->confirmPanel.isVisible()) << name;
        EXPECT_FALSE (view->confirmScrim->isVisible()) << name;
        EXPECT_EQ (plain ("usr2_active"), 1.0f) << name;
        EXPECT_EQ (view->designerSlot, 1) << name << ": the designer stays open";
    }
}

TEST_F (RemoveTest, RemovalResetsEverySettingAndUndoBringsThemBack)
{
    activateUser (1, 2);
    processor.setStateProperty ("usr2_name", "Fat Bass");
    auto settings = changedSettings();
    // Pins the number of per-strip settings a removal resets, so a new parameter shows up here.
    ASSERT_EQ (settings.size(), 36u);
    for (auto& [id, value] : settings)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (value);
        // The value is read back after setting, so later checks compare against what the parameter
        // actually holds.
        value = parameter->getValue();
    }
    tick();

    click (*view->userCard (1).removeKey);
    click (*view->confirmPanel.removeButton);

    EXPECT_EQ (plain ("usr2_active"), 0.0f);
    EXPECT_EQ (processor.getStateProperty ("usr2_name").toString(), "");
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.apvts.getParameter (id);
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }

    ASSERT_TRUE (view->undoEngine.undo());
    EXPECT_EQ (plain ("usr2_active"), 1.0f);
    EXPECT_EQ (processor.getStateProperty ("usr2_name").toString(), "Fat Bass");
    for (const auto& [id, value] : settings)
        EXPECT_EQ (processor.apvts.getParameter (id)->getValue(), value) << id;
    // Removal and all its resets undo as one step, so a second undo finds nothing.
    EXPECT_FALSE (view->undoEngine.undo()) << "one step";
}

//==============================================================================
TEST_F (PanelsTest, RenameRecordsAStepOnlyWhenTheNameChanges)
{
    activateUser (0);
    processor.setStateProperty ("usr1_name", "Fat");

    struct Case { const char* typed; bool recorded; juce::String shown; };
    // Typing the current name records nothing. Clearing the name records a step, and the card then
    // shows the cab label for slot 0.
    const Case cases[] = { { "Fat", false, "Fat" }, { "Round", true, "Round" }, { "", true, strips::userCabs[0].label } };
    for (const auto& c : cases)
    {
        view->renameUser (0, c.typed);
        tick();
        EXPECT_EQ (view->userCard (0).displayName, c.shown) << c.typed;

        const bool undone = view->undoEngine.undo();
        EXPECT_EQ (undone, c.recorded) << c.typed;
        // Redoing restores the typed name, so the next case starts from it.
        if (undone)
        {
            ASSERT_TRUE (view->undoEngine.redo());
        }
    }
}

// One way a freshly added user strip disappears while its designer is open.
struct StripGoneCase
{
    const char* label;
    void (*takeAway) (uitest::MainViewTest&);
    // True only for the undo case, where the add moves onto the redo stack.
    bool addRedoable; // the add that the strip came from can still be redone
};

// Lets GoogleTest print the case label instead of raw bytes in test names.
void PrintTo (const StripGoneCase& c, std::ostream* os) { *os << c.label; }

const StripGoneCase stripGoneCases[] {
    { "undo", [] (uitest::MainViewTest& t) { ASSERT_TRUE (t.view->undoEngine.undo()); }, true },
    { "automation", [] (uitest::MainViewTest& t) { t.setPlain ("usr1_active", 0.0f); }, false },
    { "preset", [] (uitest::MainViewTest& t) { t.processor.loadFactoryPreset (0); }, false },
};

struct NameTypedWhenTheStripGoes : PanelsTest, ::testing::WithParamInterface<StripGoneCase>
{
    statetest::ScopedTemporaryHome home;
};

TEST_P (NameTypedWhenTheStripGoes, IsDroppedWithTheStrip)
{
    click (*view->plusCard);
    ASSERT_NE (view->designerPanel, nullptr);
    // The true argument makes the editor send its change message, as typing would.
    view->designerPanel->nameEditor.setText ("Fat Bass", true);

    GetParam().takeAway (*this);
    tick();

    EXPECT_EQ (view->designerPanel, nullptr);
    EXPECT_EQ (processor.getStateProperty ("usr1_name").toString(), "") << "nothing written into the vanished strip";
    // Only the undo case may leave a redo, and that redo is the add itself, not a name step.
    EXPECT_EQ (view->undoEngine.redo(), GetParam().addRedoable) << "and no step of its own after the change";
}

INSTANTIATE_TEST_SUITE_P (MainView, NameTypedWhenTheStripGoes, ::testing::ValuesIn (stripGoneCases));

//==============================================================================
TEST_F (PanelsTest, UserDriveKeyRemembersTheDriveItSwitchedOff)
{
    // User slot 0's dial-in index is 100, as with 102 for slot 2 below. Both a low and a higher
    // drive are tried, so the remembered value is the strip's own.
    for (const int drive : { 1, 3 })
    {
        activateUser (0, drive);
        auto& strip = view->userCard (0);
        click (*strip.tweakKey);
        ASSERT_EQ (view->dialInIndex, 100);

        // Switching the drive off sets it to 0 and closes the TWEAK panel. DRIVE stays shown
        // because a drive is remembered.
        click (*strip.driveKey);
        EXPECT_EQ ((int) plain ("usr1_drive"), 0);
        EXPECT_EQ (view->dialInPanel, nullptr) << "no drive, nothing to tweak";
        EXPECT_TRUE (strip.driveKey->isVisible()) << "the remembered drive keeps DRIVE";
        EXPECT_FALSE (strip.tweakKey->isVisible()) << "but TWEAK waits for a drive";
        EXPECT_FALSE (strip.driveKey->getToggleState());

        click (*strip.driveKey);
        EXPECT_EQ ((int) plain ("usr1_drive"), drive);
        EXPECT_TRUE (strip.tweakKey->isVisible());
        EXPECT_TRUE (strip.driveKey->getToggleState());
    }
}

// With drive 0 from the start nothing is remembered, so both keys stay hidden and toggleUserDialIn
// refuses to open a panel.
TEST_F (PanelsTest, WithoutAnyDriveTheKeysWaitForTheDesigner)
{
    activateUser (0, 0);
    auto& strip = view->userCard (0);
    EXPECT_FALSE (strip.driveKey->isVisible());
    EXPECT_FALSE (strip.tweakKey->isVisible());

    view->toggleUserDialIn (0);
    EXPECT_EQ (view->dialInPanel, nullptr) << "a drive that is OFF has nothing to tweak";

    setPlain ("usr1_drive", 2.0f); // the designer's DRIVE box
    tick();
    EXPECT_TRUE (strip.driveKey->isVisible());
    EXPECT_TRUE (strip.tweakKey->isVisible());
}

// A drive turned off from outside the view closes the panel at the next tick, while lastDrive
// keeps the old value 1 for the DRIVE key.
TEST_F (PanelsTest, DriveSwitchedOffElsewhereClosesTheTweakPanelAtTheNextTick)
{
    activateUser (2, 1);
    click (*view->userCard (2).tweakKey);
    ASSERT_EQ (view->dialInIndex, 102);

    setPlain ("usr3_drive", 0.0f);
    tick();
    EXPECT_EQ (view->dialInPanel, nullptr);
    EXPECT_EQ (view->lastDrive[2], 1);
}

//==============================================================================
TEST_F (PanelsTest, HostRestoreThatTakesTheStripAwayClosesItsPanelsAtTheNextTick)
{
    // The state is captured before the strip is activated, so restoring it removes the strip and
    // all three of its open panels.
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    activateUser (0, 1);
    view->toggleUserDialIn (0);
    view->toggleScPanel (Content::firstUserRow);
    ASSERT_NE (view->scPanel, nullptr);
    view->openDesigner (0);
    ASSERT_NE (view->designerPanel, nullptr);
    ASSERT_NE (view->dialInPanel, nullptr);

    processor.setStateInformation (before.getData(), (int) before.getSize());
    tick();

    EXPECT_EQ (view->dialInPanel, nullptr);
    EXPECT_EQ (view->designerPanel, nullptr);
    EXPECT_EQ (view->scPanel, nullptr);
    EXPECT_FALSE (view->userCard (0).isVisible());
    // A further tick runs with the panels gone, exercising the view's update path with nothing
    // left to reach.
    tick(); // and nothing is reached through what went
}
} // namespace
