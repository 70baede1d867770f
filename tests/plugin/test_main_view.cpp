/*
 * Exercises the main editor view through the MainViewTest fixture: its children and their
 * stacking, its state and layout at opening, and how it reacts to parameter changes, clicks, drags
 * and the EQ map. The tests change processor parameters or state properties with the fixture's
 * helpers, then either call open() to build a fresh view that reads them or tick() to let the open
 * view catch up, and inspect the view's public members. Table-driven cases (power actions,
 * overlays over the map, panels that must close) run through parameterised tests, each with a
 * PrintTo so a failure names its case. Power and reorder actions are checked through the view's
 * undo engine, each expected to be exactly one undo step.
 */
#include "main_view_fixture.h"
#include "test_state_helpers.h"

namespace
{
using uitest::MainViewTest;
using Content = MainViewTest::Content;
using Rect = juce::Rectangle<int>;

//==============================================================================
TEST_F (MainViewTest, ChildrenAreBuiltInTheirStackingOrder)
{
    // In JUCE a later child is drawn in front of an earlier one, so this list fixes the z-order:
    // overlays come after the cards, the spectrum and the map, and the master knobs and LIM keys
    // last; any change to the order in which the view adds its children breaks the equality below.
    std::vector<juce::Component*> expected { view->logo.get(), &view->titleLabel, &view->outputModeLabel, &view->presetBox };
    for (auto* card : view->stripCards)
        expected.push_back (card);
    expected.push_back (view->plusCard.get());
    for (auto* header : view->groupHeaders)
        expected.push_back (header);
    expected.push_back (view->analyzerView.get());
    expected.push_back (view->eqGraph.get());
    for (auto* key : { view->freqButton.get(), view->expertButton.get(), view->eqMapButton.get(), view->helpButton.get(),
                       view->sysButton.get() })
        expected.push_back (key);
    // The casts give the initialiser list a single element type, since infoPanel is held by
    // pointer while the other overlays are plain members.
    for (juce::Component* overlay : { (juce::Component*) view->infoPanel.get(), (juce::Component*) &view->noticePanel,
                                      (juce::Component*) &view->confirmPanel, (juce::Component*) &view->savePrompt,
                                      (juce::Component*) &view->updateLink })
        expected.push_back (overlay);
    for (juce::Component* master : { (juce::Component*) view->inputKnob.get(), (juce::Component*) view->glueKnob.get(),
                                     (juce::Component*) view->outputKnob.get(), (juce::Component*) view->inLimitButton.get(),
                                     (juce::Component*) view->outLimitButton.get() })
        expected.push_back (master);

    const auto& children = view->getChildren();
    // Comparing the whole sequence makes a missing, extra or swapped child fail, not only a wrong
    // count.
    EXPECT_EQ (std::vector<juce::Component*> (children.begin(), children.end()), expected);
}

TEST_F (MainViewTest, OpensWithTheMembersAtRest)
{
    // 1432 x 784 is the design size that every rectangle in the layout test assumes; a 33 ms timer
    // refreshes the view about 30 times a second.
    EXPECT_EQ (view->getLocalBounds(), Rect (0, 0, 1432, 784));
    EXPECT_TRUE (view->isTimerRunning());
    EXPECT_EQ (view->getTimerInterval(), 33);

    EXPECT_EQ (view->stripCards.size(), 15);
    EXPECT_EQ (view->groupHeaders.size(), 7);
    // Row 0 shows no channel, so the inverse check starts at row 1; indexing channelToPos with -1
    // would be out of range.
    EXPECT_EQ (view->posToChannel[0], -1);
    for (int row = 1; row < Content::numRows; ++row)
        EXPECT_EQ (view->channelToPos[(size_t) view->posToChannel[(size_t) row]], row) << "inverse maps, row " << row;
    EXPECT_EQ (view->posToChannel[7], 8) << "the HI strips come before the ROOM strips";
    // rowMute is indexed by row; row 11 is bound to the first user strip's mute, so user strips
    // occupy the rows from 11 on.
    EXPECT_EQ (view->rowMute[0], nullptr) << "RAW is never railed";
    EXPECT_EQ (view->rowMute[11], processor.apvts.getRawParameterValue ("usr1_mute"));

    // Every interaction starts idle: -1 marks no TWEAK, SC or designer panel, and the scrims are
    // only made when their panels open.
    EXPECT_FALSE (view->graphView);
    EXPECT_FALSE (view->reorderDragging);
    EXPECT_EQ (view->dialInIndex, -1);
    EXPECT_EQ (view->scRow, -1);
    EXPECT_EQ (view->designerSlot, -1);
    // The stored order string and the live order must agree at opening, or the first drag would
    // compare against a stale order.
    EXPECT_EQ (view->lastUsrOrder, "0,1,2,3");
    EXPECT_EQ (view->liveUserOrder, (tdx::arrangement::UserOrder { 0, 1, 2, 3 }));
    EXPECT_EQ (view->tooltipWindow, nullptr);
    EXPECT_EQ (view->scScrim, nullptr);
    EXPECT_EQ (view->designerScrim, nullptr);
    EXPECT_EQ (view->confirmScrim, nullptr);

    EXPECT_FALSE (view->eqGraph->isVisible());
    // The map shares the view's undo engine, so edits made on it land in the same history as the
    // card actions.
    EXPECT_EQ (view->eqGraph->undoEngine, &view->undoEngine);
    EXPECT_TRUE (view->analyzerView->isVisible());
    EXPECT_FALSE (view->infoPanel->isVisible());
    EXPECT_FALSE (view->noticePanel.isVisible());
    EXPECT_FALSE (view->confirmPanel.isVisible());
    EXPECT_TRUE (view->plusCard->isVisible());
    EXPECT_NE (view->logo->drawable, nullptr) << "the logo's SVG parses";

    EXPECT_EQ (view->titleLabel.getText(), "TUNDREL");
    EXPECT_EQ (view->presetBox.getName(), "preset");
    // The property is stored as a var and read as bool; a missing property would read false and
    // fail here.
    EXPECT_TRUE ((bool) view->presetBox.getProperties()["embedMenu"]);
    EXPECT_EQ (view->presetBox.getTextWhenNothingSelected(), "PRESET");
    EXPECT_EQ (view->freqButton->getButtonText(), "FREQ:ALL");
    EXPECT_FALSE (view->expertButton->getToggleState());

    // the defaults power the HI and ROOM groups off: their strips start as rails
    for (int channel = 0; channel < strips::numFixedStrips; ++channel)
        EXPECT_EQ (card (channel).railed, channel >= 6) << strips::channels[(size_t) channel].label;
}

TEST_F (MainViewTest, HeaderKeysFollowTheStateAtOpening)
{
    // These properties are set before open(), because the header keys read the state when the view
    // is built.
    processor.setStateProperty ("expertMode", true);
    processor.setStateProperty ("helpMode", true);
    processor.setStateProperty ("freqView", "post");
    open();

    EXPECT_TRUE (view->expertButton->getToggleState());
    EXPECT_TRUE (view->helpButton->getToggleState());
    EXPECT_EQ (view->freqButton->getButtonText(), "FREQ:POST");
    EXPECT_EQ (view->analyzerView->viewMode, tdx::Analyzer::viewPost);
    for (auto* strip : view->stripCards)
        EXPECT_TRUE (strip->expert);

    // The analyzer parameter at 0 turns the spectrum off; refreshFreqButton is called directly so
    // the key text is checked without waiting for the timer.
    setPlain ("analyzer", 0.0f);
    view->refreshFreqButton();
    EXPECT_EQ (view->freqButton->getButtonText(), "FREQ:OFF");
    EXPECT_FALSE (view->freqButton->getToggleState());
}

// The base fixture is constructed before this member and destroyed after it, so the home exists
// only while the test body and later member teardown run.
struct HomedMainViewTest : MainViewTest
{
    statetest::ScopedTemporaryHome home;
};

// Every key of the header and the master section is a square key, and every square key points.
TEST_F (HomedMainViewTest, HeaderAndMasterKeysShowThePointingHand)
{
    // Each key carries a name only so that a failing expectation says which key lost its cursor.
    const std::pair<const char*, juce::Component*> keys[] {
        { "FREQ", view->freqButton.get() },
        { "EQ MAP", view->eqMapButton.get() },
        { "EXPERT", view->expertButton.get() },
        { "?", view->helpButton.get() },
        { "SYS", view->sysButton.get() },
        { "input LIM", view->inLimitButton.get() },
        { "output LIM", view->outLimitButton.get() },
        { "preset box", &view->presetBox },
    };
    for (const auto& [name, key] : keys)
        EXPECT_EQ (key->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << name;
}

//==============================================================================
struct Placement
{
    // Used only in the failure message.
    const char* name;
    // A getter rather than a component pointer, because groupBand, stripArea and dialInArea are
    // stored rectangles, not components.
    std::function<Rect (Content&)> bounds;
    Rect expected;
};

TEST_F (MainViewTest, LayoutAtTheDesignSize)
{
    // Worked example: the master knobs are 84 wide at a 120 px pitch (1079, 1199, 1319), OUTPUT
    // ends at 1403, the strip area's right edge 29 + 1374, and each 44-wide LIM key is centred
    // under its knob, 1079 + (84 - 44) / 2 = 1099; the three overlays are centred on the view,
    // e.g. statistics 501 + 430 / 2 = 716 and 261 + 262 / 2 = 392, half of 1432 and 784.
    const Placement placements[] = {
        { "logo", [] (Content& v) { return v.logo->getBounds(); }, { 28, 15, 48, 48 } },
        { "title", [] (Content& v) { return v.titleLabel.getBounds(); }, { 94, 3, 480, 72 } },
        { "output mode", [] (Content& v) { return v.outputModeLabel.getBounds(); }, { 1333, 31, 70, 16 } },
        { "preset box", [] (Content& v) { return v.presetBox.getBounds(); }, { 1089, 24, 232, 30 } },
        { "SYS", [] (Content& v) { return v.sysButton->getBounds(); }, { 1023, 24, 54, 30 } },
        { "?", [] (Content& v) { return v.helpButton->getBounds(); }, { 981, 24, 30, 30 } },
        { "EXPERT", [] (Content& v) { return v.expertButton->getBounds(); }, { 891, 24, 82, 30 } },
        { "EQ MAP", [] (Content& v) { return v.eqMapButton->getBounds(); }, { 801, 24, 82, 30 } },
        { "update link", [] (Content& v) { return v.updateLink.getBounds(); }, { 659, 24, 130, 30 } },
        { "statistics", [] (Content& v) { return v.infoPanel->getBounds(); }, { 501, 261, 430, 262 } },
        { "notice", [] (Content& v) { return v.noticePanel.getBounds(); }, { 436, 252, 560, 280 } },
        { "confirm", [] (Content& v) { return v.confirmPanel.getBounds(); }, { 481, 322, 470, 140 } },
        { "group band", [] (Content& v) { return v.groupBand; }, { 29, 83, 1374, 24 } },
        { "strip area", [] (Content& v) { return v.stripArea; }, { 29, 113, 1374, 460 } },
        { "INPUT", [] (Content& v) { return v.inputKnob->getBounds(); }, { 1079, 615, 84, 110 } },
        { "GLUE", [] (Content& v) { return v.glueKnob->getBounds(); }, { 1199, 615, 84, 110 } },
        { "OUTPUT", [] (Content& v) { return v.outputKnob->getBounds(); }, { 1319, 615, 84, 110 } },
        { "input LIM", [] (Content& v) { return v.inLimitButton->getBounds(); }, { 1099, 727, 44, 16 } },
        { "output LIM", [] (Content& v) { return v.outLimitButton->getBounds(); }, { 1339, 727, 44, 16 } },
        { "TWEAK area", [] (Content& v) { return v.dialInArea; }, { 29, 596, 1022, 126 } },
        { "FREQ", [] (Content& v) { return v.freqButton->getBounds(); }, { 29, 596, 92, 24 } },
        { "spectrum", [] (Content& v) { return v.analyzerView->getBounds(); }, { 29, 626, 1022, 96 } },
    };

    for (const auto& p : placements)
        EXPECT_EQ (p.bounds (*view), p.expected) << p.name;

    // The three rule heights fall between sections: 78 lies between the title's bottom (75) and
    // the group band (83), and 595 just above the TWEAK area at 596.
    EXPECT_EQ (view->ruleY, (std::array<int, 3> { 78, 595, 745 }));
    const auto turn = view->titleLabel.getTransform();
    EXPECT_FALSE (turn.isOnlyTranslation()) << "the title is turned";
    // 334, 39 is the title's centre (94 + 480 / 2, 3 + 72 / 2); a rotation that leaves it in place
    // turns the label about its own centre.
    EXPECT_EQ (juce::Point<float> (334.0f, 39.0f).transformedBy (turn).roundToInt(), juce::Point<int> (334, 39))
        << "about its own centre";

    // the group headers stand over their cards
    EXPECT_EQ (header (1).getX(), card (0).getX());
    // The MID header is indexed 3 and spans cards 3 to 5, so its right edge must meet card 5's.
    EXPECT_EQ (header (3).getRight(), card (5).getRight()) << "MID spans its three cards";
    EXPECT_EQ (header (3).getY(), 83);
    // The plus card is a 30-wide slot ending at 1403, the strip area's right edge, with the strip
    // area's full height.
    EXPECT_EQ (view->plusCard->getBounds(), Rect (1373, 113, 30, 460));
}

//==============================================================================
struct OutputCase
{
    // Number of main output channels stored in the engine before the view opens.
    int channels;
    const char* label;
};

TEST_F (MainViewTest, MonoOrStereoAtOpeningDecidesTheLabelAndThePanKnobs)
{
    // Each case sets the channel count before open(), since the label and the pan knobs are chosen
    // when the view is built.
    for (const auto c : { OutputCase { 1, "MONO" }, OutputCase { 2, "STEREO" } })
    {
        processor.engine.numMainOutChannels.store (c.channels);
        open();
        EXPECT_EQ (view->outputModeLabel.getText(), c.label);

        for (int row = 0; row < Content::numRows; ++row)
        {
            // A pan knob is expected only in stereo, never on row 0, and never on the row holding
            // channel 0.
            const bool panned = c.channels > 1 && row > 0 && view->posToChannel[(size_t) row] != 0;
            EXPECT_EQ (view->stripCards[row]->hasPan, panned) << c.label << " row " << row;
        }

        // 3 - channels flips 1 to 2 and 2 to 1, so the label is checked against a layout that has
        // changed after opening.
        processor.engine.numMainOutChannels.store (3 - c.channels);
        tick();
        EXPECT_EQ (view->outputModeLabel.getText(), c.label) << "a later layout change does not rebuild the view";
    }
}

TEST_F (MainViewTest, UserCardsShowOnlyWhileTheirStripIsActive)
{
    // No user strip is active by default, so all four user cards start hidden.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE (view->userCard (slot).isVisible());

    // The parameter names count from 1 while slots count from 0: usr2 is slot 1.
    setPlain ("usr2_active", 1.0f);
    open();
    EXPECT_TRUE (view->userCard (1).isVisible()) << "active when the editor opens";
    EXPECT_FALSE (view->userCard (0).isVisible());

    for (int slot : { 0, 2, 3 })
        activateUser (slot);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE (view->userCard (slot).isVisible());
    // With all four slots active the plus card hides, and the user group's header (index 6) shows.
    EXPECT_FALSE (view->plusCard->isVisible()) << "no slot left to add";
    EXPECT_TRUE (header (6).isVisible());

    // Deactivating usr3 (slot 2) frees a slot, so the plus card returns after the next tick.
    setPlain ("usr3_active", 0.0f);
    tick();
    EXPECT_FALSE (view->userCard (2).isVisible());
    EXPECT_TRUE (view->plusCard->isVisible());
}

TEST_F (MainViewTest, MasterKnobsTextsAndTypedGlue)
{
    setPlain ("in_gain", -3.0f);
    // Gains are shown with one decimal: -3 becomes -3.0 dB and 4.25 rounds to 4.3 dB.
    EXPECT_EQ (view->inputKnob->valueLabel.getText(), "-3.0 dB");
    setPlain ("out_gain", 4.25f);
    EXPECT_EQ (view->outputKnob->valueLabel.getText(), "4.3 dB");

    auto& glue = *view->glueKnob;
    // Opens the typed-entry field over the value label with the knob's parameter and its toParam
    // conversion, as a click on the label would.
    glue.entry.open (glue, glue.valueLabel.getBounds(), glue.parameter, glue.valueLabel.getText(), glue.toParam);
    ASSERT_NE (glue.entry.field(), nullptr);
    glue.entry.field()->setText ("40", false);
    // Return commits the typed text; settle() lets any pending asynchronous work run before the
    // checks.
    glue.entry.field()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    uitest::settle();

    // Typed 40 becomes the plain value 0.4 and is shown back as 40%, so typed GLUE text is a
    // percentage of the 0 to 1 range.
    EXPECT_FLOAT_EQ (plain ("glue"), 0.4f);
    EXPECT_EQ (glue.valueLabel.getText(), "40%");
    // The commit must be recorded as one undo step that brings GLUE back to 0.
    EXPECT_TRUE (view->undoEngine.undo()) << "the typed value is one undo step";
    EXPECT_FLOAT_EQ (plain ("glue"), 0.0f);
}

TEST_F (MainViewTest, LimitKeysAreBoundToTheirSwitches)
{
    // Each LIM key is paired with the id of the switch it must drive.
    for (const auto& [key, id] : { std::pair { view->inLimitButton.get(), "in_limit_on" },
                                   std::pair { view->outLimitButton.get(), "out_limit_on" } })
    {
        // The switches are read as on above 0.5, the midpoint of their 0 to 1 plain range.
        const bool before = plain (id) > 0.5f;
        EXPECT_EQ (key->getToggleState(), before) << id;
        click (*key);
        EXPECT_EQ (plain (id) > 0.5f, ! before) << id;
    }
    // Exactly two attachments, one per LIM key.
    EXPECT_EQ (view->limitAttachments.size(), 2u);
}

//==============================================================================
TEST_F (MainViewTest, RailsAreThirtyWideAndTheRestShareTheRow)
{
    // A tick first, so the default group power has applied its rails before any width is measured.
    tick();
    EXPECT_EQ (card (8).getWidth(), 30) << "HI SOLID starts railed (its group is off)";
    const int subWidth = card (0).getWidth();

    // card (0) is channel 0's card, found through the channel-to-row map; its EQ view is opened
    // directly so the test can see the rail close it.
    card (0).eqView = true;
    setPlain ("sub_mute", 1.0f);
    tick();
    EXPECT_TRUE (card (0).railed);
    EXPECT_FALSE (card (0).eqView) << "a rail closes the EQ view";
    EXPECT_EQ (card (0).getWidth(), 30);
    EXPECT_GT (card (1).getWidth(), subWidth) << "the others take the space";
    EXPECT_EQ (card (0).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // stripCards[0] is row 0 (RAW), a different card from channel 0's, and must not rail with it.
    EXPECT_FALSE (view->stripCards[0]->railed);

    setPlain ("sub_mute", 0.0f);
    tick();
    EXPECT_FALSE (card (0).railed);
    // Unmuting gives channel 0 back exactly its former width, so the row's space is shared the
    // same way again.
    EXPECT_EQ (card (0).getWidth(), subWidth);
    EXPECT_EQ (card (0).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

//==============================================================================
// A power action and what one undo step must bring back.
struct PowerCase
{
    const char* label;
    // Applied with setPlain and followed by a tick before the action.
    std::vector<std::pair<const char*, float>> setup; // outside any gesture, as a preset would
    // Performs the action through the view as a user would, by clicks or a mouse-up on a rail.
    std::function<void (MainViewTest&)> act;
    std::vector<std::pair<const char*, float>> after;  // values the action leaves
};

// Lets gtest print a case by its label in failure and listing output.
void PrintTo (const PowerCase& c, std::ostream* os) { *os << c.label; }

// Worked example: in the second case lowcln2 is already muted, so muting lowcln1 leaves the LOW
// group with no powered member and turns grp_low_on to 0 in the same step.
const PowerCase powerCases[] = {
    { "strip off while others of its group stay on", {},
      [] (MainViewTest& f) { MainViewTest::click (*f.card (3).powerButton); },
      { { "lofx57_mute", 1 }, { "grp_lowfx_on", 1 } } },
    { "the last powered member off takes the group with it", { { "lowcln2_mute", 1 } },
      [] (MainViewTest& f) { MainViewTest::click (*f.card (1).powerButton); },
      { { "lowcln1_mute", 1 }, { "grp_low_on", 0 } } },
    { "strip on in a switched-off group powers the group", { { "grp_lowfx_on", 0 }, { "lofx57_mute", 1 } },
      [] (MainViewTest& f)
      {
          f.view->setGraphView (true, 3); // where a railed strip's power key takes clicks itself
          MainViewTest::click (*f.card (3).powerButton);
      },
      { { "lofx57_mute", 0 }, { "grp_lowfx_on", 1 } } },
    { "click on a rail powers strip and group", { { "grp_room_on", 0 }, { "roomnear_mute", 1 } },
      [] (MainViewTest& f)
      {
          auto& rail = f.card (6);
          const auto centre = rail.getLocalBounds().getCentre().toFloat();
          // A mouse-up at the rail's centre stands for a click on a railed card; roomfar_mute is
          // listed so the check confirms that powering the group leaves it unmuted and undo
          // restores it.
          rail.mouseUp (uitest::mouseAt (rail, centre, centre, false));
      },
      { { "roomnear_mute", 0 }, { "grp_room_on", 1 }, { "roomfar_mute", 0 } } },
    { "group off keeps the members' own power", {},
      [] (MainViewTest& f) { MainViewTest::click (*f.header (3).powerButton); },
      { { "grp_lowfx_on", 0 }, { "lofx57_mute", 0 }, { "lofx421_mute", 0 } } },
    { "group on with a member powered", { { "grp_lowfx_on", 0 }, { "lofx57_mute", 1 } },
      [] (MainViewTest& f) { MainViewTest::click (*f.header (3).powerButton); },
      { { "grp_lowfx_on", 1 }, { "lofx57_mute", 1 }, { "lofx421_mute", 0 } } },
    { "group on with every live member off powers them all",
      { { "grp_lowfx_on", 0 }, { "lofx57_mute", 1 }, { "lofx421_mute", 1 }, { "lofxtwt_mute", 1 } },
      [] (MainViewTest& f) { MainViewTest::click (*f.header (3).powerButton); },
      { { "grp_lowfx_on", 1 }, { "lofx57_mute", 0 }, { "lofx421_mute", 0 }, { "lofxtwt_mute", 0 } } },
    { "an inactive user strip is no member", { { "usr1_mute", 1 }, { "grp_usr_on", 0 } },
      [] (MainViewTest& f) { MainViewTest::click (*f.header (6).powerButton); },
      { { "grp_usr_on", 1 }, { "usr1_mute", 1 } } },
};

// Joins the fixture to the parameter interface so each PowerCase runs on a freshly opened view.
class PowerLinks : public MainViewTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P (PowerLinks, EachActionIsOneUndoStep)
{
    const auto& c = GetParam();
    for (const auto& [id, value] : c.setup)
        setPlain (id, value);
    // A tick makes the view show the setup before the action, as it would after a preset load.
    tick();

    // Snapshot of every value the action is expected to touch, for the undo check.
    std::map<juce::String, float> before;
    for (const auto& [id, value] : c.after)
        before[id] = plain (id);

    c.act (*this);
    for (const auto& [id, value] : c.after)
        EXPECT_EQ (plain (id), value) << c.label << ": " << id;

    // A single undo must restore every value, and a second undo must find nothing left, so the
    // action was recorded as one transaction.
    ASSERT_TRUE (view->undoEngine.undo()) << c.label;
    for (const auto& [id, value] : before)
        EXPECT_EQ (plain (id), value) << c.label << ": one undo brings back " << id;
    EXPECT_FALSE (view->undoEngine.undo()) << c.label << ": it was a single step";
}

INSTANTIATE_TEST_SUITE_P (MainView, PowerLinks, ::testing::ValuesIn (powerCases));

TEST_F (MainViewTest, PowerViewFollowsTheClickAtOnce)
{
    // lowcln2 muted leaves lowcln1 as the LOW group's last powered member, so the click below also
    // switches the group off.
    setPlain ("lowcln2_mute", 1.0f);
    tick();
    click (*card (1).powerButton);
    // The rail state is checked without a tick: the click updates the view itself, not only the
    // parameters.
    EXPECT_TRUE (card (1).railed) << "railed by the click, not a tick later";
    EXPECT_TRUE (card (2).railed);
    // Header 2 is the LOW group's header; its power key follows the group going off.
    EXPECT_FALSE (header (2).powerButton->getToggleState());
}

//==============================================================================
TEST_F (MainViewTest, DraggingAUserCardReordersAsOneUndoStep)
{
    // Three active user cards give the first card two neighbours to pass.
    for (int slot : { 0, 1, 2 })
        activateUser (slot);

    auto& first = view->userCard (0);
    const auto press = first.getLocalBounds().getCentre().toFloat();
    // Builds a drag event dx pixels right of the press point, keeping the press as the mouse-down
    // position.
    const auto towards = [&] (float dx) { return uitest::mouseAt (first, press + juce::Point<float> (dx, 0), press, true); };

    // 5 px is no drag: nothing moves and nothing is written
    first.mouseDrag (towards (5.0f));
    // Releasing after a move under the threshold leaves the state's order string untouched.
    first.mouseUp (towards (5.0f));
    EXPECT_FALSE (view->reorderDragging);
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "0,1,2,3");

    // past the third card's centre: slot 0 goes last among the visible ones
    const float pastThird = (float) (view->userCard (2).getBounds().getCentreX() - first.getX()) + 5.0f - press.x;
    // 6 px is enough to start a reorder drag, while 5 px was not.
    first.mouseDrag (towards (6.0f));
    EXPECT_TRUE (view->reorderDragging);
    first.mouseDrag (towards (pastThird));
    // The live order follows the drag before release; slot 3 is inactive and keeps its place at
    // the end.
    EXPECT_EQ (view->liveUserOrder, (tdx::arrangement::UserOrder { 1, 2, 0, 3 }));
    first.mouseUp (towards (pastThird));

    EXPECT_FALSE (view->reorderDragging);
    // The release writes the new order to the state as a comma-separated string.
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "1,2,0,3");
    EXPECT_EQ (view->userOrder(), (tdx::arrangement::UserOrder { 1, 2, 0, 3 }));

    // The reorder undoes in one step, and nothing else is left in the history.
    ASSERT_TRUE (view->undoEngine.undo());
    EXPECT_EQ (view->userOrder(), (tdx::arrangement::UserOrder { 0, 1, 2, 3 }));
    EXPECT_FALSE (view->undoEngine.undo());
}

TEST_F (MainViewTest, DragThatEndsWhereItStartedWritesNothing)
{
    for (int slot : { 0, 1 })
        activateUser (slot);

    auto& first = view->userCard (0);
    const auto press = first.getLocalBounds().getCentre().toFloat();
    // An 8 px drag passes the start threshold but not the neighbour's centre, so the order is the
    // same at release.
    first.mouseDrag (uitest::mouseAt (first, press + juce::Point<float> (8, 0), press, true));
    first.mouseUp (uitest::mouseAt (first, press + juce::Point<float> (8, 0), press, true));

    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "0,1,2,3");
    // No write means no undo step either.
    EXPECT_FALSE (view->undoEngine.undo());
}

TEST_F (MainViewTest, DropAfterTheOrderChangedUnderneathIsAbandoned)
{
    for (int slot : { 0, 1, 2 })
        activateUser (slot);

    auto& first = view->userCard (0);
    const auto press = first.getLocalBounds().getCentre().toFloat();
    // far moves the pointer to the third card's right edge, well past its centre, so a reorder is
    // pending.
    const float far = (float) (view->userCard (2).getRight() - first.getX()) - press.x;
    first.mouseDrag (uitest::mouseAt (first, press + juce::Point<float> (far, 0), press, true));
    ASSERT_TRUE (view->reorderDragging);

    processor.setStateProperty ("usrOrder", "2,1,0,3"); // a preset or host restore meanwhile
    // The tick lets the view see the order that changed under the drag before the release.
    tick();
    first.mouseUp (uitest::mouseAt (first, press + juce::Point<float> (far, 0), press, true));

    // The drop is abandoned: the order set meanwhile stays and no step is recorded.
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "2,1,0,3");
    EXPECT_FALSE (view->undoEngine.undo()) << "nothing was recorded";
}

//==============================================================================
TEST_F (MainViewTest, MapViewTurnsCardsIntoColumnsAndLeavingItResetsWhatIsHeard)
{
    activateUser (0);
    // Opens the map with channel 3 focused, the same call a card's INTERACTIVE key leads to.
    view->setGraphView (true, 3);

    EXPECT_TRUE (view->graphView);
    EXPECT_TRUE (view->eqMapButton->getToggleState());
    EXPECT_FALSE (view->stripCards[0]->isVisible()) << "RAW has no column";
    EXPECT_FALSE (view->freqButton->isVisible());
    EXPECT_FALSE (view->analyzerView->isVisible());
    EXPECT_FALSE (view->plusCard->isVisible());

    auto& map = *view->eqGraph;
    EXPECT_TRUE (map.isVisible());
    EXPECT_EQ (map.focus, 3);
    // Worked example: 11 columns of 30 px with 6 px gaps take 11 * 36 - 6 = 36 * 12 - 42 = 390 px,
    // so the map is 1374 - 390 - 10 = 974 wide; its height 609 runs from the strip area's top at
    // 113 to 722, the TWEAK area's bottom.
    EXPECT_EQ (map.getBounds(), Rect (29, 113, 1374 - (36 * 12 - 42) - 10, 609)) << "11 columns and a gap to its right; down to the TWEAK area's bottom";
    EXPECT_TRUE (card (3).graphFocused);
    // As the last child the map is drawn in front of the cards.
    EXPECT_EQ (view->getIndexOfChildComponent (&map), view->getNumChildComponents() - 1) << "in front";

    auto& column = card (1);
    const auto middle = column.getLocalBounds().getCentre().toFloat();
    column.mouseEnter (uitest::mouseAt (column, middle, middle, false));
    // Hovering a column reports its channel to the map and leaving it resets the hover to -1.
    EXPECT_EQ (map.stripHover, 1);
    column.mouseExit (uitest::mouseAt (column, middle, middle, false));
    EXPECT_EQ (map.stripHover, -1);
    column.mouseUp (uitest::mouseAt (column, middle, middle, false));
    EXPECT_EQ (map.focus, 1) << "a click on a column focuses its band";
    EXPECT_TRUE (card (1).graphFocused);
    EXPECT_FALSE (card (3).graphFocused);

    // Calling setGraphView while the map is open only moves the focus.
    view->setGraphView (true, 4);
    EXPECT_EQ (map.focus, 4) << "already open: only the focus moves";

    int previousRight = 0;
    for (int row = 1; row < Content::numRows; ++row)
    {
        auto& strip = *view->stripCards[row];
        EXPECT_TRUE (strip.graphMode) << row;
        // Rows hidden in map mode are skipped; the visible columns must be 30 wide and strictly
        // left to right with a gap between them.
        if (! strip.isVisible())
            continue;
        EXPECT_EQ (strip.getWidth(), 30) << row;
        EXPECT_GT (strip.getX(), previousRight) << row;
        previousRight = strip.getRight();
        EXPECT_EQ (strip.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
    // The last visible column ends at the strip area's right edge.
    EXPECT_EQ (previousRight, view->stripArea.getRight());

    // HEAR:FOCUS makes the processor hear the focused channel, 4.
    click (*map.hearButton); // HEAR:FOCUS
    EXPECT_EQ (processor.getHearChannel(), 4);
    processor.setHearBandHz (500.0f);
    // Leaving the map resets the hear mode, the heard channel to -1 and the heard band to 0 Hz,
    // and brings back the cards' normal state.
    click (*view->eqMapButton);

    EXPECT_FALSE (view->graphView);
    EXPECT_FALSE (map.isVisible());
    EXPECT_EQ (map.hearMode, tdx::EqGraph::hearAll);
    EXPECT_EQ (map.hearButton->getButtonText(), "HEAR:ALL");
    EXPECT_EQ (processor.getHearChannel(), -1);
    EXPECT_EQ (processor.getHearBandHz(), 0.0f);
    EXPECT_TRUE (view->stripCards[0]->isVisible());
    EXPECT_TRUE (view->freqButton->isVisible());
    EXPECT_TRUE (view->analyzerView->isVisible());
    EXPECT_TRUE (view->plusCard->isVisible());
    for (auto* strip : view->stripCards)
    {
        EXPECT_FALSE (strip->graphMode);
        EXPECT_FALSE (strip->graphFocused);
    }
    // Outside the map a user card shows the dragging hand, because it can be dragged to reorder.
    EXPECT_EQ (view->userCard (0).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_GT (card (0).getWidth(), 30);

    click (*card (5).interactiveKey);
    EXPECT_TRUE (view->graphView) << "a card's INTERACTIVE key opens the map";
    EXPECT_EQ (map.focus, 5);

    click (*map.closeButton);
    EXPECT_FALSE (view->graphView) << "the map's CLOSE leaves it";
    click (*view->eqMapButton);
    // The map remembers its focus, so EQ MAP reopens it on channel 5.
    EXPECT_EQ (map.focus, 5) << "EQ MAP opens it on the band last focused";
}

struct OverlayOverMapCase
{
    const char* label;
    // Plain function pointers suffice, since no case needs captured state.
    juce::Component& (*show) (MainViewTest&); // shows the overlay, returns it
    // Opens the map after the overlay is showing.
    void (*openMap) (MainViewTest&);
};

void PrintTo (const OverlayOverMapCase& c, std::ostream* os) { *os << c.label; }

// Opens the statistics panel through the SYS key, as a user would.
juce::Component& showStatistics (MainViewTest& t)
{
    MainViewTest::click (*t.view->sysButton);
    return *t.view->infoPanel;
}

juce::Component& showNotice (MainViewTest& t)
{
    t.view->showNotice ("IMPORT // SONDERLIFT", "Could not import");
    return t.view->noticePanel;
}

void openByKey (MainViewTest& t) { MainViewTest::click (*t.view->eqMapButton); }
void openFromACard (MainViewTest& t) { MainViewTest::click (*t.card (3).interactiveKey); }

// Each case pairs an overlay with one way of opening the map over it.
const OverlayOverMapCase overlayOverMapCases[] {
    { "statistics, EQ MAP key", showStatistics, openByKey },
    { "statistics, a card's INTERACTIVE key", showStatistics, openFromACard },
    { "notice, EQ MAP key", showNotice, openByKey },
};

// Uses the homed fixture so the overlays run with their temporary home in place.
struct OverlayOverMap : HomedMainViewTest, ::testing::WithParamInterface<OverlayOverMapCase> {};

// An overlay stays where the user can see it, so SYS never claims a panel the map has covered.
TEST_P (OverlayOverMap, StaysInFrontOfTheMapItOpensOver)
{
    view->setVisible (true); // so a point of it finds what lies on top there
    auto& overlay = GetParam().show (*this);
    GetParam().openMap (*this);
    ASSERT_TRUE (view->graphView);

    EXPECT_TRUE (overlay.isVisible());
    // The component found at the overlay's centre must be the overlay or one of its children, so
    // the map did not come to lie in front of it.
    auto* atItsCentre = view->getComponentAt (overlay.getBounds().getCentre());
    EXPECT_TRUE (atItsCentre == &overlay || overlay.isParentOf (atItsCentre));
    // The SYS key's toggle must stay in step with the statistics panel's visibility.
    EXPECT_EQ (view->sysButton->getToggleState(), view->infoPanel->isVisible());
}

INSTANTIATE_TEST_SUITE_P (MainView, OverlayOverMap, ::testing::ValuesIn (overlayOverMapCases));

TEST_F (MainViewTest, UserStripThatGoesTakesWhatIsHeardAloneWithIt)
{
    activateUser (1);
    // Channel 11 is the card of user slot 1 (USER 2).
    view->setGraphView (true, 11);
    click (*view->eqGraph->hearButton); // HEAR:FOCUS on USER 2
    ASSERT_EQ (processor.getHearChannel(), 11);

    setPlain ("usr2_active", 0.0f); // undo, automation or a preset
    // applyPowerView is called directly, as the view's reaction to the parameter change, without a
    // tick.
    view->applyPowerView (false);

    EXPECT_FALSE (view->userCard (1).isVisible());
    // The strip that was heard alone is gone, so the processor returns to hearing everything with
    // no band.
    EXPECT_EQ (processor.getHearChannel(), -1);
    EXPECT_EQ (processor.getHearBandHz(), 0.0f);
}

//==============================================================================
// The panels as their keys open them (TWEAK below the cards, SC and designer beside a card), and the
// arrangement's events that must close them.
struct OpenPanels
{
    // Values from 100 up encode a user slot: 101 is user slot 1.
    int tweak = -1;    // drive slot, or 100 + user slot
    int scRow = -1;
    int designer = -1; // user slot
};

struct PanelCase
{
    const char* label;
    // User slots activated before the panels open, so their cards exist.
    std::vector<int> activeUsers;
    OpenPanels open;
    // The arrangement change under test.
    std::function<void (MainViewTest&)> event;
    // Whether each panel must still exist after the event; a panel that was never opened must be
    // absent whatever these say.
    bool tweakStays, scStays, designerStays;
};

void PrintTo (const PanelCase& c, std::ostream* os) { *os << c.label; }

// Returns an event that sets one parameter and ticks; id and value are captured by copy, so the
// lambda outlives the call.
const auto setAndTick = [] (const char* id, float value)
{
    return [id, value] (MainViewTest& f) { f.setPlain (id, value); f.tick(); };
};

// In the HI VALVE case the group is first turned on and ticked, because it is off by default and
// the view must see it go from on to off.
const PanelCase panelCases[] = {
    { "a tick with nothing changed", { 1 }, { 1, 1, 1 }, [] (MainViewTest& f) { f.tick(); }, true, true, true },
    { "railing MID 421 closes its TWEAK and the SC panel", {}, { 1, 1, -1 }, setAndTick ("lofx421_mute", 1), false, false, true },
    { "railing another strip keeps that TWEAK", {}, { 1, -1, -1 }, setAndTick ("lofx57_mute", 1), true, true, true },
    { "its group off rails HI VALVE and closes its TWEAK", {}, { 4, -1, -1 },
      [] (MainViewTest& f) { f.setPlain ("grp_hi_on", 1); f.tick(); f.setPlain ("grp_hi_on", 0); f.tick(); },
      false, true, true },
    { "a user strip that goes takes its TWEAK and designer", { 1 }, { 101, -1, 1 }, setAndTick ("usr2_active", 0),
      false, true, false },
    { "railing a user strip closes its TWEAK and designer", { 1 }, { 101, -1, 1 }, setAndTick ("usr2_mute", 1),
      false, true, false },
    { "another user strip's designer stays", { 0, 1 }, { -1, -1, 0 }, setAndTick ("usr2_mute", 1), true, true, true },
    { "the map view closes every panel", { 1 }, { 1, 1, 1 }, [] (MainViewTest& f) { f.view->setGraphView (true, 3); },
      false, false, false },
    { "a drag of a user card closes the designer and the SC panel", { 0, 1 }, { 1, 2, 1 },
      [] (MainViewTest& f)
      {
          auto& card = f.view->userCard (0);
          const auto press = card.getLocalBounds().getCentre().toFloat();
          card.mouseDrag (uitest::mouseAt (card, press + juce::Point<float> (8, 0), press, true));
          card.mouseUp (uitest::mouseAt (card, press + juce::Point<float> (8, 0), press, true));
      },
      true, false, false },
};

class PanelsClose : public MainViewTest, public ::testing::WithParamInterface<PanelCase>
{
protected:
    void openPanels (const OpenPanels& open)
    {
        auto& v = *view;
        if (open.tweak >= 0)
        {
            // The prefix comes from the user strip's id or, for a drive slot, from the channel
            // that driveSlotStrip maps it to.
            const bool user = open.tweak >= 100;
            const auto prefix = user ? juce::String (strips::usrId (open.tweak - 100))
                                     : juce::String (strips::channels[(size_t) strips::driveSlotStrip[(size_t) open.tweak]].id);
            // Builds the panels directly, setting the same view fields the keys would, so each
            // case starts from a known set of open panels.
            v.dialInPanel = std::make_unique<tdx::DialInPanel> (processor, prefix, "STRIP", v.panLnf,
                                                                [] { return tdx::DialInPanel::CharacterValues {}; });
            v.addAndMakeVisible (*v.dialInPanel);
            v.dialInIndex = open.tweak;
            // The FREQ key hides while TWEAK is open, as both share the area below the cards.
            v.freqButton->setVisible (false);
            v.refreshTweakKeys();
        }
        if (open.scRow >= 0)
        {
            v.scPanel = std::make_unique<tdx::ScPanel> (processor, v.rowPrefix (open.scRow), "STRIP", v.knobLnf, v.comboLnf);
            v.addAndMakeVisible (*v.scPanel);
            v.scRow = open.scRow;
            // The SC panel is tracked both by scRow and by a flag on the row's card; both must be
            // cleared when it closes.
            v.stripCards[open.scRow]->scPanelOpen = true;
        }
        if (open.designer >= 0)
        {
            v.designerPanel = std::make_unique<tdx::UserDesignPanel> (processor, open.designer, v.comboLnf);
            v.addAndMakeVisible (*v.designerPanel);
            v.designerSlot = open.designer;
        }
    }
};

TEST_P (PanelsClose, WhenTheArrangementTakesTheirStripAway)
{
    const auto& c = GetParam();
    for (int slot : c.activeUsers)
        activateUser (slot);
    openPanels (c.open);
    // Only drive slots have a card whose TWEAK key can be looked up through driveSlotStrip;
    // user-slot codes skip this check.
    if (c.open.tweak >= 0 && c.open.tweak < 100)
    {
        EXPECT_TRUE (card (strips::driveSlotStrip[(size_t) c.open.tweak]).tweakKey->getToggleState()) << c.label;
    }

    c.event (*this);

    // A panel must exist exactly when it was opened and its case says it stays.
    EXPECT_EQ (view->dialInPanel != nullptr, c.tweakStays && c.open.tweak >= 0) << c.label;
    EXPECT_EQ (view->scPanel != nullptr, c.scStays && c.open.scRow >= 0) << c.label;
    EXPECT_EQ (view->designerPanel != nullptr, c.designerStays && c.open.designer >= 0) << c.label;

    if (view->dialInPanel == nullptr)
    {
        EXPECT_EQ (view->dialInIndex, -1) << c.label;
        // Once TWEAK is gone the FREQ key returns unless the map is open, which hides it itself.
        EXPECT_EQ (view->freqButton->isVisible(), ! view->graphView) << c.label;
        for (auto* strip : view->stripCards)
        {
            // Some cards have no TWEAK key, so those are skipped.
            if (strip->tweakKey != nullptr)
            {
                EXPECT_FALSE (strip->tweakKey->getToggleState()) << c.label;
            }
        }
    }
    if (view->scPanel == nullptr)
    {
        EXPECT_EQ (view->scRow, -1) << c.label;
        for (auto* strip : view->stripCards)
            EXPECT_FALSE (strip->scPanelOpen) << c.label;
    }
    if (view->designerPanel == nullptr)
    {
        EXPECT_EQ (view->designerSlot, -1) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P (MainView, PanelsClose, ::testing::ValuesIn (panelCases));

TEST_F (MainViewTest, TweakPanelSitsBelowTheCardsAndRisesOnItsExpertPage)
{
    view->dialInPanel = std::make_unique<tdx::DialInPanel> (processor, "lofx57", "MID 57", view->panLnf,
                                                            [] { return tdx::DialInPanel::CharacterValues {}; });
    view->addAndMakeVisible (*view->dialInPanel);
    // Without the expert page the TWEAK panel fills the TWEAK area exactly.
    EXPECT_EQ (view->dialInBounds(), Rect (29, 596, 1022, 126));

    view->dialInPanel->expertPage = true;
    view->resized();
    // Worked example: the expert page adds 56 px upward, 596 - 56 = 540 and 126 + 56 = 182,
    // keeping the bottom at 722.
    EXPECT_EQ (view->dialInPanel->getBounds(), Rect (29, 540, 1022, 182)) << "56 taller, same bottom";
}

//==============================================================================
TEST_F (MainViewTest, AuditionStartsFromTheProcessorAndStopsWhenTheViewCloses)
{
    // Row 0's A/B key starts the audition in the processor, not in the view.
    auto& abKey = *view->stripCards[0]->abKey;
    EXPECT_FALSE (abKey.getToggleState());
    click (abKey);
    EXPECT_TRUE (processor.getAbAudition());

    open(); // the host closes and reopens the editor
    // The new view reads the running audition from the processor when it opens.
    EXPECT_TRUE (view->stripCards[0]->abKey->getToggleState()) << "the reopened key shows the running audition";

    view.reset();
    // Destroying the view must stop the audition, so it never runs without a view.
    EXPECT_FALSE (processor.getAbAudition());
}

//==============================================================================
TEST (MainViewBackground, LogoTilesAreFaintAndAnEmptyMarkDrawsNone)
{
    // An empty path must leave every pixel at the background ink colour.
    const auto plain = tdx::tiledLogoBackground ({}, 64, 48);
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            ASSERT_EQ (plain.getPixelAt (x, y), qcw::ink.colour());

    const auto tiled = tdx::tiledLogoBackground (tdx::HexLogo::path(), 1432, 784);
    int marked = 0;
    // Sampling every 4th pixel in both directions checks 358 * 196 = 70168 points at the design
    // size.
    for (int y = 0; y < tiled.getHeight(); y += 4)
        for (int x = 0; x < tiled.getWidth(); x += 4)
        {
            const auto pixel = tiled.getPixelAt (x, y);
            if (pixel != qcw::ink.colour())
            {
                ++marked;
                // Any marked pixel may differ from the ink by less than 0.05 in brightness, so the
                // tiles stay faint.
                EXPECT_LT (std::abs (pixel.getBrightness() - qcw::ink.colour().getBrightness()), 0.05f) << "faint";
            }
        }
    // More than 1000 marked samples out of 70168 shows the tiles spread over the background.
    EXPECT_GT (marked, 1000) << "the tiles cover the whole background";
}
} // namespace
