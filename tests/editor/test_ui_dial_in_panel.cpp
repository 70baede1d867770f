/*
 * Drives the DialInPanel for one strip through its public members, using ids built from a strip
 * prefix such as "lofx57". The rows and knobs are touched directly, and the panel's effects are
 * read back from the processor's parameter tree and the undo engine. The central rule under test
 * is that a user's first touch on a row of a strip that is not CUSTOM copies the effective values
 * into the stored rows, zeroes the macros and sets CUSTOM, and does all of this as one undo step.
 * Changes from outside, such as automation, presets, state restore or undo, never capture. Further
 * tests cover deferred revert and close, destruction in mid-drag, page layout, highlight colours
 * and strips without parameters.
 */
#include <gtest/gtest.h>

#include "editor/DialInPanel.h"
#include "editor/UndoEngine.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

namespace
{
using namespace uitest;
using character::NUM_MACROS;
using character::NUM_PARAMS;

// Widths and heights shared by open() and the layout test; the expected bounds in
// DialInPanelPagesAndLayout assume panelWidth 1022.
constexpr int panelWidth = 1022, voicingHeight = 126, expertHeight = 182;

// The id suffixes of the four macros, indexed the same way as macroId(m).
const char* const macroIds[NUM_MACROS] { "drive", "bite", "body", "shape" };

juce::String rowId (int j)
{
    return juce::String ("lofx57_prm_") + character::PARAM_SPECS[j].id;
}

juce::String macroId (int m)
{
    return juce::String ("lofx57_mac_") + macroIds[m];
}

struct DialInPanelFixture : ::testing::Test
{
    TundrelProcessor processor;
    tdx::UndoEngine undo { processor };
    tdx::PanLnf panLnf;
    juce::Component parent;
    std::unique_ptr<tdx::DialInPanel> panel;
    juce::AudioProcessorValueTreeState& tree = processor.apvts;

    // The parent is 1100 wide, so a panel placed at x 10 with width 1022 fits inside it.
    DialInPanelFixture()
    {
        parent.setSize (1100, 300);
        parent.setVisible (true);
    }

    // MID 57 (drive slot 0) in its voicing, with two macros moved and one stored value that
    // differs from the voicing: the effective values differ from the stored ones.
    void setUpStrip()
    {
        setPlain (tree, "lofx57_mac_drive", 0.3f);
        setPlain (tree, "lofx57_mac_bite", -0.5f);
        setPlain (tree, "lofx57_prm_tame", 0.9f);
    }

    // The callback reads strip 0's effective values each time it is called, so the panel always
    // sees the current macros. The page flag is set before showPage, and the refresh uses a point
    // off every control so that no hover highlight applies.
    void open (bool expert = true)
    {
        panel = std::make_unique<tdx::DialInPanel> (processor, "lofx57", "MID 57", panLnf,
                                                    [this] { return processor.effectiveCharacter (0); });
        parent.addAndMakeVisible (*panel);
        panel->setBounds (10, 10, panelWidth, expert ? expertHeight : voicingHeight);
        panel->expertPage = expert;
        panel->showPage();
        panel->refreshWithMouseAt ({ -1, -1 });
    }

    // The CUSTOM flag is a parameter; any plain value above 0.5 counts as on.
    bool custom() { return plain (tree, "lofx57_custom") > 0.5f; }

    // Takes a snapshot of every stored row value so that later checks can compare against it.
    std::array<float, NUM_PARAMS> storedRows()
    {
        std::array<float, NUM_PARAMS> values {};
        for (int j = 0; j < NUM_PARAMS; ++j)
            values[(size_t) j] = plain (tree, rowId (j));
        return values;
    }

    std::array<float, NUM_MACROS> macros()
    {
        std::array<float, NUM_MACROS> values {};
        for (int m = 0; m < NUM_MACROS; ++m)
            values[(size_t) m] = plain (tree, macroId (m));
        return values;
    }

    // Each row must show the value on both its slider and its label; the label has two decimals,
    // so 0.9 is expected as "0.90".
    void expectRowsShow (const EditorSurface::CharacterValues& values)
    {
        for (int j = 0; j < NUM_PARAMS; ++j)
        {
            EXPECT_NEAR (panel->rows[(size_t) j].slider.getValue(), values[(size_t) j], 1e-5) << rowId (j);
            EXPECT_EQ (panel->rows[(size_t) j].valueLabel.getText(), juce::String (values[(size_t) j], 2)) << rowId (j);
        }
    }
};

juce::Point<float> centreOf (const juce::Component& c)
{
    return c.getLocalBounds().getCentre().toFloat();
}

// A wheel event at the component's centre with no modifiers; the component is both the event's
// target and its originator.
juce::MouseEvent wheelEvent (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const auto at = centreOf (c);
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, at, now, 0, false };
}

// Calls the slider's handlers directly, pressing at the centre, dragging 40 px right and releasing
// there, which makes one complete gesture without a peer.
void dragRow (juce::Slider& slider)
{
    const auto at = centreOf (slider);
    slider.mouseDown (mouseAt (slider, at, at, false));
    slider.mouseDrag (mouseAt (slider, at.translated (40.0f, 0.0f), at, true));
    slider.mouseUp (mouseAt (slider, at.translated (40.0f, 0.0f), at, true));
}

enum class Touch { drag, wheel, doubleClick, altClick, typed };

struct TouchCase
{
    const char* label;
    Touch touch;
    int row;
};

void PrintTo (const TouchCase& c, std::ostream* os) { *os << c.label; }

// Each Touch kind appears on one or more rows.
const TouchCase touchCases[] {
    { "drag AMOUNT", Touch::drag, character::AMOUNT },
    { "drag TAME", Touch::drag, character::TAME },
    { "wheel BODY", Touch::wheel, character::BODY },
    { "wheel CASC", Touch::wheel, character::CASC },
    { "double-click TAME", Touch::doubleClick, character::TAME },
    { "alt-click AMOUNT", Touch::altClick, character::AMOUNT },
    { "typed AMOUNT", Touch::typed, character::AMOUNT },
    { "typed BODY", Touch::typed, character::BODY },
};

class DialInPanelCapture : public DialInPanelFixture, public ::testing::WithParamInterface<TouchCase>
{
protected:
    // Touches the row as the user would; returns the value the row should end with.
    float touch (const TouchCase& c)
    {
        auto& row = panel->rows[(size_t) c.row];
        auto& slider = row.slider;
        const auto& spec = character::PARAM_SPECS[c.row];
        auto* parameter = tree.getParameter (rowId (c.row));
        // Double-click and alt-click are expected to restore the parameter's default, taken from
        // its normalised default and converted to the plain range.
        const float defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());

        switch (c.touch)
        {
            case Touch::drag:
                dragRow (slider);
                // For a drag or a wheel move, the expected value is wherever the slider ended up.
                return (float) slider.getValue();
            case Touch::wheel:
                slider.mouseWheelMove (wheelEvent (slider), { 0.0f, 0.25f, false, false, false });
                return (float) slider.getValue();
            case Touch::doubleClick:
                slider.mouseDoubleClick (mouseAt (slider, centreOf (slider), centreOf (slider), false));
                return defaultValue;
            case Touch::altClick:
            {
                const auto at = centreOf (slider);
                // A left-button press with alt held and a click count of 1; it is expected to
                // reset the row to its default just as a double-click does.
                const juce::MouseEvent altDown (juce::Desktop::getInstance().getMainMouseSource(), at,
                                                juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier),
                                                0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, juce::Time::getCurrentTime(),
                                                at, juce::Time::getCurrentTime(), 1, false);
                slider.mouseDown (altDown);
                slider.mouseUp (altDown);
                return defaultValue;
            }
            case Touch::typed:
            {
                // The typed value lies 30% of the way across the spec's range; for example, with
                // min 0 and max 10 it is 3.0.
                const float typed = spec.min + 0.3f * (spec.max - spec.min);
                const auto at = row.valueLabel.getBounds().getCentre().toFloat();
                // A mouse-up on the panel at the value label's centre must open the entry field.
                // The text is then typed with three decimals and committed with Return, and the
                // messages are pumped so the commit runs.
                panel->mouseUp (mouseAt (*panel, at, at, false));
                EXPECT_NE (panel->entry.field(), nullptr);
                if (auto* field = panel->entry.field())
                {
                    field->setText (juce::String (typed, 3), false);
                    field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                }
                pumpMessages();
                return typed;
            }
        }
        // Reached only for a Touch value outside the listed enumerators.
        return 0.0f;
    }
};

TEST_P (DialInPanelCapture, TheUsersFirstTouchCapturesTheEffectiveValuesInOneUndoStep)
{
    const auto& c = GetParam();
    setUpStrip();
    open();
    // Read after the panel opens but before the touch: these are the values every untouched row
    // must hold once the capture has happened.
    const auto effective = processor.effectiveCharacter (0);
    const auto storedBefore = storedRows();
    const auto macrosBefore = macros();
    // Counts the begin, end and write calls on the touched row's parameter only.
    GestureLog touched (*tree.getParameter (rowId (c.row)));

    const float expectedTouched = touch (c);

    // After the touch, CUSTOM is on, every macro is zero, the touched row holds the touched value,
    // and each other row holds its earlier effective value.
    EXPECT_TRUE (custom());
    for (auto m : macros())
        EXPECT_EQ (m, 0.0f);
    for (int j = 0; j < NUM_PARAMS; ++j)
        EXPECT_NEAR (plain (tree, rowId (j)), j == c.row ? expectedTouched : effective[(size_t) j], 1e-4f) << rowId (j);

    // The touched row's own gesture is the only one it sees: the host never gets begin, begin, end, end.
    EXPECT_EQ (touched.begins, 1);
    EXPECT_EQ (touched.ends, 1);
    // Every write to the touched parameter happened inside its single gesture.
    EXPECT_EQ (touched.writes, touched.writesInsideGesture);
    EXPECT_EQ (undo.getNumOpenGestures(), 0);
    EXPECT_TRUE (panel->revertButton->isVisible());

    // One undo restores CUSTOM, the macros and the stored rows together, and the second undo
    // failing proves the capture was a single step.
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (custom());
    EXPECT_EQ (macros(), macrosBefore);
    for (int j = 0; j < NUM_PARAMS; ++j)
        EXPECT_NEAR (plain (tree, rowId (j)), storedBefore[(size_t) j], 1e-5f) << rowId (j);
    EXPECT_FALSE (undo.undo());
}

INSTANTIATE_TEST_SUITE_P (Touches, DialInPanelCapture, ::testing::ValuesIn (touchCases));

// Once the strip is already CUSTOM there is nothing to capture: a drag changes BITE alone and
// leaves the macros as they were.
TEST_F (DialInPanelFixture, DialInPanelTouchWhileCustomWritesOnlyThatRow)
{
    setUpStrip();
    setPlain (tree, "lofx57_custom", 1.0f);
    open();
    const auto storedBefore = storedRows();
    const auto macrosBefore = macros();

    dragRow (panel->rows[character::BITE].slider);

    EXPECT_EQ (macros(), macrosBefore);
    for (int j = 0; j < NUM_PARAMS; ++j)
    {
        if (j != character::BITE)
        {
            EXPECT_EQ (plain (tree, rowId (j)), storedBefore[(size_t) j]) << rowId (j);
        }
    }
    EXPECT_NE (plain (tree, rowId (character::BITE)), storedBefore[character::BITE]);
}

struct OutsideChange
{
    const char* label;
    std::function<void (DialInPanelFixture&)> apply;
    bool leavesAnUndoStepToConsume; // the change itself is an undo of an earlier step
};

void PrintTo (const OutsideChange& c, std::ostream* os) { *os << c.label; }

const OutsideChange outsideChanges[] {
    { "automation of a row", [] (DialInPanelFixture& f) { setPlain (f.tree, "lofx57_prm_tame", 0.4f); }, false },
    { "automation of a macro", [] (DialInPanelFixture& f) { setPlain (f.tree, "lofx57_mac_body", 0.5f); }, false },
    { "factory preset", [] (DialInPanelFixture& f)
      { f.processor.loadFactoryPreset (f.processor.getFactoryPresetNames().indexOf ("Dist 2")); }, false },
    { "host state restore", [] (DialInPanelFixture& f)
      {
          // A second processor with different row and macro values supplies a state blob, which is
          // restored into the fixture's processor as a host would restore it.
          TundrelProcessor other;
          setPlain (other.apvts, "lofx57_prm_amount", 1.25f);
          setPlain (other.apvts, "lofx57_prm_body", 3.5f);
          setPlain (other.apvts, "lofx57_mac_shape", -0.4f);
          juce::MemoryBlock state;
          other.getStateInformation (state);
          f.processor.setStateInformation (state.getData(), (int) state.getSize());
      }, false },
    { "undo of a row edit made elsewhere", [] (DialInPanelFixture& f)
      {
          // The bite row is written as a gesture and then undone, so the change the panel sees
          // arrives through an undo.
          auto* bite = f.tree.getParameter ("lofx57_prm_bite");
          tdx::writeAsGesture (*bite, bite->convertTo0to1 (2.0f));
          ASSERT_TRUE (f.undo.undo());
      }, true },
};

class DialInPanelOutsideChange : public DialInPanelFixture, public ::testing::WithParamInterface<OutsideChange> {};

TEST_P (DialInPanelOutsideChange, NeverCapturesAndRecordsNothing)
{
    setUpStrip();
    open();

    // The messages are pumped so that listeners on the tree run before the panel refreshes, with
    // the mouse away from every control.
    GetParam().apply (*this);
    pumpMessages();
    panel->refreshWithMouseAt ({ -1, -1 });

    EXPECT_FALSE (custom());
    EXPECT_FALSE (panel->revertButton->isVisible());
    // Nothing the panel did may be left on the undo stack after an outside change.
    EXPECT_FALSE (undo.undo()) << "nothing the user did";
    expectRowsShow (processor.effectiveCharacter (0));
}

INSTANTIATE_TEST_SUITE_P (Changes, DialInPanelOutsideChange, ::testing::ValuesIn (outsideChanges));

TEST_F (DialInPanelFixture, DialInPanelRevertLeavesMacrosAndValuesAndRowsFollowEitherState)
{
    setUpStrip();
    open();
    dragRow (panel->rows[character::TAME].slider);
    ASSERT_TRUE (custom());
    const auto captured = storedRows();
    const auto macrosAfterCapture = macros();

    // A click on REVERT does not clear CUSTOM at once; the change happens only when the message
    // loop runs.
    panel->revertButton->triggerClick();
    EXPECT_TRUE (custom()) << "deferred until the click is done";
    pumpMessages();

    EXPECT_FALSE (custom());
    EXPECT_FALSE (panel->revertButton->isVisible());
    // REVERT only clears CUSTOM: the captured stored values and the zeroed macros stay, and the
    // rows go back to following the voicing plus the macros.
    EXPECT_EQ (storedRows(), captured);
    EXPECT_EQ (macros(), macrosAfterCapture);
    expectRowsShow (processor.effectiveCharacter (0)); // the voicing's values plus the macros

    // Undoing REVERT makes the strip CUSTOM again: the rows show its own values, not the voicing's.
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (custom());
    // The panel is refreshed before its rows are read.
    panel->refreshWithMouseAt ({ -1, -1 });
    expectRowsShow (captured);
    EXPECT_TRUE (panel->revertButton->isVisible());
}

TEST_F (DialInPanelFixture, DialInPanelRefreshMirrorsEffectiveValuesWithoutTouchingStoredOnes)
{
    // Without setUpStrip the strip sits in its voicing, so moving the drive macro changes only
    // effective values. The rows must show them, while the stored rows stay put and no undo step
    // is added.
    open();
    const auto stored = storedRows();
    setPlain (tree, "lofx57_mac_drive", 0.3f);
    panel->refreshWithMouseAt ({ -1, -1 });

    const auto effective = processor.effectiveCharacter (0);
    EXPECT_FLOAT_EQ (effective[character::AMOUNT], 2.34375f + 0.3f * 5.0f * 0.5f);
    expectRowsShow (effective);
    EXPECT_EQ (storedRows(), stored);
    EXPECT_FALSE (undo.undo());
}

TEST_F (DialInPanelFixture, DialInPanelCloseIsDeferredAndMayDeleteThePanel)
{
    open();
    int closes = 0;
    // The callback deletes the panel that calls it; the deferred close must survive that.
    panel->onClose = [this, &closes] { ++closes; panel.reset(); };

    panel->closeButton->triggerClick();
    pumpMessages();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (panel, nullptr);

    // A panel deleted before the deferred close runs is not called back.
    open();
    panel->onClose = [&closes] { ++closes; };
    // onClick is called directly, and the panel is then deleted before the message loop runs, so
    // the count must stay at 1.
    panel->closeButton->onClick();
    panel.reset();
    pumpMessages();
    EXPECT_EQ (closes, 1);
}

TEST_F (DialInPanelFixture, DialInPanelDestroyedMidDragLeavesNoGestureOpen)
{
    setUpStrip();
    // The loop runs twice, once for a row slider and once for macro knob 2. Each time the panel is
    // destroyed with its gesture still open, and destruction must close that gesture as an
    // undoable step.
    for (auto* which : { "row", "knob" })
    {
        open();
        // Both branches are cast to Slider& so that the conditional has a single type.
        auto& slider = juce::String (which) == "row" ? static_cast<juce::Slider&> (panel->rows[character::LOW].slider)
                                                     : static_cast<juce::Slider&> (panel->knobs[2]->slider);
        const auto at = centreOf (slider);
        slider.mouseDown (mouseAt (slider, at, at, false));
        slider.mouseDrag (mouseAt (slider, at.translated (30.0f, -30.0f), at, true));
        // ASSERT is used because the undo below only makes sense if the drag opened a gesture.
        ASSERT_EQ (undo.getNumOpenGestures(), 1) << which;

        panel.reset();
        EXPECT_EQ (undo.getNumOpenGestures(), 0) << which;
        ASSERT_TRUE (undo.undo()) << which;
    }

    // Both steps undone: the strip is back where it started.
    EXPECT_FALSE (custom());
    // Undoing the row capture brought back drive 0.3 from setUpStrip, and undoing the knob drag
    // put body back to its starting 0.
    EXPECT_FLOAT_EQ (plain (tree, "lofx57_mac_body"), 0.0f);
    EXPECT_FLOAT_EQ (plain (tree, "lofx57_mac_drive"), 0.3f);
}

TEST_F (DialInPanelFixture, DialInPanelPagesAndLayout)
{
    // On the voicing page the rows are hidden and the knobs are laid out tall (86 px) rather than
    // in row layout.
    open (false);
    for (const auto& row : panel->rows)
        EXPECT_FALSE (row.slider.isVisible() || row.nameLabel.isVisible() || row.valueLabel.isVisible());
    EXPECT_EQ (panel->knobs[0]->getBounds(), juce::Rectangle<int> (24, 32, 228, 86));
    EXPECT_FALSE (panel->knobs[0]->rowLayout);

    // On the voicing page a click where a value text would be opens nothing.
    panel->setSize (panelWidth, expertHeight);
    const auto hidden = juce::Point<float> (460.0f, 82.0f);
    panel->mouseUp (mouseAt (*panel, hidden, hidden, false));
    EXPECT_EQ (panel->entry.field(), nullptr);

    panel->expertPage = true;
    panel->showPage();
    // Worked spacing: REVERT ends at 948 and CLOSE starts at 956, and CLOSE ends at 1008, which is
    // 14 px inside the right edge just as the title starts at 14. The badge runs from 816 to 880,
    // right where the title ends. Rows step down by 40 px (74, 114, 154), and LOW starts the
    // second column at x 521.
    const std::pair<const juce::Component*, juce::Rectangle<int>> bounds[] {
        { panel->closeButton.get(), { 956, 8, 52, 20 } },
        { panel->revertButton.get(), { 888, 8, 60, 20 } },
        { panel->knobs[0].get(), { 22, 32, 232, 36 } },
        { panel->knobs[3].get(), { 766, 32, 232, 36 } },
        { &panel->rows[character::AMOUNT].nameLabel, { 14, 74, 78, 16 } },
        { &panel->rows[character::AMOUNT].slider, { 92, 74, 319, 16 } },
        { &panel->rows[character::AMOUNT].valueLabel, { 417, 74, 84, 16 } },
        { &panel->rows[character::LOW].nameLabel, { 521, 114, 78, 16 } },
        { &panel->rows[character::BODY].valueLabel, { 924, 154, 84, 16 } },
    };
    for (const auto& [component, expected] : bounds)
        EXPECT_EQ (component->getBounds(), expected) << component->getName();
    EXPECT_EQ (panel->badgeArea, juce::Rectangle<int> (816, 8, 64, 20));
    EXPECT_EQ (panel->titleArea, juce::Rectangle<int> (14, 8, 802, 20));
    EXPECT_TRUE (panel->knobs[0]->rowLayout);
    for (const auto& row : panel->rows)
        EXPECT_TRUE (row.slider.isVisible() && row.nameLabel.isVisible() && row.valueLabel.isVisible());
}

// Expected state for one highlight scenario. The rows in accentRows use the accent colour, boneRow
// uses bone and every other row uses mute2, with the knobs following the same rule. rowTexts and
// accentKnobText give the expected value-label texts.
struct HighlightCase
{
    const char* label;
    bool expert;
    bool help;
    int macroHighlight;
    int mouseKnob = -1, mouseRow = -1;
    std::vector<int> accentRows = {};
    int boneRow = -1;
    std::vector<std::pair<int, const char*>> rowTexts = {};
    int accentKnob = -1, boneKnob = -1;
    const char* accentKnobText = nullptr;
};

void PrintTo (const HighlightCase& c, std::ostream* os) { *os << c.label; }

using namespace character;

// In "a highlight wins over hovering", macroHighlight 3 takes precedence over the mouse on knob 1,
// so SHAPE's rows light up. An index of 7 is past the four macros, so every label stays mute2.
const HighlightCase highlightCases[] {
    { "help, hovering knob BITE", true, true, -1, 1, -1, { BITE, PRESENCE, TAME }, -1,
      { { BITE, "BITE 1.0" }, { PRESENCE, "BITE 0.6" }, { TAME, "BITE -0.4" } }, -1, 1 },
    { "no help, hovering knob BITE", true, false, -1, 1, -1, { BITE, PRESENCE, TAME }, -1,
      { { BITE, "0.00" }, { TAME, "0.00" } }, -1, 1 },
    { "help, hovering row BODY", true, true, -1, -1, BODY, {}, BODY, { { BODY, "BODY 1.0" } }, 2, -1, "1.0" },
    { "help, hovering row TIGHTNESS (no macro)", true, true, -1, -1, TIGHTNESS, {}, TIGHTNESS, { { TIGHTNESS, "1.00" } } },
    { "DRIVE highlighted on the voicing page", false, true, 0, 1, -1, { AMOUNT, CASC }, -1, {}, -1, 0 },
    { "a highlight wins over hovering", true, true, 3, 1, -1, { ASYM, HARD }, -1,
      { { ASYM, "SHAPE 1.0" }, { HARD, "SHAPE 0.8" } }, -1, 3 },
    { "a highlight out of range lights nothing", true, true, 7, -1, -1 },
};

class DialInPanelHighlight : public DialInPanelFixture, public ::testing::WithParamInterface<HighlightCase> {};

TEST_P (DialInPanelHighlight, LightsTheRowsAndKnobsAMacroMoves)
{
    const auto& c = GetParam();
    open (true);
    panel->expertPage = c.expert;
    panel->showPage();
    panel->helpHover = c.help;
    panel->macroHighlight = c.macroHighlight;

    // The mouse goes where the expert page puts the knob or row.
    juce::Point<int> mouse { -1, -1 };
    if (c.mouseKnob >= 0)
        mouse = panel->knobs[(size_t) c.mouseKnob]->getBounds().getCentre();
    if (c.mouseRow >= 0)
        mouse = panel->rows[(size_t) c.mouseRow].nameLabel.getBounds().getCentre();
    panel->refreshWithMouseAt (mouse);

    for (int j = 0; j < NUM_PARAMS; ++j)
    {
        const bool accent = std::find (c.accentRows.begin(), c.accentRows.end(), j) != c.accentRows.end();
        // The accent colour wins over bone, and bone wins over mute2.
        const juce::Colour expected = accent ? qcw::accent : j == c.boneRow ? qcw::bone : qcw::mute2;
        EXPECT_EQ (panel->rows[(size_t) j].nameLabel.findColour (juce::Label::textColourId), expected) << PARAM_SPECS[j].id;
    }
    for (const auto& [row, text] : c.rowTexts)
        EXPECT_EQ (panel->rows[(size_t) row].valueLabel.getText(), qcw::utf8 (text)) << PARAM_SPECS[row].id;

    for (int k = 0; k < NUM_MACROS; ++k)
    {
        const juce::Colour expected = k == c.accentKnob ? qcw::accent : k == c.boneKnob ? qcw::bone : qcw::mute2;
        EXPECT_EQ (panel->knobs[(size_t) k]->nameLabel.findColour (juce::Label::textColourId), expected) << MACROS[k].label;
    }
    // The knob's value text is checked only when a case supplies it.
    if (c.accentKnobText != nullptr)
    {
        EXPECT_EQ (panel->knobs[(size_t) c.accentKnob]->valueLabel.getText(), c.accentKnobText);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, DialInPanelHighlight, ::testing::ValuesIn (highlightCases));

// macroWeight gives a macro's weight on a row; BITE on TAME is -0.4, matching the "BITE -0.4" text
// in the highlight cases. A macro index outside 0 to 3 weighs nothing.
TEST (DialInPanelWeights, FirstEntryOfTheMacrosListAndNoneOutsideIt)
{
    EXPECT_FLOAT_EQ (tdx::DialInPanel::macroWeight (1, TAME), -0.4f);
    EXPECT_FLOAT_EQ (tdx::DialInPanel::macroWeight (0, CASC), 0.3f);
    EXPECT_FLOAT_EQ (tdx::DialInPanel::macroWeight (0, TIGHTNESS), 0.0f);
    EXPECT_FLOAT_EQ (tdx::DialInPanel::macroWeight (-1, AMOUNT), 0.0f);
    EXPECT_FLOAT_EQ (tdx::DialInPanel::macroWeight (4, AMOUNT), 0.0f);
}

TEST_F (DialInPanelFixture, DialInPanelUserStripAndMissingParameters)
{
    // A user strip captures through its own parameters.
    auto user = std::make_unique<tdx::DialInPanel> (processor, "usr2", "Fat Bass\nOne", panLnf,
                                                    [this] { return processor.effectiveUserCharacter (1); });
    parent.addAndMakeVisible (*user);
    user->setBounds (0, 0, panelWidth, expertHeight);
    user->expertPage = true;
    user->showPage();
    // The title replaces the name's line break with a space and appends " // TWEAK".
    EXPECT_EQ (user->title, "Fat Bass One // TWEAK");
    setPlain (tree, "usr2_mac_shape", 0.5f);
    const auto effective = processor.effectiveUserCharacter (1);
    // With shape at 0.5, the drag captures the effective ASYM into the stored row and zeroes the
    // shape macro. The panel is then destroyed before the undo, which must still restore shape to
    // 0.5.
    dragRow (user->rows[AMOUNT].slider);
    EXPECT_GT (plain (tree, "usr2_custom"), 0.5f);
    EXPECT_NEAR (plain (tree, "usr2_prm_asym"), effective[ASYM], 1e-5f);
    EXPECT_FLOAT_EQ (plain (tree, "usr2_mac_shape"), 0.0f);
    user.reset();
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (plain (tree, "usr2_mac_shape"), 0.5f);

    // A prefix without parameters builds, refreshes and takes clicks without writing anything.
    tdx::DialInPanel missing (processor, "nosuch", "NONE", panLnf, [] { return EditorSurface::CharacterValues {}; });
    parent.addAndMakeVisible (missing);
    missing.setBounds (0, 0, panelWidth, expertHeight);
    missing.expertPage = true;
    missing.showPage();
    missing.refreshWithMouseAt ({ 100, 100 });
    dragRow (missing.rows[AMOUNT].slider);
    const auto at = missing.rows[AMOUNT].valueLabel.getBounds().getCentre().toFloat();
    missing.mouseUp (mouseAt (missing, at, at, false));
    EXPECT_EQ (missing.entry.field(), nullptr);
    EXPECT_FALSE (missing.rows[AMOUNT].slider.isDoubleClickReturnEnabled());
    EXPECT_FALSE (undo.undo());
}
} // namespace
