/*
 * Checks tdx::Strip cards built against a real TundrelProcessor with the fixture's look-and-feels.
 * Table-driven cases set the view flags, call applyView and compare the visible children by name.
 * Other tests read the kind tables, follow the mute parameter into the power state, record the
 * host gestures of a click, and check key colours, meter segments and the layout across the widths
 * the main view uses. The last tests feed synthetic mouse events to cover reorder drags,
 * click-to-type entries and interrupted fader drags, checking parameters and the UndoEngine.
 */
#include "editor/StripCard.h"
#include "editor/UndoEngine.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace
{
using Kind = tdx::Strip::Kind;
// Channel indices follow the kind tables tested below, where 0 is the SUB channel and 6 and 7 are
// the rooms; user index 0 is the card prefixed usr1.
const Kind raw = tdx::Strip::rawKind();
const Kind sub = tdx::Strip::channelKind (0, true);
const Kind hi = tdx::Strip::channelKind (8, true);
const Kind room = tdx::Strip::channelKind (6, true);
const Kind user1 = tdx::Strip::userKind (0, true);

struct CardFixture : ::testing::Test
{
    TundrelProcessor processor;
    // The look-and-feels are fixture members, so they outlive every card a test makes and
    // destroys.
    tdx::FaderLnf faderLnf;
    tdx::KnobLnf knobLnf;
    tdx::PanLnf panLnf;

    std::unique_ptr<tdx::Strip> make (const Kind& k)
    {
        return std::make_unique<tdx::Strip> (processor, k, faderLnf, knobLnf, panLnf);
    }

    void setPlain (const juce::String& id, float value) { uitest::setPlain (processor.apvts, id, value); }
    float plain (const juce::String& id) { return uitest::plain (processor.apvts, id); }
};

//==============================================================================
struct ViewFlags
{
    // Cases set these flags positionally in this order, so { true, false, false, true } means
    // expert plus graphMode.
    bool expert = false, eqView = false, railed = false, graphMode = false, userDriveOn = false, userDriveEngaged = false;
};

struct VisibilityCase
{
    const char* label;
    const Kind* kind;
    ViewFlags flags;
    const char* visible; // names of the visible children, any order
};

void PrintTo (const VisibilityCase& c, std::ostream* os) { *os << c.label; }

// An empty visible list means no child shows, as in the RAW case with expert and graphMode both
// on.
const VisibilityCase visibilityCases[] = {
    { "RAW", &raw, {}, "fader M S A/B" },
    { "RAW expert", &raw, { true }, "fader M S A/B GATE THRESH" },
    { "RAW expert EQ-less", &raw, { true, false, false, true }, "" },
    { "SUB", &sub, {}, "fader S EQ SC power" },
    { "SUB expert", &sub, { true }, "fader S EQ SC phase power" },
    { "SUB EQ view", &sub, { false, true }, "S EQ SC power dials INTERACTIVE" },
    { "SUB rail", &sub, { true, false, true }, "power" },
    { "SUB map column", &sub, { false, false, false, true }, "power" },
    { "HI SOLID", &hi, {}, "fader pan S EQ OCT SC DRIVE TWEAK power" },
    { "HI SOLID EQ view expert", &hi, { true, true }, "S EQ OCT SC phase power dials INTERACTIVE" },
    { "ROOM", &room, {}, "fader pan S EQ power" },
    { "USER without drive", &user1, {}, "fader pan S EQ SC remove power" },
    { "USER with drive", &user1, { false, false, false, false, true, true }, "fader pan S EQ SC remove DRIVE TWEAK power" },
    { "USER with drive OFF, one remembered", &user1, { false, false, false, false, true, false }, "fader pan S EQ SC remove DRIVE power" },
    { "USER with drive in EQ view", &user1, { false, true, false, false, true, true }, "S EQ SC remove dials INTERACTIVE power" },
    { "USER rail", &user1, { false, false, true, false, true, true }, "power" },
};

std::set<juce::String> visibleChildren (tdx::Strip& card)
{
    // Each entry pairs a name with a child, or with null where the card has none: the pan knob
    // counts only when hasPan, and keys the kind lacks are null pointers.
    const std::pair<const char*, juce::Component*> parts[] = {
        { "fader", &card.fader }, { "pan", card.hasPan ? &card.panKnob : nullptr },
        { "power", card.powerButton.get() }, { "M", card.muteKey.get() }, { "S", card.soloKey.get() },
        { "phase", card.phaseKey.get() }, { "OCT", card.octKey.get() }, { "DRIVE", card.driveKey.get() },
        { "TWEAK", card.tweakKey.get() }, { "A/B", card.abKey.get() }, { "EQ", card.eqKey.get() },
        { "INTERACTIVE", card.interactiveKey.get() }, { "SC", card.scKey.get() }, { "GATE", card.gateKey.get() },
        { "THRESH", card.threshDial.get() }, { "remove", card.removeKey.get() }, { "dials", card.eqDials[0].get() },
    };

    std::set<juce::String> names;
    for (const auto& [name, child] : parts)
        if (child != nullptr && child->isVisible())
            names.insert (name);

    // Only the first EQ dial is named; this loop checks that the other three share its visibility.
    for (auto& dial : card.eqDials)
        if (dial != nullptr)
        {
            EXPECT_EQ (dial->isVisible(), names.count ("dials") == 1) << "the four dials show together";
        }
    return names;
}

class VisibleChildren : public CardFixture, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P (VisibleChildren, FollowKindAndViewFlags)
{
    const auto& c = GetParam();
    auto card = make (*c.kind);
    card->expert = c.flags.expert;
    card->eqView = c.flags.eqView;
    card->railed = c.flags.railed;
    card->graphMode = c.flags.graphMode;
    card->userDriveOn = c.flags.userDriveOn;
    card->userDriveEngaged = c.flags.userDriveEngaged;
    card->applyView();

    // Splitting on spaces and dropping empty strings lets "" stand for the empty set.
    auto expectedTokens = juce::StringArray::fromTokens (c.visible, " ", "");
    expectedTokens.removeEmptyStrings();
    const std::set<juce::String> expected (expectedTokens.begin(), expectedTokens.end());
    EXPECT_EQ (visibleChildren (*card), expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P (StripCard, VisibleChildren, ::testing::ValuesIn (visibilityCases));

TEST (StripKinds, FollowTheStripTables)
{
    // The group for each channel index from 0 to 9.
    const int groups[] = { 1, 2, 2, 3, 3, 3, 5, 5, 4, 4 };
    for (int c = 0; c < 10; ++c)
    {
        const auto stereo = tdx::Strip::channelKind (c, true);
        EXPECT_EQ (stereo.group, groups[c]) << c;
        EXPECT_EQ (stereo.hasPan, c != 0) << "SUB has no pan";
        EXPECT_EQ (stereo.hasSc, c != 6 && c != 7) << "rooms have no sidechain";
        EXPECT_EQ (stereo.hasDrive, (c >= 3 && c <= 5) || c >= 8) << c;
        EXPECT_EQ (stereo.hasOct, c >= 8) << c;
        // The stereo kinds carry the pan rules; the mono form of every channel has no pan.
        EXPECT_FALSE (tdx::Strip::channelKind (c, false).hasPan) << "no pan on a mono output";
    }
    const auto user = tdx::Strip::userKind (3, true);
    // User kinds count from 1 in their prefix and name, so index 3 is usr4 and USER 4, in group 6.
    EXPECT_EQ (user.prefix, "usr4");
    EXPECT_EQ (user.name, "USER 4");
    EXPECT_EQ (user.group, 6);
}

TEST_F (CardFixture, RawCardHasNoPowerButtonNorPhaseAndItsMuteKeepsTheCardWhole)
{
    auto card = make (raw);
    // RAW has neither a power button nor a phase key; its power state comes from the di_mute
    // parameter, which is on at the start.
    EXPECT_EQ (card->powerButton, nullptr);
    EXPECT_EQ (card->phaseKey, nullptr);
    EXPECT_FALSE (card->powered) << "RAW starts muted";

    // Writing the parameter alone, with no applyView, flips powered and colours the fader track
    // with the accent.
    setPlain ("di_mute", 0.0f);
    EXPECT_TRUE (card->powered);
    EXPECT_TRUE (card->fader.isVisible());
    EXPECT_EQ (card->fader.findColour (juce::Slider::trackColourId), qcw::accent.colour());
}

TEST_F (CardFixture, RailLetsPowerClicksThroughExceptInTheMapView)
{
    auto card = make (sub);
    bool clicksOnIt = false, clicksOnChildren = false;

    // On a rail the power button takes no clicks, so they reach the card; in the map view it takes
    // them again.
    card->railed = true;
    card->applyView();
    card->powerButton->getInterceptsMouseClicks (clicksOnIt, clicksOnChildren);
    EXPECT_FALSE (clicksOnIt);

    card->graphMode = true;
    card->applyView();
    card->powerButton->getInterceptsMouseClicks (clicksOnIt, clicksOnChildren);
    EXPECT_TRUE (clicksOnIt);
}

//==============================================================================
TEST_F (CardFixture, PowerClickIsWrittenAsOneCompleteGesture)
{
    auto card = make (sub);
    // The UndoEngine exists before the click so that it records the change.
    tdx::UndoEngine undo (processor);
    int toggled = 0;
    card->onPowerToggled = [&] { ++toggled; };

    // GestureLog counts gesture begins, ends and value writes on sub_mute, and which of the writes
    // fall inside a gesture.
    uitest::GestureLog log (*processor.apvts.getParameter ("sub_mute"));
    card->powerButton->triggerClick();
    uitest::pumpMessages();

    // One click is one begin, one write inside it and one end. A sub_mute of 1 means the card is
    // off, which shows in the mute thumb colour.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_EQ (log.writes, 1);
    EXPECT_EQ (log.writesInsideGesture, 1);
    EXPECT_EQ (plain ("sub_mute"), 1.0f);
    EXPECT_FALSE (card->powered);
    EXPECT_FALSE (card->powerButton->getToggleState());
    EXPECT_EQ (toggled, 1);
    EXPECT_EQ (card->fader.findColour (juce::Slider::thumbColourId), qcw::mute.colour());

    // A single undo restores the power, so the click was recorded as one step.
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (card->powered);
    EXPECT_TRUE (card->powerButton->getToggleState());
}

//==============================================================================
struct KeyCase { bool active, viewOpen, on, amber; };

// A key is on while its section is active or its view is open, and amber only when active with the
// view closed. Amber keys take ink text; accent keys take accentOn text.
const KeyCase keyCases[] = {
    { false, false, false, false }, // flat, closed: dark
    { false, true,  true,  false }, // flat, open: accent
    { true,  false, true,  true  }, // shaping, closed: amber
    { true,  true,  true,  false }, // shaping, open: accent
};

TEST_F (CardFixture, EqAndScKeysTurnAmberOnlyWhileActiveAndClosed)
{
    auto card = make (user1);
    const auto expectKey = [] (const tdx::SquareButton& key, bool amberMemory, const KeyCase& c, const char* which)
    {
        EXPECT_EQ (key.getToggleState(), c.on) << which;
        EXPECT_EQ (amberMemory, c.amber) << which;
        EXPECT_EQ (key.onColour, c.amber ? qcw::amber.colour() : qcw::accent.colour()) << which;
        EXPECT_EQ (key.onTextColour, c.amber ? qcw::ink.colour() : qcw::accentOn.colour()) << which;
    };

    for (const auto& c : keyCases)
    {
        // An EQ gain of 3 or a sidechain source of 2 makes the section active, while 0 makes it
        // flat; each refresh is called right after the change.
        setPlain ("usr1_eq_gain", c.active ? 3.0f : 0.0f);
        card->eqView = c.viewOpen;
        card->refreshEqButton();
        expectKey (*card->eqKey, card->eqAmber, c, "EQ");

        setPlain ("usr1_sc_src", c.active ? 2.0f : 0.0f);
        card->scPanelOpen = c.viewOpen;
        card->refreshScButton();
        expectKey (*card->scKey, card->scAmber, c, "SC");
    }
}

TEST (StripMeter, LitSegmentsAndColours)
{
    // A meter has 22 segments, so 0.5 lights 11. Levels above 1 and below 0 clamp to 22 and 0, NaN
    // lights none, and false as the second argument lights none at any level.
    EXPECT_EQ (tdx::Strip::litSegments (0.5f, true), 11);
    EXPECT_EQ (tdx::Strip::litSegments (1.0f, true), 22);
    EXPECT_EQ (tdx::Strip::litSegments (1.0f, false), 0);
    EXPECT_EQ (tdx::Strip::litSegments (1.7f, true), 22);
    EXPECT_EQ (tdx::Strip::litSegments (-0.3f, true), 0);
    EXPECT_EQ (tdx::Strip::litSegments (std::numeric_limits<float>::quiet_NaN(), true), 0);

    // Segments 0 to 15 are VU, 16 and 17 amber, and 18 to 21 oxbloodHi.
    for (int j = 0; j < 22; ++j)
    {
        const auto expected = j >= 18 ? qcw::oxbloodHi.colour() : (j >= 16 ? qcw::amber.colour() : qcw::vu.colour());
        EXPECT_EQ (tdx::Strip::segmentColour (j), expected) << "segment " << j;
    }
}

//==============================================================================
TEST_F (CardFixture, LayoutPlacesRowsBandAndFaderArea)
{
    auto card = make (hi);
    // At 120 × 460 the content sits 9 px in from each side, so rows are 102 wide. The meter runs
    // from 96 to 345, which is 115 above the bottom, and the readout starts at 353.
    card->setBounds (0, 0, 120, 460);

    EXPECT_EQ (card->nameArea, juce::Rectangle<int> (9, 9, 102, 20));
    EXPECT_EQ (card->soloKey->getBounds(), juce::Rectangle<int> (9, 34, 32, 22));
    EXPECT_EQ (card->octKey->getBounds(), juce::Rectangle<int> (79, 34, 32, 22));
    EXPECT_EQ (card->driveKey->getBounds(), juce::Rectangle<int> (9, 64, 49, 22));
    EXPECT_EQ (card->tweakKey->getBounds(), juce::Rectangle<int> (61, 64, 50, 22));
    EXPECT_EQ (card->powerButton->getBounds(), juce::Rectangle<int> (1, 429, 34, 34));
    EXPECT_EQ (card->scKey->getBounds(), juce::Rectangle<int> (53, 435, 34, 22));
    EXPECT_EQ (card->phaseKey->getBounds(), juce::Rectangle<int> (91, 436, 20, 20));
    EXPECT_EQ (card->meterArea.getY(), 96);
    EXPECT_EQ (card->meterArea.getBottom(), 460 - 115);
    EXPECT_EQ (card->readoutArea, juce::Rectangle<int> (9, 353, 102, 22));
}

TEST_F (CardFixture, BottomKeysNeverOverlapAtMainViewWidths)
{
    auto card = make (user1);
    // Every width from 80 to 140 is tried. From 102 up, the SC key stays 34 wide at width - 67,
    // for example 53 on the 120-wide card of the layout test.
    for (int width = 80; width <= 140; ++width)
    {
        card->setBounds (0, 0, width, 460);
        const auto power = card->powerButton->getBounds();
        const auto sc = card->scKey->getBounds();
        const auto phase = card->phaseKey->getBounds();
        EXPECT_FALSE (power.intersects (sc)) << "width " << width;
        EXPECT_FALSE (sc.intersects (phase)) << "width " << width;
        EXPECT_GE (sc.getWidth(), 22) << "width " << width;
        EXPECT_GE (power.getWidth(), 22) << "width " << width;
        if (width >= 102)
        {
            EXPECT_EQ (sc, juce::Rectangle<int> (width - 67, 435, 34, 22)) << "wide cards keep the plain layout";
        }
    }
}

// The main view gives a powered card 86 units or more (the RAW card 52 or more).
TEST_F (CardFixture, EveryKeyTextFitsItsKeyAtMainViewWidths)
{
    struct View { const Kind* kind; int narrowest; bool eqView; };
    const View views[] = { { &raw, 52, false }, { &sub, 86, false }, { &hi, 86, false }, { &hi, 86, true },
                           { &room, 86, true }, { &user1, 86, false }, { &user1, 86, true } };

    for (const auto& view : views)
    {
        auto card = make (*view.kind);
        // expert and userDriveOn show the most keys at once; the EQ view swaps in other keys, so
        // both views are tried.
        card->expert = card->userDriveOn = true;
        card->eqView = view.eqView;
        card->applyView();

        for (int width = view.narrowest; width <= 140; ++width)
        {
            card->setBounds (0, 0, width, 460);
            for (auto* child : card->getChildren())
            {
                // Only visible SquareButton children are measured; any other child fails the cast
                // and is skipped.
                auto* key = dynamic_cast<tdx::SquareButton*> (child);
                if (key == nullptr || ! key->isVisible())
                    continue;
                // Text is measured in the key's own font against its text area, not its full
                // bounds.
                EXPECT_LE (qcw::textWidth (key->textFont(), key->getButtonText()), key->textArea().getWidth())
                    << key->getButtonText() << " on " << view.kind->name << " at width " << width;
            }
        }
    }
}

TEST_F (CardFixture, UserNameStaysClearOfTheRemoveKeyAndCentredWhileItFits)
{
    auto card = make (user1);
    // Names are measured in this font, and each must fit the area that nameTextArea gives.
    const auto nameFont = qcw::mono (16.0f, true);

    for (int width = 86; width <= 140; ++width)
    {
        card->setBounds (0, 0, width, 460);
        for (const char* name : { "USER 1", "USER 4", "DESIGN" })
        {
            // The area avoids the remove key at every width and holds each name; from 110 up it is
            // centred on the whole name row.
            const auto area = card->nameTextArea (name);
            EXPECT_FALSE (area.intersects (card->removeKey->getBounds())) << name << " at width " << width;
            EXPECT_LE (qcw::textWidth (nameFont, name), (float) area.getWidth()) << name << " at width " << width;
            if (width >= 110)
            {
                EXPECT_EQ (area.getCentreX(), card->nameArea.getCentreX()) << name << " at width " << width;
            }
        }
    }

    auto fixed = make (hi);
    fixed->setBounds (0, 0, 86, 460);
    EXPECT_EQ (fixed->nameTextArea ("HI SOLID"), fixed->nameArea) << "no remove key: the whole name row";
}

//==============================================================================
TEST_F (CardFixture, ReorderDragStartsOnlyBeyondFivePixels)
{
    auto card = make (user1);
    card->setBounds (0, 0, 100, 460);
    int moves = 0, ends = 0, designs = 0;
    card->onDragMove = [&] (const juce::MouseEvent&) { ++moves; };
    card->onDragEnd = [&] { ++ends; };
    card->onDesign = [&] { ++designs; };

    const juce::Point<float> press (50.0f, 200.0f);
    // An offset of (3, 4) is 5 px from the press, which does not start a drag; a 6 px offset does,
    // and it reports one move.
    card->mouseDrag (uitest::mouseAt (*card, press + juce::Point<float> (3.0f, 4.0f), press, true)); // 5 px
    EXPECT_FALSE (card->dragging);
    EXPECT_EQ (moves, 0);

    card->mouseDrag (uitest::mouseAt (*card, press + juce::Point<float> (6.0f, 0.0f), press, true)); // 6 px
    EXPECT_TRUE (card->dragging);
    EXPECT_EQ (moves, 1);

    // Releasing a drag ends it and does not count as a click, so the designer stays closed.
    card->mouseUp (uitest::mouseAt (*card, press + juce::Point<float> (6.0f, 0.0f), press, true));
    EXPECT_FALSE (card->dragging);
    EXPECT_EQ (ends, 1);
    EXPECT_EQ (designs, 0);

    // a press on the name that ends as a click opens the designer
    const auto name = card->nameArea.getCentre().toFloat();
    // A release on the name row without the drag flag is a click, and it calls onDesign.
    card->mouseUp (uitest::mouseAt (*card, name, name, false));
    EXPECT_EQ (designs, 1);

    // drags of the pan knob never move the card
    card->mouseDrag (uitest::mouseAt (card->panKnob, { 30.0f, 0.0f }, {}, true));
    EXPECT_FALSE (card->dragging);
}

TEST_F (CardFixture, ClicksOpenTheTypedEntriesAndRailClicksGoToTheOwner)
{
    juce::Component parent;
    parent.setBounds (0, 0, 300, 600);
    auto card = make (hi);
    parent.addAndMakeVisible (*card);
    card->setBounds (10, 10, 120, 460);

    const auto readout = card->readoutArea.getCentre().toFloat();
    // A click on the readout opens the typed entry with the fader value to one decimal; a click on
    // the centred pan knob shows 0.00.
    card->mouseUp (uitest::mouseAt (*card, readout, readout, false));
    ASSERT_NE (card->entry.field(), nullptr);
    EXPECT_EQ (card->entry.field()->getText(), juce::String (card->fader.getValue(), 1));
    // Each entry is closed before the next click, so field() shows the one just opened.
    card->entry.close();

    const auto knob = card->panKnob.getLocalBounds().getCentre().toFloat();
    card->mouseUp (uitest::mouseAt (card->panKnob, knob, knob, false));
    ASSERT_NE (card->entry.field(), nullptr);
    EXPECT_EQ (card->entry.field()->getText(), "0.00");
    card->entry.close();

    int railClicks = 0;
    card->onRailClick = [&] { ++railClicks; };
    // Once railed and laid out again, a click anywhere on the card calls onRailClick, and
    // openGainEntry opens nothing.
    card->railed = true;
    card->applyView();
    card->resized();
    card->mouseUp (uitest::mouseAt (*card, { 60.0f, 200.0f }, { 60.0f, 200.0f }, false));
    EXPECT_EQ (railClicks, 1);
    card->openGainEntry();
    EXPECT_EQ (card->entry.field(), nullptr) << "no typed entry on a rail";
}

// One way a fader drag can be cut short before release. interrupt takes the card by reference so
// that it can destroy it.
struct DragEnding
{
    const char* label;
    std::function<void (std::unique_ptr<tdx::Strip>&, TundrelProcessor&)> interrupt;
};

void PrintTo (const DragEnding& c, std::ostream* os) { *os << c.label; }

// The card is destroyed, hidden, or turned into a rail after its strip is muted from outside.
const DragEnding dragEndings[] = {
    { "card destroyed", [] (std::unique_ptr<tdx::Strip>& card, TundrelProcessor&) { card.reset(); } },
    { "card hidden", [] (std::unique_ptr<tdx::Strip>& card, TundrelProcessor&) { card->setVisible (false); } },
    { "strip powered off elsewhere: the card becomes a rail",
      [] (std::unique_ptr<tdx::Strip>& card, TundrelProcessor& p)
      {
          uitest::setPlain (p.apvts, "sub_mute", 1.0f);
          card->railed = true;
          card->applyView();
      } },
};

class FaderDragInterrupted : public CardFixture, public ::testing::WithParamInterface<DragEnding> {};

TEST_P (FaderDragInterrupted, EndsTheGestureAsOneUndoStep)
{
    tdx::UndoEngine undo (processor);
    juce::Component parent;
    parent.setBounds (0, 0, 300, 600);
    auto card = make (sub);
    parent.addAndMakeVisible (*card);
    card->setBounds (0, 0, 120, 460);

    const float before = plain ("sub_gain");
    auto& fader = card->fader;
    // The press starts at the fader's centre, and the drag moves 60 px up from it.
    const juce::Point<float> grab (fader.getWidth() / 2.0f, fader.getHeight() / 2.0f);
    fader.mouseDown (uitest::mouseAt (fader, grab, grab, false));
    fader.mouseDrag (uitest::mouseAt (fader, grab.translated (0.0f, -60.0f), grab, true));
    // Mid-drag the UndoEngine is not idle, so the fader's gesture is open.
    EXPECT_FALSE (undo.isIdle());
    const float dragged = plain ("sub_gain");
    EXPECT_NE (dragged, before);

    GetParam().interrupt (card, processor);
    // Whatever cut the drag short must also have closed that gesture.
    EXPECT_TRUE (undo.isIdle());

    if (card != nullptr) // the rest of that press moves nothing outside a gesture
    {
        // fader refers into the card, so it is used only while the card exists. The further drag
        // and the release must leave the dragged value as it is.
        fader.mouseDrag (uitest::mouseAt (fader, grab.translated (0.0f, -120.0f), grab, true));
        fader.mouseUp (uitest::mouseAt (fader, grab.translated (0.0f, -120.0f), grab, true));
        EXPECT_EQ (plain ("sub_gain"), dragged);
    }

    // Undoing everything returns sub_gain to its value before the press, so the interrupted drag
    // was recorded as a complete change.
    while (undo.undo()) {}
    EXPECT_FLOAT_EQ (plain ("sub_gain"), before);
}

INSTANTIATE_TEST_SUITE_P (StripCard, FaderDragInterrupted, ::testing::ValuesIn (dragEndings));

} // namespace
