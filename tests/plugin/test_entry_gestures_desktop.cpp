// A typed value entry and the other controls of the same parameter, driven by real mouse and key
// events through the plug-in's window, as the host hears it: needs an X display (the test command
// runs under Xvfb).
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <stdexcept>

namespace
{
using namespace uitest;

// What the host is told about the parameters, in order: on the message thread the framework's
// VST3 wrapper passes these calls on one to one as beginEdit, performEdit and endEdit.
struct HostEdits : juce::AudioProcessorListener
{
    enum class Kind { begin, perform, end };

    struct Edit
    {
        Kind kind;
        const juce::AudioProcessor* processor;
        int parameter;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        edits.push_back ({ Kind::perform, p, index, value });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        edits.push_back ({ Kind::begin, p, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        edits.push_back ({ Kind::end, p, index, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Empty when every parameter's gestures begin and end in pairs, one at a time, and every
    // value is written inside one; else the first fault.
    juce::String pairingFault() const
    {
        std::map<std::pair<const juce::AudioProcessor*, int>, bool> open;
        for (const auto& e : edits)
        {
            auto& isOpen = open[{ e.processor, e.parameter }];
            const auto where = " (parameter " + juce::String (e.parameter) + ")";
            if (e.kind == Kind::begin && isOpen)
                return "a second begin inside an open gesture" + where;
            if (e.kind != Kind::begin && ! isOpen)
                return juce::String (e.kind == Kind::end ? "an end" : "a value") + " outside any gesture" + where;
            isOpen = e.kind != Kind::end;
        }

        for (const auto& [parameter, isOpen] : open)
            if (isOpen)
                return "a gesture left open (parameter " + juce::String (parameter.second) + ")";

        return {};
    }

    // One parameter's gestures, each as the values written inside it.
    std::vector<std::vector<float>> gesturesOf (const juce::AudioProcessor& processor, int parameter) const
    {
        std::vector<std::vector<float>> gestures;
        for (const auto& e : edits)
        {
            if (e.processor != &processor || e.parameter != parameter)
                continue;
            if (e.kind == Kind::begin)
                gestures.emplace_back();
            else if (e.kind == Kind::perform && ! gestures.empty())
                gestures.back().push_back (e.value);
        }
        return gestures;
    }

    // Where in the log the processor's first gesture begins and its last one ends; -1 where none.
    std::pair<int, int> spanOf (const juce::AudioProcessor& processor) const
    {
        std::pair<int, int> span { -1, -1 };
        for (int i = 0; i < (int) edits.size(); ++i)
        {
            const auto& e = edits[(size_t) i];
            if (e.processor != &processor || e.kind == Kind::perform)
                continue;
            if (span.first < 0)
                span.first = i;
            span.second = i;
        }
        return span;
    }

    std::vector<Edit> edits;
};

// One plug-in editor in a window of its own, and real events through that window, as the desktop
// delivers them.
struct EditorWindow
{
    using Content = TundrelEditor::Content;

    explicit EditorWindow (TundrelProcessor& p) : processor (p) {}

    void open (juce::Point<int> topLeft = {})
    {
        editor.reset (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (topLeft);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (200);
        ASSERT_NE (editor->getPeer(), nullptr);
        ASSERT_NO_FATAL_FAILURE (parkPointer());
        ASSERT_NO_FATAL_FAILURE (focus());
        view().timerCallback();
        waitForTheCardsToSettle();
    }

    // the server gives the focus once it has mapped the window
    void focus()
    {
        for (int attempt = 0; attempt < 100 && ! editor->getPeer()->isFocused(); ++attempt)
        {
            editor->toFront (true);
            pumpMessages (20);
        }
        ASSERT_TRUE (editor->getPeer()->isFocused());
        settle();
    }

    static void waitForTheCardsToSettle()
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        for (int wait = 0; wait < 100 && animator.isAnimating(); ++wait)
            pumpMessages (20);
        ASSERT_FALSE (animator.isAnimating());
    }

    void close()
    {
        editor.reset();
        pumpMessages();
    }

    Content& view() { return *dynamic_cast<TundrelEditor&> (*editor).content; }

    tdx::Strip& mid57()
    {
        for (auto* card : view().stripCards)
            if (card->displayName == "MID 57")
                return *card;
        throw std::runtime_error ("no MID 57 card");
    }

    // One pointer event through the window at a point of `c`, and what the event loop then runs.
    void send (juce::Component& c, juce::Point<int> where, bool buttonDown)
    {
        const juce::ModifierKeys mods (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
        juce::ModifierKeys::currentModifiers = mods;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                             editor->getLocalPoint (&c, where.toFloat()), mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, eventTime (20));
        settle();
    }

    void wheel (juce::Component& c, juce::Point<int> where, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        editor->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                             editor->getLocalPoint (&c, where.toFloat()), eventTime (20), details);
        settle();
    }

    // Event times run ahead of the clock by whole presses, so that however slowly the machine
    // runs, a press and its release stay a click, and two presses never make a double click.
    static juce::int64 eventTime (int sincePrevious)
    {
        static juce::int64 time = 0;
        time = std::max (time, juce::Time::currentTimeMillis()) + sincePrevious;
        return time;
    }

    void drag (juce::Component& c, juce::Point<int> from, juce::Point<int> to)
    {
        eventTime (juce::MouseEvent::getDoubleClickTimeout() + 100);
        send (c, from, false);
        send (c, from, true);
        send (c, (from + to) / 2, true);
        send (c, to, true);
        send (c, to, false);
    }

    void click (juce::Component& c, juce::Point<int> at) { drag (c, at, at); }

    // A key asks the server where its pointer is, where everything else takes the events'
    // positions: the pointer goes onto the key for its click and otherwise waits outside the
    // windows, so that its own events never reach the controls under test.
    void clickKey (juce::Button& key)
    {
        const auto centre = key.getLocalBounds().getCentre();
        ASSERT_NO_FATAL_FAILURE (movePointer (key.localPointToGlobal (centre)));
        click (key, centre);
        parkPointer();
    }

    void parkPointer()
    {
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        const auto corner = screen.getBottomRight() - juce::Point<int> (1, 1);
        ASSERT_FALSE (editor->getScreenBounds().contains (corner)) << "the window leaves room for the pointer";
        movePointer (corner);
    }

    // The server tells the window of the pointer's move in its own time, and the window takes
    // that news with the buttons the test holds down: had it come during a later press, the press
    // would have been dragged to where the pointer went. Waits until the window has heard.
    void movePointer (juce::Point<int> to)
    {
        const auto from = juce::Desktop::getMousePosition();
        if (from == to)
            return;

        const bool windowHears = editor->getScreenBounds().contains (from) || editor->getScreenBounds().contains (to);
        PointerNews news (*editor, to);
        juce::Desktop::setMousePosition (to);
        for (int wait = 0; windowHears && ! news.arrived && wait < 500; ++wait)
            pumpMessages (10);
        ASSERT_TRUE (news.arrived || ! windowHears) << "the window hears where the pointer went";
        pumpMessages (20);
    }

    // Whether a pointer event at one place on the screen has reached a window's components.
    struct PointerNews : juce::MouseListener
    {
        PointerNews (juce::Component& w, juce::Point<int> p) : window (w), place (p) { window.addMouseListener (this, true); }
        ~PointerNews() override { window.removeMouseListener (this); }

        void mouseEnter (const juce::MouseEvent& e) override { heard (e); }
        void mouseMove (const juce::MouseEvent& e) override { heard (e); }
        void mouseExit (const juce::MouseEvent& e) override { heard (e); }
        void heard (const juce::MouseEvent& e) { arrived = arrived || e.getScreenPosition().getDistanceFrom (place) <= 2; }

        juce::Component& window;
        juce::Point<int> place;
        bool arrived = false;
    };

    void type (const juce::String& text)
    {
        for (auto character : text)
            editor->getPeer()->handleKeyPress (juce::KeyPress ((int) character, {}, character));
        settle();
    }

    void hitKey (const juce::KeyPress& key)
    {
        editor->getPeer()->handleKeyPress (key);
        settle();
    }

    // Opens the typed entry of MID 57's gain with a click on its read-out and types `text` into it.
    juce::TextEditor* typeIntoMid57Gain (const juce::String& text)
    {
        auto& card = mid57();
        click (card, card.readoutArea.getCentre());
        auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        if (field != nullptr)
            type (text);
        return field;
    }

    TundrelProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void powerEveryStrip (TundrelProcessor& processor)
{
    for (const auto& group : strips::groups)
        setPlain (processor.apvts, juce::String (strips::groupPowerId (group)), 1.0f);
    setPlain (processor.apvts, juce::String (strips::usrId (0)) + "_active", 1.0f);
    processor.setStateProperty ("expertMode", true);
}

// A control that has a typed entry, and where to click to open it and to press and drag it.
struct Subject
{
    juce::Component* opener = nullptr;
    juce::Point<int> openAt;
    juce::Component* control = nullptr;
    juce::Point<int> pressAt, releaseAt;
    juce::RangedAudioParameter* parameter = nullptr;
};

enum class Target { midGain, userGain, midPan, inputKnob, midEqGain, tweakRow };
enum class Closing { pressOnControl, returnKey, escapeKey, windowFocusLoss, editorCloses };

struct EntryCase
{
    const char* label;
    Target target;
    const char* typed;
    Closing closing;
    std::optional<float> committed; // the plain value the entry writes; none when it writes nothing
};

void PrintTo (const EntryCase& c, std::ostream* os) { *os << c.label; }

const EntryCase entryCases[] = {
    { "MID 57 gain, then its fader", Target::midGain, "-20", Closing::pressOnControl, -20.0f },
    { "MID 57 gain with Return, then its fader", Target::midGain, "-20", Closing::returnKey, -20.0f },
    { "MID 57 gain with Escape, then its fader", Target::midGain, "-20", Closing::escapeKey, std::nullopt },
    { "MID 57 gain, the window loses the focus, then its fader", Target::midGain, "-20", Closing::windowFocusLoss, -20.0f },
    { "MID 57 gain, the editor closes, then its fader in a new one", Target::midGain, "-20", Closing::editorCloses, std::nullopt },
    { "USER 1 gain, then its fader", Target::userGain, "3", Closing::pressOnControl, 3.0f },
    { "MID 57 pan, then its knob", Target::midPan, "0.5", Closing::pressOnControl, 0.5f },
    { "MID 57 pan with Return, then its knob", Target::midPan, "0.5", Closing::returnKey, 0.5f },
    { "INPUT knob, then its dial", Target::inputKnob, "-6", Closing::pressOnControl, -6.0f },
    { "INPUT knob with Escape, then its dial", Target::inputKnob, "-6", Closing::escapeKey, std::nullopt },
    { "MID 57 EQ gain dial, then the dial", Target::midEqGain, "4", Closing::pressOnControl, 4.0f },
    { "TWEAK row of MID 57, then its slider", Target::tweakRow, "0.25", Closing::pressOnControl, 0.25f },
    { "TWEAK row of MID 57 with Return, then its slider", Target::tweakRow, "0.25", Closing::returnKey, 0.25f },
};

class EntryGestureDesktop : public ::testing::TestWithParam<EntryCase>
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display";

        powerEveryStrip (processor);
        ASSERT_NO_FATAL_FAILURE (window.open());
        processor.addListener (&host);
    }

    void TearDown() override
    {
        processor.removeListener (&host);
        window.close();
    }

    // Brings the target on screen, as a user would, and says where it is.
    Subject subject (Target target)
    {
        auto& view = window.view();
        auto& card = target == Target::userGain ? view.userCard (0) : window.mid57();
        const auto centre = [] (juce::Component& c) { return c.getLocalBounds().getCentre(); };

        switch (target)
        {
            case Target::midGain:
            case Target::userGain:
                return { &card, card.readoutArea.getCentre(), &card.fader, centre (card.fader).translated (0, -60),
                         centre (card.fader).translated (0, -20), card.gainParameter };
            case Target::midPan:
                // the field covers the knob's middle: press above it
                return { &card.panKnob, centre (card.panKnob), &card.panKnob, { centre (card.panKnob).x, 6 },
                         { centre (card.panKnob).x, -34 }, card.panParameter };
            case Target::inputKnob:
            {
                auto& knob = *view.inputKnob;
                return { &knob, knob.valueLabel.getBounds().getCentre(), &knob.slider, centre (knob.slider),
                         centre (knob.slider).translated (0, -30), knob.parameter };
            }
            case Target::midEqGain:
            {
                window.clickKey (*card.eqKey);
                auto& dial = *card.eqDials[2];
                return { &dial, dial.textLabel.getBounds().getCentre(), &dial.slider, centre (dial.slider),
                         centre (dial.slider).translated (0, -30), dial.parameter };
            }
            case Target::tweakRow:
            {
                window.clickKey (*card.tweakKey);
                if (view.dialInPanel == nullptr)
                    return {};
                auto& panel = *view.dialInPanel;
                auto& row = panel.rows[0];
                return { &panel, row.valueLabel.getBounds().getCentre(), &row.slider, centre (row.slider),
                         centre (row.slider).translated (25, 0), panel.rowParams[0] };
            }
        }
        return {};
    }

    // After a key closed the entry the focus is the editor's, where Return and Space press nothing.
    void expectTheFocusBackOnTheEditor (const char* label)
    {
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), window.editor.get()) << label;
        const bool mapWasOpen = window.view().eqGraph != nullptr;
        const auto edits = host.edits.size();
        window.hitKey (juce::KeyPress (juce::KeyPress::returnKey));
        window.hitKey (juce::KeyPress (juce::KeyPress::spaceKey));
        EXPECT_EQ (window.view().eqGraph != nullptr, mapWasOpen) << label;
        EXPECT_EQ (host.edits.size(), edits) << label;
    }

    TundrelProcessor processor;
    EditorWindow window { processor };
    HostEdits host;
};
} // namespace

TEST_P (EntryGestureDesktop, EntryEndsItsGestureBeforeTheControlsPressBegins)
{
    const auto& c = GetParam();
    auto target = subject (c.target);
    ASSERT_NE (target.parameter, nullptr);
    const int index = target.parameter->getParameterIndex();

    const auto beforeOpening = snapshot (*window.editor);
    window.click (*target.opener, target.openAt);
    const auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr) << "the entry opens with the keyboard focus";
    host.edits.clear(); // a click on a knob is a gesture of its own
    window.type (c.typed);

    switch (c.closing)
    {
        case Closing::pressOnControl: break;
        case Closing::returnKey: window.hitKey (juce::KeyPress (juce::KeyPress::returnKey)); break;
        case Closing::escapeKey: window.hitKey (juce::KeyPress (juce::KeyPress::escapeKey)); break;
        case Closing::windowFocusLoss: window.editor->getPeer()->handleFocusLoss(); break;
        case Closing::editorCloses:
            window.close();
            EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
            ASSERT_NO_FATAL_FAILURE (window.open());
            target = subject (c.target);
            break;
    }
    if (c.closing == Closing::returnKey || c.closing == Closing::escapeKey)
        expectTheFocusBackOnTheEditor (c.label);
    if (c.closing == Closing::escapeKey)
    {
        EXPECT_TRUE (samePixels (snapshot (*window.editor), beforeOpening)) << c.label << ": no field, focus mark or highlight left";
    }

    const auto valueLeft = c.committed.has_value() ? target.parameter->convertTo0to1 (*c.committed)
                                                   : target.parameter->getValue();
    window.drag (*target.control, target.pressAt, target.releaseAt);

    EXPECT_EQ (host.pairingFault(), juce::String()) << c.label;
    const auto gestures = host.gesturesOf (processor, index);
    const size_t entryGestures = c.committed.has_value() ? 1 : 0;
    ASSERT_EQ (gestures.size(), entryGestures + 1) << c.label;
    if (c.committed.has_value())
    {
        ASSERT_FALSE (gestures[0].empty()) << c.label;
        EXPECT_FLOAT_EQ (gestures[0].back(), valueLeft) << c.label;
    }

    // The press and drag write what they write with no entry about, from the value the entry left.
    const auto controlGesture = gestures.back();
    EXPECT_FALSE (controlGesture.empty()) << c.label;
    EXPECT_FLOAT_EQ (target.parameter->getValue(), controlGesture.back()) << c.label;

    target.parameter->setValueNotifyingHost (valueLeft);
    host.edits.clear();
    window.drag (*target.control, target.pressAt, target.releaseAt);
    ASSERT_EQ (host.gesturesOf (processor, index).size(), 1u) << c.label;
    EXPECT_EQ (host.gesturesOf (processor, index)[0], controlGesture) << c.label;

    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

INSTANTIATE_TEST_SUITE_P (TypedEntry, EntryGestureDesktop, ::testing::ValuesIn (entryCases));

namespace
{
// Two instances of the plug-in in one host process, their editors side by side: A has a typed
// entry open on MID 57's gain.
class TwoEditorsDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display";

        for (auto* p : { &processorA, &processorB })
        {
            powerEveryStrip (*p);
            p->addListener (&host);
        }
        ASSERT_NO_FATAL_FAILURE (windowA.open ({ 0, 0 }));
        ASSERT_NO_FATAL_FAILURE (windowB.open ({ TundrelEditor::minWidth + 20, 0 }));
        for (auto* w : { &windowA, &windowB })
            w->editor->setSize (TundrelEditor::minWidth, TundrelEditor::minHeight);
        pumpMessages (100);
        ASSERT_FALSE (windowA.editor->getScreenBounds().intersects (windowB.editor->getScreenBounds()));

        ASSERT_NO_FATAL_FAILURE (windowA.focus());
        field = windowA.typeIntoMid57Gain ("-20");
        ASSERT_NE (field, nullptr) << "the entry opens with the keyboard focus";
        host.edits.clear();
    }

    void TearDown() override
    {
        for (auto* p : { &processorA, &processorB })
            p->removeListener (&host);
        windowB.close();
        windowA.close();
    }

    float gainOf (EditorWindow& w) { return plain (w.processor.apvts, "lofx57_gain"); }

    TundrelProcessor processorA, processorB;
    EditorWindow windowA { processorA }, windowB { processorB };
    HostEdits host;
    juce::Component::SafePointer<juce::TextEditor> field;
};
} // namespace

TEST_F (TwoEditorsDesktop, TheOtherEditorKeepsItsHoverWheelFocusAndKeys)
{
    auto& cardB = windowB.mid57();
    const float gainBefore = gainOf (windowB);

    auto& soloB = *cardB.soloKey;
    windowB.send (soloB, soloB.getLocalBounds().getCentre(), false);
    EXPECT_EQ (soloB.getState(), juce::Button::buttonOver) << "hover over B";

    windowB.wheel (cardB.fader, cardB.fader.getLocalBounds().getCentre(), -0.5f);
    const float wheeled = gainOf (windowB);
    EXPECT_LT (wheeled, gainBefore) << "the wheel moves B's fader";
    ASSERT_NE (field, nullptr) << "A's entry stays open meanwhile";
    EXPECT_EQ (field->getText(), "-20");

    // B's window gains the focus, and keys come to it before A's field hears, from the message
    // queue, that it lost the focus.
    windowB.editor->getPeer()->handleFocusGain();
    windowB.type ("7");
    windowB.hitKey (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0));
    pumpMessages (100);

    EXPECT_TRUE (windowB.editor->getPeer()->isFocused()) << "A does not take the focus back";
    EXPECT_FALSE (windowA.editor->getPeer()->isFocused());
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE (focused == windowB.editor.get() || windowB.editor->isParentOf (focused));
    EXPECT_FLOAT_EQ (gainOf (windowB), gainBefore) << "B's keys undo B's wheel";
    EXPECT_EQ (field, nullptr) << "A's entry closes as A loses the focus";
    EXPECT_FLOAT_EQ (gainOf (windowA), -20.0f) << "A's typed value, committed by A's focus loss";
    EXPECT_EQ (host.pairingFault(), juce::String());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (TwoEditorsDesktop, APressInTheOtherEditorCommitsFirstThenActs)
{
    auto& cardB = windowB.mid57();
    const auto fader = cardB.fader.getLocalBounds().getCentre();
    windowB.drag (cardB.fader, fader.translated (0, -60), fader.translated (0, -20));

    EXPECT_FLOAT_EQ (gainOf (windowA), -20.0f);
    EXPECT_EQ (host.pairingFault(), juce::String());
    const auto index = cardB.gainParameter->getParameterIndex();
    ASSERT_EQ (host.gesturesOf (processorA, index).size(), 1u);
    ASSERT_EQ (host.gesturesOf (processorB, index).size(), 1u);
    EXPECT_LT (host.spanOf (processorA).second, host.spanOf (processorB).first) << "A's gesture ends before B's begins";
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}
