/*
 * Checks the sidechain panel (ScPanel), the user designer panel (UserDesignPanel) and the push
 * buttons of the side panels, each against a live processor whose parameter writes go through an
 * UndoEngine. The tests confirm that writes are undoable and that gestures are closed.
 * ScPanelFixture and DesignerFixture build their panel on demand, so the test can set parameters
 * first and destroy the panel mid-test. The designer's name field is tested through every way an
 * edit can end (Return, focus loss, Escape, closing) by a parameterised suite that records each
 * rename the panel hands over. Other tests cover refresh pulling in changes made elsewhere, and
 * the clamping of shown names and profile indices.
 */
#include <gtest/gtest.h>

#include "editor/DialInPanel.h"
#include "editor/PanelKit.h"
#include "editor/ScPanel.h"
#include "editor/UndoEngine.h"
#include "editor/UserDesignPanel.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

#include <limits>

namespace
{
using namespace uitest;

struct SidePanelFixture : ::testing::Test
{
    TundrelProcessor processor;
    // Constructed after the processor it takes, so parameter changes made through gestures become
    // undo steps that undo() can reverse.
    tdx::UndoEngine undo { processor };
    tdx::KnobLnf knobLnf;
    tdx::ComboLnf comboLnf;
    juce::Component parent;
    // A shorthand for the processor's parameter tree, used by the setPlain and plain helpers.
    juce::AudioProcessorValueTreeState& tree = processor.apvts;

    SidePanelFixture()
    {
        parent.setSize (600, 400);
        parent.setVisible (true);
    }

    void place (juce::Component& panel, int width, int height)
    {
        parent.addAndMakeVisible (panel);
        // The panel is offset by 20 px inside a 600 x 400 parent that is already visible.
        panel.setBounds (20, 20, width, height);
    }
};

juce::Point<float> centreOf (const juce::Component& c)
{
    return c.getLocalBounds().getCentre().toFloat();
}

//==============================================================================
struct ScPanelFixture : SidePanelFixture
{
    // Held in the derived fixture, so it is destroyed before the base's undo engine and processor.
    std::unique_ptr<tdx::ScPanel> panel;

    void open (const char* prefix = "lofx57")
    {
        panel = std::make_unique<tdx::ScPanel> (processor, prefix, "MID 57", knobLnf, comboLnf);
        place (*panel, 236, 196);
    }
};

struct DialCase
{
    const char* id;
    const char* caption;
    float resetValue;
    // A captureless lambda converts to this function pointer, letting each case reach its dial in
    // a different way.
    tdx::EqDial& (*dial) (tdx::ScPanel&);
};

const DialCase dialCases[] {
    { "lofx57_sc_thresh", "THRESH", -32.0f, [] (tdx::ScPanel& p) -> tdx::EqDial& { return *p.dials[tdx::ScPanel::thresh]; } },
    { "lofx57_sc_att", "ATT", 5.0f, [] (tdx::ScPanel& p) -> tdx::EqDial& { return *p.dials[tdx::ScPanel::att]; } },
    { "lofx57_sc_rel", "REL", 140.0f, [] (tdx::ScPanel& p) -> tdx::EqDial& { return *p.dials[tdx::ScPanel::rel]; } },
    { "lofx57_sc_depth", "DEPTH", 8.0f, [] (tdx::ScPanel& p) -> tdx::EqDial& { return *p.dials[tdx::ScPanel::depth]; } },
    { "lofx57_sc_lo", "LO", 200.0f, [] (tdx::ScPanel& p) -> tdx::EqDial& { return *p.loDial; } },
    { "lofx57_sc_hi", "HI", 2000.0f, [] (tdx::ScPanel& p) -> tdx::EqDial& { return *p.hiDial; } },
};

TEST_F (ScPanelFixture, ScPanelDialsAreBoundAndDoubleClickReturnsTheirDefaults)
{
    setPlain (tree, "lofx57_sc_band", 1.0f); // LO and HI take clicks only with BAND on
    open();

    for (const auto& c : dialCases)
    {
        auto& dial = c.dial (*panel);
        EXPECT_EQ (dial.caption, c.caption);

        // Halving and adding 1 moves each dial away from its reset value (THRESH -32 becomes -15,
        // HI 2000 becomes 1001), so the reset after a double-click is visible.
        setPlain (tree, c.id, c.resetValue * 0.5f + 1.0f);
        EXPECT_NEAR (dial.slider.getValue(), c.resetValue * 0.5f + 1.0f, 1e-3) << c.id << " follows its parameter";

        GestureLog log (*tree.getParameter (c.id));
        // A double-click must write the reset value as one gesture.
        dial.slider.mouseDoubleClick (mouseAt (dial.slider, centreOf (dial.slider), centreOf (dial.slider), false));
        EXPECT_NEAR (plain (tree, c.id), c.resetValue, 1e-3f) << c.id;
        EXPECT_EQ (log.begins, 1) << c.id;
        EXPECT_EQ (log.ends, 1) << c.id;
    }
}

TEST_F (ScPanelFixture, ScPanelSourceBoxListsTheStripsSourcesAndWritesItsChoice)
{
    open();
    auto& box = panel->sourceBox;
    EXPECT_EQ (box.getName(), "sc_src");
    EXPECT_TRUE (static_cast<bool> (box.getProperties()["embedMenu"]));
    // The list holds 16 entries from OFF to EXT, with RAW second to last.
    ASSERT_EQ (box.getNumItems(), 16);
    EXPECT_EQ (box.getItemText (0), "OFF");
    EXPECT_EQ (box.getItemText (14), "RAW");
    EXPECT_EQ (box.getItemText (15), "EXT");
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_NE (box.getItemText (i), "MID 57") << "a strip never ducks away from itself";

    box.setSelectedId (3, juce::sendNotificationSync);
    // Item ids are index + 1, and the parameter stores id - 1, so id 3 writes 2.
    EXPECT_FLOAT_EQ (plain (tree, "lofx57_sc_src"), 2.0f);
    // One undo restores OFF, so the choice went through the undo engine.
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (plain (tree, "lofx57_sc_src"), 0.0f);
}

TEST_F (ScPanelFixture, ScPanelBandEnablesLoAndHiAtOnce)
{
    open();
    for (auto* dial : { panel->loDial.get(), panel->hiDial.get() })
    {
        EXPECT_FALSE (dial->isEnabled());
        // While BAND is off, LO and HI are disabled and drawn at 0.35 alpha.
        EXPECT_NEAR (dial->getAlpha(), 0.35f, 0.005f);
    }

    // The click enables LO and HI at once, without waiting for a refresh.
    panel->bandButton->triggerClick();
    pumpMessages();
    EXPECT_GT (plain (tree, "lofx57_sc_band"), 0.5f);
    for (auto* dial : { panel->loDial.get(), panel->hiDial.get() })
    {
        EXPECT_TRUE (dial->isEnabled());
        EXPECT_FLOAT_EQ (dial->getAlpha(), 1.0f);
    }

    // A change made elsewhere (an undo) reaches the dials at the next refresh.
    ASSERT_TRUE (undo.undo());
    // An undo bypasses the button, so the panel only sees it after refresh().
    panel->refresh();
    EXPECT_FALSE (panel->bandButton->getToggleState());
    EXPECT_FALSE (panel->loDial->isEnabled());
}

TEST_F (ScPanelFixture, ScPanelAttackAndReleaseShowWholeMillisecondsHalvesToEven)
{
    const std::pair<double, const char*> cases[] {
        { 4.5, "4" }, { 5.5, "6" }, { 2.5, "2" }, { 140.0, "140" }, { 12.4, "12" }, { 199.6, "200" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (tdx::ScPanel::wholeNumberText (value), text) << value;
    // NaN gives empty text rather than a number.
    EXPECT_EQ (tdx::ScPanel::wholeNumberText (std::numeric_limits<double>::quiet_NaN()), "");

    open();
    setPlain (tree, "lofx57_sc_att", 5.5f);
    setPlain (tree, "lofx57_sc_thresh", -12.0f);
    EXPECT_EQ (panel->dials[tdx::ScPanel::att]->valueText(), "6");
    // ATT uses whole milliseconds while THRESH keeps one decimal.
    EXPECT_EQ (panel->dials[tdx::ScPanel::thresh]->valueText(), "-12.0");
    EXPECT_EQ (panel->loDial->valueText(), "200");
    // LO and HI use frequency text, so their defaults of 200 and 2000 read "200" and "2.0k".
    EXPECT_EQ (panel->hiDial->valueText(), "2.0k");
}

TEST_F (ScPanelFixture, ScPanelLayout)
{
    open();
    const std::pair<const juce::Component*, juce::Rectangle<int>> bounds[] {
        { &panel->sourceBox, { 64, 30, 160, 24 } },
        { panel->dials[0].get(), { 12, 62, 53, 58 } },
        { panel->dials[3].get(), { 171, 62, 53, 58 } },
        { panel->bandButton.get(), { 15, 144, 47, 22 } },
        { panel->loDial.get(), { 91, 126, 53, 58 } },
        { panel->hiDial.get(), { 150, 126, 53, 58 } },
    };
    for (const auto& [component, expected] : bounds)
        EXPECT_EQ (component->getBounds(), expected) << component->getName();
    EXPECT_EQ (panel->sourceLabelArea, juce::Rectangle<int> (12, 30, 52, 24));
}

TEST_F (ScPanelFixture, ScPanelDestroyedMidDragLeavesNoGestureOpen)
{
    open();
    auto& slider = panel->dials[tdx::ScPanel::depth]->slider;
    const auto at = centreOf (slider);
    slider.mouseDown (mouseAt (slider, at, at, false));
    slider.mouseDrag (mouseAt (slider, at.translated (0.0f, -40.0f), at, true));
    // The drag holds one gesture open in the undo engine and has already moved DEPTH off its
    // default.
    ASSERT_EQ (undo.getNumOpenGestures(), 1);
    ASSERT_NE (plain (tree, "lofx57_sc_depth"), 8.0f);

    // Destroying the panel must close the gesture, so one undo returns DEPTH to its starting
    // value.
    panel.reset();
    EXPECT_EQ (undo.getNumOpenGestures(), 0);
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (plain (tree, "lofx57_sc_depth"), 8.0f);
}

TEST_F (ScPanelFixture, ScPanelWithoutParametersBuildsEmpty)
{
    // With a prefix that has no parameters, the panel still builds, with an empty source list and
    // no band value.
    open ("nosuch");
    EXPECT_EQ (panel->sourceBox.getNumItems(), 0);
    EXPECT_EQ (panel->bandValue, nullptr);
    panel->refresh();
    EXPECT_FALSE (panel->loDial->isEnabled());
}

//==============================================================================
struct DesignerFixture : SidePanelFixture
{
    juce::StringArray renames; // before the panel, which may still report a rename as it goes
    std::unique_ptr<tdx::UserDesignPanel> panel;

    void open (int slot = 0)
    {
        setPlain (tree, juce::String (strips::usrId (slot)) + "_active", 1.0f); // the designer is for active strips
        panel = std::make_unique<tdx::UserDesignPanel> (processor, slot, comboLnf);
        // Records every rename handed over, in order, so each case can compare the full list.
        panel->onRename = [this] (const juce::String& name) { renames.add (name); };
        place (*panel, 250, 162);
    }

    // Always writes usr1's name, which is the strip that slot 0 opens.
    void setName (const juce::String& name) { processor.setStateProperty ("usr1_name", name); }
};

enum class Ending { returnKey, focusLoss, escape, close, escapeThenClose };

struct NameCase
{
    const char* label;
    // The ending says how the edit is finished; the tests with the close endings destroy the panel
    // to finish it.
    const char* typed; // nullptr: the field is left as loaded
    Ending ending;
    std::vector<const char*> expectedRenames;
    const char* fieldAfter = nullptr; // while the designer is still open
    bool stripGoes = false;           // the strip is switched off before the ending
};

// gtest calls this to print a case, so a failing instance is shown by its label.
void PrintTo (const NameCase& c, std::ostream* os) { *os << c.label; }

const NameCase nameCases[] {
    { "Return trims", "  Fat Bass  ", Ending::returnKey, { "Fat Bass" } },
    { "focus loss commits", "Fat Bass", Ending::focusLoss, { "Fat Bass" } },
    { "Escape drops the text", "Fat Bass", Ending::escape, {}, "Old" },
    { "closing commits", "Fat Bass", Ending::close, { "Fat Bass" } },
    { "Escape, then closing, commits nothing", "Fat Bass", Ending::escapeThenClose, {} },
    { "an emptied field renames to nothing", "", Ending::returnKey, { "" } },
    { "all blanks rename to nothing", "    ", Ending::close, { "" } },
    { "untouched, Return writes nothing", nullptr, Ending::returnKey, {}, "Old" },
    { "untouched, closing writes nothing", nullptr, Ending::close, {} },
    { "the strip gone, closing hands nothing over", "Fat Bass", Ending::close, {}, nullptr, true },
    { "the strip gone, Return hands nothing over", "Fat Bass", Ending::returnKey, {}, nullptr, true },
    { "the strip gone, focus loss hands nothing over", "Fat Bass", Ending::focusLoss, {}, nullptr, true },
};

class UserDesignPanelName : public DesignerFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P (UserDesignPanelName, ATypedNameIsKeptUnlessEscapedOrTheStripGoes)
{
    const auto& c = GetParam();
    setName ("Old");
    open();
    auto& field = panel->nameEditor;
    EXPECT_EQ (field.getText(), "Old");

    if (c.typed != nullptr)
        field.setText (c.typed, true);
    if (c.stripGoes)
        setPlain (tree, "usr1_active", 0.0f);

    switch (c.ending)
    {
        case Ending::returnKey: field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); break;
        case Ending::focusLoss: field.focusLost (juce::Component::focusChangedDirectly); break;
        case Ending::escape: field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); break;
        case Ending::close: panel.reset(); break;
        case Ending::escapeThenClose:
            field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            // Escape's handling has to finish before the panel goes, or closing could commit the
            // dropped text.
            pumpMessages();
            panel.reset();
            break;
    }
    pumpMessages(); // the field hands its keys and focus changes over asynchronously

    juce::StringArray expected;
    for (auto* name : c.expectedRenames)
        expected.add (name);
    EXPECT_EQ (renames, expected);

    if (c.fieldAfter != nullptr)
    {
        EXPECT_EQ (panel->nameEditor.getText(), c.fieldAfter);
    }

    // A second commit path after the first (focus loss after Return, or closing) adds nothing.
    panel.reset();
    EXPECT_EQ (renames, expected);
}

INSTANTIATE_TEST_SUITE_P (Endings, UserDesignPanelName, ::testing::ValuesIn (nameCases));

TEST (UserDesignPanelNames, ShownNamesLoseControlCharactersAndStayShort)
{
    const std::pair<const char*, const char*> cases[] {
        { "Fat Bass", "Fat Bass" },
        { "  Fat Bass  ", "Fat Bass" },
        { "Fat\nBass\x01", "Fat Bass" },
        { "\t\r\n", "" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQR" },
        { "Seventeen chars x yz", "Seventeen chars x" }, // cut at 18, then the blank it ends on trimmed
        { "Bass \xc2\x85 Two", "Bass   Two" },            // a C1 control (NEL) too
        { "Gr\xc3\xbc\x6e", "Gr\xc3\xbcn" },
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ (tdx::shownName (qcw::utf8 (stored)), qcw::utf8 (shown)) << stored;
}

TEST_F (DesignerFixture, UserDesignPanelNameFieldLimitAndStoredNamesShownClamped)
{
    setName (qcw::utf8 ("An\x07overly long name from an old preset"));
    open();
    // The stored name is shown with its control character replaced and cut to 18 characters.
    EXPECT_EQ (panel->nameEditor.getText(), "An overly long nam");
    // The title is the shown name followed by " // DESIGN".
    EXPECT_EQ (panel->title, "An overly long nam // DESIGN");

    panel->nameEditor.setText ({}, true);
    panel->nameEditor.insertTextAtCaret ("abcdefghijklmnopqrstuvwxyz");
    // The field itself accepts at most 18 characters.
    EXPECT_EQ (panel->nameEditor.getText(), "abcdefghijklmnopqr");

    // Only the user's edit is handed over, never the clamped copy of what was stored.
    panel->nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    panel.reset();
    EXPECT_TRUE (renames.isEmpty());
}

TEST_F (DesignerFixture, UserDesignPanelFieldFollowsAStoredNameChangedElsewhereUnlessTyping)
{
    setName ("Old");
    open();
    setName ("Undone");
    // While the field is untouched, refresh takes the stored name for both the field and the
    // title.
    panel->refresh();
    EXPECT_EQ (panel->nameEditor.getText(), "Undone");
    EXPECT_EQ (panel->title, "Undone // DESIGN");

    panel->nameEditor.setText ("Typing", true);
    setName ("Elsewhere");
    panel->refresh();
    // Once the user has typed, refresh leaves the field alone and hands nothing over.
    EXPECT_EQ (panel->nameEditor.getText(), "Typing");
    EXPECT_TRUE (renames.isEmpty());
}

struct ProfileCase
{
    float rawCab;
    const char* placeholder;
};

TEST_F (DesignerFixture, UserDesignPanelPlaceholderAndTitleFollowTheProfileWithinTheTable)
{
    const ProfileCase cases[] {
        { 7.0f, "HI SOLID" }, { 7.9f, "HI SOLID" }, { 0.0f, "RAW" }, { 10.0f, "ROOM FAR" }, { 11.0f, "ROOM FAR" },
        { 1.0e9f, "ROOM FAR" }, { -3.0f, "RAW" }, { std::numeric_limits<float>::quiet_NaN(), "RAW" },
        { std::numeric_limits<float>::infinity(), "RAW" },
    };
    open();
    auto* cab = tree.getRawParameterValue ("usr1_cab");

    for (const auto& c : cases)
    {
        // Storing into the raw atomic bypasses range and listeners, so the panel only sees the
        // change on refresh().
        cab->store (c.rawCab);
        panel->refresh();
        EXPECT_EQ (panel->nameEditor.getTextToShowWhenEmpty(), c.placeholder) << c.rawCab;
        if (std::isfinite (c.rawCab)) // the processor keeps a profile's last finite value for its own label
        {
            EXPECT_EQ (panel->title, juce::String (c.placeholder) + " // DESIGN") << c.rawCab;
        }
    }
}

TEST_F (DesignerFixture, UserDesignPanelProfileAndDriveBoxesWriteTheirParameters)
{
    // Slot 2 opens usr3, whose cab and drive parameters the boxes are attached to.
    open (2);
    EXPECT_EQ (panel->attachments.size(), 2u);

    struct BoxCase { juce::ComboBox& box; const char* id; int items; const char* first; const char* last; int pick; };
    const BoxCase cases[] {
        { panel->profileBox, "usr3_cab", 11, "RAW", "ROOM FAR", 8 },
        { panel->driveBox, "usr3_drive", 4, "OFF", "DIST 2", 3 },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (static_cast<bool> (c.box.getProperties()["embedMenu"])) << c.id;
        ASSERT_EQ (c.box.getNumItems(), c.items) << c.id;
        EXPECT_EQ (c.box.getItemText (0), c.first);
        EXPECT_EQ (c.box.getItemText (c.items - 1), c.last);

        GestureLog log (*tree.getParameter (c.id));
        c.box.setSelectedId (c.pick, juce::sendNotificationSync);
        // Ids start at 1, so picking 8 writes 7 and picking 3 writes 2.
        EXPECT_FLOAT_EQ (plain (tree, c.id), (float) (c.pick - 1)) << c.id;
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);
    }

    ASSERT_TRUE (undo.undo());
    // Two undos, newest first, take drive and then cab back to 0.
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (plain (tree, "usr3_cab"), 0.0f);
    EXPECT_FLOAT_EQ (plain (tree, "usr3_drive"), 0.0f);
}

TEST_F (DesignerFixture, UserDesignPanelRemoveIsDeferredAndMayDeleteTheDesigner)
{
    open();
    int removes = 0;
    // The handler deletes the panel that called it, which is only possible because the remove runs
    // after the click has returned.
    panel->onRemove = [this, &removes] { ++removes; panel.reset(); };

    panel->removeButton->triggerClick();
    // The deferred remove runs during this pump.
    pumpMessages();
    EXPECT_EQ (removes, 1);
    EXPECT_EQ (panel, nullptr);
}
//==============================================================================
// TWEAK's REVERT and CLOSE and the designer's X are push buttons: whatever their on colours, they
// draw as an off key draws, and a click leaves them off.
TEST_F (SidePanelFixture, PanelPushButtonsDrawAsOffKeys)
{
    tdx::PanLnf panLnf;
    setPlain (tree, "lofx57_custom", 1.0f); // REVERT shows
    // The last argument is a callback the tweak panel uses to read the processor's effective
    // character for strip 0.
    tdx::DialInPanel tweak (processor, "lofx57", "MID 57", panLnf, [this] { return processor.effectiveCharacter (0); });
    tweak.setSize (1022, 126);
    tdx::UserDesignPanel designer (processor, 0, comboLnf);
    designer.setSize (250, 162);

    struct Case { const char* label; tdx::SquareButton& key; };
    const Case cases[] { { "REVERT", *tweak.revertButton }, { "CLOSE", *tweak.closeButton }, { "X", *designer.removeButton } };

    for (const auto& c : cases)
    {
        // A fresh button with the accent colours, never clicked, shows how an off key draws.
        tdx::SquareButton offKey (c.key.getButtonText(), qcw::accent, qcw::accentOn);
        offKey.setBounds (c.key.getBounds());
        EXPECT_FALSE (c.key.getClickingTogglesState()) << c.label;
        // The key must match the off key pixel for pixel, whatever on colours it was given.
        EXPECT_TRUE (samePixels (snapshot (c.key), snapshot (offKey))) << c.label;

        c.key.triggerClick();
        pumpMessages();
        // A click must leave the key off, because it does not toggle.
        EXPECT_FALSE (c.key.getToggleState()) << c.label << " after a click";
    }
}
} // namespace
