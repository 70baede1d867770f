/*
 * Checks the knob and EQ-dial widgets: the static helpers for parsing typed values, frequency
 * text, gain colour and field placement are called directly, while the fixture tests bind
 * tdx::Knob and tdx::EqDial to parameters of a live processor. A GestureLog watches each parameter
 * for begin, write and end calls. A typed value flows from the knob's value field through
 * ValueEntry::parse, then through the optional toParam converter, into one begin/write/end
 * gesture. The field only opens when the owner has a parent and a bound parameter. The field
 * closes on Return, Escape or a second open, and it is deleted after pending messages run, so
 * tests pump messages before checking field().
 */
#include <gtest/gtest.h>

#include "editor/Dials.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

namespace
{
using namespace uitest;

// Presses the slider at its centre and drags it upwards, as a user would.
void startDrag (juce::Slider& slider)
{
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseAt (slider, centre, centre, false));
    // The final true marks the event as part of a drag, the same flag the read-out test treats as
    // "not a click"; this 20 px upward move is what opens the gesture that the drag tests log.
    slider.mouseDrag (mouseAt (slider, centre.translated (0.0f, -20.0f), centre, true));
}

// Converts the parameter's normalised 0..1 value back to plain units, so tests can compare in dB,
// percent or Hz; the id must name an existing parameter.
float valueOf (TundrelProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

struct DialFixture : ::testing::Test
{
    TundrelProcessor processor;
    tdx::KnobLnf knobLnf;
    juce::Component parent;
    // Declared last so it is destroyed first, while the parent it sits in and the look-and-feel it
    // draws with still exist.
    std::unique_ptr<tdx::Knob> inputKnob;

    // INPUT in a parent, where its value field can open.
    tdx::Knob& placeInput()
    {
        // The 1 sets the decimals in the value text: in_gain at -3 reads "-3.0", while the GLUE
        // knob built with 2 shows "0.00".
        inputKnob = std::make_unique<tdx::Knob> (processor, "in_gain", "INPUT", 1, knobLnf);
        parent.addAndMakeVisible (*inputKnob);
        inputKnob->setBounds (0, 0, 84, 110);
        return *inputKnob;
    }
};

// Opens the value field as a click on the knob's value does.
void openEntry (tdx::Knob& knob)
{
    // Passes the label's bounds, the parameter, the text now shown and the knob's converter, which
    // is the same data a click on the read-out hands over.
    knob.entry.open (knob, knob.valueLabel.getBounds(), knob.parameter, knob.valueLabel.getText(), knob.toParam);
}

void typeAndPress (tdx::ValueEntry& entry, const juce::String& text, const juce::KeyPress& key)
{
    // An ASSERT failing here only returns from this helper; the calling test carries on and fails
    // at its next expectation.
    ASSERT_NE (entry.field(), nullptr);
    entry.field()->setText (text, false);
    entry.field()->keyPressed (key);
    // Commit and close are finished by queued messages, so the field is only gone and the value
    // only written after this pump.
    pumpMessages();
}
} // namespace

TEST (UiDials, TypedTextsAndTheValuesTheyStandFor)
{
    // Worked cases: a comma acts as the decimal point; a k suffix multiplies by 1000 ("1.2khz"
    // gives 1200); other unit words are ignored, so "250ms" stays 250 and "12m" stays 12; parsing
    // stops at a second dot ("1.2.3" gives 1.2); a bare "-" counts as 0.
    const std::pair<const char*, double> cases[] {
        { "1,5", 1.5 }, { "2 k", 2000.0 }, { "2k", 2000.0 }, { "1.2khz", 1200.0 }, { "1.2KHz", 1200.0 },
        { "-3db", -3.0 }, { "+6", 6.0 }, { "1.2.3", 1.2 }, { "-", 0.0 }, { "  40 % ", 40.0 },
        { "0.5s", 0.5 }, { "250ms", 250.0 }, { "800 Hz", 800.0 }, { "12m", 12.0 },
    };

    for (const auto& [typed, value] : cases)
    {
        const auto parsed = tdx::ValueEntry::parse (typed);
        ASSERT_TRUE (parsed.has_value()) << typed;
        EXPECT_DOUBLE_EQ (*parsed, value) << typed;
    }

    // Text with no digits, or with a unit before any digit as in "hz2", yields no value.
    for (const char* nothing : { "", "   ", "db", "k", "hz2" })
        EXPECT_FALSE (tdx::ValueEntry::parse (nothing).has_value()) << nothing;
}

TEST (UiDials, FrequencyTextRule)
{
    // Below 999.5 Hz the text is whole hertz (999.4 gives "999"); from there it switches to
    // kilohertz with one decimal (2500 gives "2.5k"), and 20000 drops the decimal to give "20k".
    const std::pair<double, const char*> cases[] {
        { 20.0, "20" }, { 800.0, "800" }, { 999.4, "999" }, { 999.5, "1.0k" }, { 1000.0, "1.0k" },
        { 2500.0, "2.5k" }, { 9999.4, "10.0k" }, { 9999.5, "9.9995k" }, { 12500.0, "12.5k" }, { 20000.0, "20k" },
    };

    for (const auto& [hz, text] : cases)
        EXPECT_EQ (tdx::EqDial::frequencyText (hz), text) << hz;
}

TEST (UiDials, GainColourRisesFromBoneThroughAmberToOxblood)
{
    // Up to just under 0.05 dB the colour is bone; from 0.05 dB the colour blends from amber
    // toward oxbloodHi by gain/6, so 3 dB is the midpoint, and it is capped at oxbloodHi from 6 dB
    // up.
    EXPECT_EQ (tdx::Knob::gainColour (-12.0), juce::Colour (qcw::bone));
    EXPECT_EQ (tdx::Knob::gainColour (0.04), juce::Colour (qcw::bone));
    EXPECT_EQ (tdx::Knob::gainColour (0.05), qcw::amber.interpolatedWith (qcw::oxbloodHi, 0.05f / 6.0f));
    EXPECT_EQ (tdx::Knob::gainColour (3.0), qcw::amber.interpolatedWith (qcw::oxbloodHi, 0.5f));
    EXPECT_EQ (tdx::Knob::gainColour (6.0), juce::Colour (qcw::oxbloodHi));
    EXPECT_EQ (tdx::Knob::gainColour (9.0), juce::Colour (qcw::oxbloodHi));
}

TEST (UiDials, FieldPlacement)
{
    // Worked example for the first case: the read-out's centre is (110, 55), and a 52 x 18 field
    // centred there starts at (110-26, 55-9) = (84, 46). At the edge, the centre (300, 200) is
    // pulled in to x = 300-52 = 248 and y = 200-18 = 182.
    const juce::Rectangle<int> parent (0, 0, 300, 200);

    // A small read-out gets a 52 x 18 field centred on it.
    EXPECT_EQ (tdx::ValueEntry::placeField ({ 100, 50, 20, 10 }, parent), juce::Rectangle<int> (84, 46, 52, 18));
    // A wide one keeps its size.
    EXPECT_EQ (tdx::ValueEntry::placeField ({ 100, 50, 84, 20 }, parent), juce::Rectangle<int> (100, 50, 84, 20));
    // At the right and bottom edges it is moved inside, not shrunk.
    EXPECT_EQ (tdx::ValueEntry::placeField ({ 290, 195, 20, 10 }, parent), juce::Rectangle<int> (248, 182, 52, 18));
    // At the left and top edges too.
    EXPECT_EQ (tdx::ValueEntry::placeField ({ -5, -3, 20, 10 }, parent), juce::Rectangle<int> (0, 0, 52, 18));
    // Only a parent smaller than the field shrinks it.
    EXPECT_EQ (tdx::ValueEntry::placeField ({ 0, 0, 20, 10 }, { 0, 0, 40, 12 }), juce::Rectangle<int> (0, 0, 40, 12));
}

TEST_F (DialFixture, KnobStackedAndRowLayouts)
{
    tdx::Knob knob (processor, "in_gain", "INPUT", 1, knobLnf);
    knob.setBounds (0, 0, 84, 110);
    EXPECT_EQ (knob.nameLabel.getBounds(), juce::Rectangle<int> (0, 0, 84, 14));
    EXPECT_EQ (knob.valueLabel.getBounds(), juce::Rectangle<int> (0, 90, 84, 20));
    // The name takes the top 14 px and the value the bottom 20 px, leaving 76 px between them; the
    // 58 px square slider is centred in that space: x = (84-58)/2 = 13, y = 14 + (76-58)/2 = 23.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (13, 23, 58, 58));

    knob.rowLayout = true;
    knob.setBounds (0, 0, 200, 40);
    knob.resized();
    // In a row the name and value take 52 px at each end, and a 40 px square slider is centred:
    // (200-40)/2 = 80.
    EXPECT_EQ (knob.nameLabel.getBounds(), juce::Rectangle<int> (0, 0, 52, 40));
    EXPECT_EQ (knob.valueLabel.getBounds(), juce::Rectangle<int> (148, 0, 52, 40));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (80, 0, 40, 40));
}

TEST_F (DialFixture, KnobTextUsesDecimalsOrFormatterAndColoursGain)
{
    tdx::Knob knob (processor, "in_gain", "INPUT", 1, knobLnf);
    // A synchronous notification updates the label and writes the bound parameter before the
    // checks run.
    knob.slider.setValue (-3.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueLabel.getText(), "-3.0");

    knob.formatter = [] (double v) { return juce::String (v, 1) + " dB"; };
    // With colourGain set, the label's text colour comes from gainColour, so 9 dB gives oxbloodHi;
    // the formatter replaces the plain decimal text.
    knob.colourGain = true;
    knob.slider.setValue (9.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueLabel.getText(), "9.0 dB");
    EXPECT_EQ (knob.valueLabel.findColour (juce::Label::textColourId), juce::Colour (qcw::oxbloodHi));
    // The slider is attached to in_gain, so moving it writes the parameter too.
    EXPECT_FLOAT_EQ (valueOf (processor, "in_gain"), 9.0f);
}

TEST_F (DialFixture, DialShowsItsCaptionAtRestAndItsValueWhenAskedTo)
{
    // The bool is false for a frequency dial and true for the gain dial below; 800 is the value a
    // double-click returns to.
    tdx::EqDial dial (processor, "sub_eq_freq", "FREQ", false, 800.0f, knobLnf);
    dial.setBounds (0, 0, 40, 54);
    EXPECT_EQ (dial.textLabel.getText(), "FREQ");
    EXPECT_FALSE (dial.textLabel.getFont().isBold());
    EXPECT_EQ (dial.textLabel.getBounds(), juce::Rectangle<int> (0, 40, 40, 14));
    // The 40 px square slider sits on top and the caption takes the remaining 14 px of the 54 px
    // height.
    EXPECT_EQ (dial.slider.getBounds(), juce::Rectangle<int> (0, 0, 40, 40));

    // With alwaysShowValue set, the label shows the frequency text in bold bone instead of the
    // caption.
    dial.alwaysShowValue = true;
    dial.slider.setValue (2500.0, juce::sendNotificationSync);
    EXPECT_EQ (dial.textLabel.getText(), "2.5k");
    EXPECT_TRUE (dial.textLabel.getFont().isBold());
    EXPECT_EQ (dial.textLabel.findColour (juce::Label::textColourId), juce::Colour (qcw::bone));

    tdx::EqDial gain (processor, "sub_eq_gain", "GAIN", true, 0.0f, knobLnf);
    gain.slider.setValue (-4.5, juce::sendNotificationSync);
    // A gain dial shows one decimal rather than frequency text.
    EXPECT_EQ (gain.valueText(), "-4.5");
}

TEST_F (DialFixture, ResetValuesAreTheDefaultForKnobsAndTheGivenValueForDials)
{
    tdx::Knob knob (processor, "glue", "GLUE", 2, knobLnf);
    // A Knob resets to its parameter's default, which is 0 for glue.
    EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), 0.0);

    tdx::EqDial dial (processor, "sub_eq_freq", "FREQ", false, 1234.0f, knobLnf);
    EXPECT_DOUBLE_EQ (dial.slider.getDoubleClickReturnValue(), 1234.0);

    // With an unknown id no parameter is bound, and double-click return stays off.
    tdx::Knob missing (processor, "no_such_param", "NONE", 1, knobLnf);
    EXPECT_EQ (missing.parameter, nullptr);
    EXPECT_FALSE (missing.slider.isDoubleClickReturnEnabled());
}

TEST_F (DialFixture, TypedValueIsWrittenAsOneCompleteGestureThroughTheConverter)
{
    tdx::Knob glue (processor, "glue", "GLUE", 2, knobLnf);
    // The field works in percent while glue is stored as a fraction, so typing 40 writes 0.4.
    glue.toParam = [] (double percent) { return percent / 100.0; };
    parent.setSize (400, 300);
    parent.addAndMakeVisible (glue);
    glue.setBounds (100, 100, 84, 110);
    GestureLog log (*glue.parameter);

    openEntry (glue);
    ASSERT_NE (glue.entry.field(), nullptr);
    // The field is added to the knob's parent rather than to the knob, so it can extend past the
    // knob's bounds.
    EXPECT_EQ (glue.entry.field()->getParentComponent(), &parent);
    EXPECT_EQ (glue.entry.field()->getText(), "0.00");

    typeAndPress (glue.entry, "40", juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (glue.entry.field(), nullptr);
    EXPECT_NEAR (valueOf (processor, "glue"), 0.4f, 1e-6f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    // Every write must fall between the one begin and the one end, so the host sees a single
    // undoable change.
    EXPECT_EQ (log.writes, log.writesInsideGesture);
}

TEST_F (DialFixture, OutOfRangeValuesClampAndTextWithoutANumberWritesNothing)
{
    auto& input = placeInput();
    GestureLog log (*input.parameter);

    openEntry (input);
    typeAndPress (input.entry, "99", juce::KeyPress (juce::KeyPress::returnKey));
    // The typed 99 is clamped to the top of in_gain's range, 24.
    EXPECT_FLOAT_EQ (valueOf (processor, "in_gain"), 24.0f);

    openEntry (input);
    typeAndPress (input.entry, "db", juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (input.entry.field(), nullptr);
    EXPECT_FLOAT_EQ (valueOf (processor, "in_gain"), 24.0f);
    // The "db" entry closes the field without opening a second gesture, so the only begin comes
    // from the 99.
    EXPECT_EQ (log.begins, 1);
}

TEST_F (DialFixture, EscapeClosesWithoutWritingAndASecondOpenDropsTheFirstField)
{
    auto& input = placeInput();
    GestureLog log (*input.parameter);

    openEntry (input);
    typeAndPress (input.entry, "6", juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (input.entry.field(), nullptr);

    openEntry (input);
    juce::Component::SafePointer<juce::TextEditor> first (input.entry.field());
    first->setText ("5", false);
    // Opening again while a field is open replaces it: the old field is hidden at once, and its
    // typed "5" is never committed.
    openEntry (input);
    EXPECT_NE (input.entry.field(), first.getComponent());
    EXPECT_FALSE (first->isVisible());
    pumpMessages();
    EXPECT_EQ (first.getComponent(), nullptr) << "the old field is deleted once events are done";

    EXPECT_EQ (log.writes, 0);
    EXPECT_FLOAT_EQ (valueOf (processor, "in_gain"), 0.0f);
}

TEST_F (DialFixture, EntryDoesNothingWithoutAParameterOrAParent)
{
    tdx::Knob orphan (processor, "in_gain", "INPUT", 1, knobLnf);
    // The orphan knob has no parent to host the field, so open does nothing.
    orphan.entry.open (orphan, { 0, 0, 20, 10 }, orphan.parameter, "1", {});
    EXPECT_EQ (orphan.entry.field(), nullptr);

    tdx::Knob missing (processor, "no_such_param", "NONE", 1, knobLnf);
    parent.addAndMakeVisible (missing);
    // This knob has a parent but no parameter, so open does nothing here either.
    missing.entry.open (missing, { 0, 0, 20, 10 }, missing.parameter, "1", {});
    EXPECT_EQ (missing.entry.field(), nullptr);
}

TEST_F (DialFixture, OwnerDestroyedWithAnOpenFieldDeletesItAtOnce)
{
    juce::Component::SafePointer<juce::TextEditor> field;
    {
        tdx::EqDial dial (processor, "sub_eq_freq", "FREQ", false, 800.0f, knobLnf);
        parent.addAndMakeVisible (dial);
        dial.setBounds (0, 0, 40, 54);
        // The open is called directly because EqDial has no openEntry helper; the dial's current
        // valueText seeds the field.
        dial.entry.open (dial, dial.textLabel.getBounds(), dial.parameter, dial.valueText(), {});
        field = dial.entry.field();
        ASSERT_NE (field.getComponent(), nullptr);
    }
    EXPECT_EQ (field.getComponent(), nullptr);
    // A count of zero shows that both the dial and its field have left the parent.
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (DialFixture, ClickOnTheReadOutOpensTheFieldUnlessDisabled)
{
    tdx::EqDial dial (processor, "sub_eq_freq", "FREQ", false, 800.0f, knobLnf);
    parent.addAndMakeVisible (dial);
    dial.setBounds (0, 0, 40, 54);
    dial.slider.setValue (800.0, juce::sendNotificationSync);
    const auto onLabel = dial.textLabel.getBounds().getCentre().toFloat();

    dial.setEnabled (false);
    // While the dial is disabled, a plain click on the label does not open the field.
    dial.mouseUp (mouseAt (dial, onLabel, onLabel, false));
    EXPECT_EQ (dial.entry.field(), nullptr);

    dial.setEnabled (true);
    // Here the final true marks the release as the end of a drag.
    dial.mouseUp (mouseAt (dial, onLabel, onLabel, true));
    EXPECT_EQ (dial.entry.field(), nullptr) << "the end of a drag is no click";

    dial.mouseUp (mouseAt (dial, onLabel, onLabel, false));
    ASSERT_NE (dial.entry.field(), nullptr);
    // The field is seeded with the frequency text of the current value.
    EXPECT_EQ (dial.entry.field()->getText(), "800");
}

TEST_F (DialFixture, DragGestureEndsWhenAnAncestorIsHiddenMidDrag)
{
    juce::Component panel;
    tdx::Knob knob (processor, "in_gain", "INPUT", 1, knobLnf);
    parent.addAndMakeVisible (panel);
    panel.addAndMakeVisible (knob);
    panel.setBounds (0, 0, 200, 200);
    knob.setBounds (0, 0, 84, 110);
    GestureLog log (*knob.parameter);

    startDrag (knob.slider);
    ASSERT_EQ (log.open, 1);
    ASSERT_GT (log.writes, 0);

    // Hiding the panel, and not the knob itself, must still close the open gesture.
    panel.setVisible (false);
    EXPECT_EQ (log.open, 0);
    EXPECT_EQ (log.ends, 1);

    // The rest of that drag changes nothing and ends nothing twice.
    const auto writes = log.writes;
    const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();
    // This drag continues from the gesture that was cut off; the expectations show it neither
    // writes the parameter nor sends a second end.
    knob.slider.mouseDrag (mouseAt (knob.slider, centre.translated (0.0f, -60.0f), centre, true));
    knob.slider.mouseUp (mouseAt (knob.slider, centre.translated (0.0f, -60.0f), centre, true));
    EXPECT_EQ (log.writes, writes);
    EXPECT_EQ (log.ends, 1);

    // The next drag works as usual.
    panel.setVisible (true);
    // After the panel is shown again, a fresh press and drag starts a new gesture, bringing the
    // counts to two.
    startDrag (knob.slider);
    knob.slider.mouseUp (mouseAt (knob.slider, centre, centre, true));
    EXPECT_EQ (log.begins, 2);
    EXPECT_EQ (log.ends, 2);
}

TEST_F (DialFixture, DragGestureEndsWhenTheDialIsDestroyedMidDrag)
{
    // The log is built outside the inner scope, so it outlives the dial and records the end the
    // dial's destructor sends.
    auto* parameter = processor.apvts.getParameter ("sub_eq_freq");
    GestureLog log (*parameter);
    {
        tdx::EqDial dial (processor, "sub_eq_freq", "FREQ", false, 800.0f, knobLnf);
        parent.addAndMakeVisible (dial);
        dial.setBounds (0, 0, 40, 54);
        startDrag (dial.slider);
        ASSERT_EQ (log.open, 1);
    }
    // Leaving the scope destroys the dial mid-drag; the gesture must be closed by then.
    EXPECT_EQ (log.open, 0);
    EXPECT_EQ (log.ends, 1);
}
