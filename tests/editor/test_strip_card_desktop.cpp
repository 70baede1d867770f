// Reordering a user card with real mouse events through a desktop window, so the framework's own
// drag distance and click test decide: needs an X display (the test command runs under Xvfb).
#include <gtest/gtest.h>

#include "editor/StripCard.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

namespace
{
using namespace uitest;

// One press-drag-release scenario: the offset from press to release, and whether it should reorder
// the card, open the designer, or do neither.
struct PressCase
{
    const char* label;
    juce::Point<float> movement; // from the press to the release, in one drag
    // A reorders case expects at least one onDragMove and exactly one onDragEnd, and an
    // opensDesigner case expects exactly one onDesign; a false flag expects none of that callback.
    bool reorders, opensDesigner;
};

// Makes gtest name each parameterised run by its label.
void PrintTo (const PressCase& c, std::ostream* os) { *os << c.label; }

// The offsets fall on both sides of two limits: (2, 2) still counts as a click, (3, 4) has length
// 5 and neither reorders nor clicks, and (6, 0) reorders.
const PressCase pressCases[] = {
    { "still click", { 0.0f, 0.0f }, false, true },
    { "3 px is still a click", { 2.0f, 2.0f }, false, true },
    { "5 px neither reorders nor clicks", { 3.0f, 4.0f }, false, false },
    { "6 px reorders", { 6.0f, 0.0f }, true, false },
};

class DesktopCardPress : public ::testing::TestWithParam<PressCase>
{
protected:
    // Without a display the test skips rather than fails, because the events go through the
    // window's native peer.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display";

        card = std::make_unique<tdx::Strip> (processor, tdx::Strip::userKind (0, true), faderLnf, knobLnf, panLnf);
        card->onDragMove = [this] (const juce::MouseEvent&) { ++moves; };
        card->onDragEnd = [this] { ++ends; };
        card->onDesign = [this] { ++designs; };
        // The card sits at the window's origin, so a point in card coordinates is the same point
        // in window coordinates, which lets the test pass nameArea's centre straight to the peer.
        window.setBounds (100, 100, 140, 480);
        window.addAndMakeVisible (*card);
        card->setBounds (0, 0, 100, 460);
        // addToDesktop gives the window a peer, and send() dereferences getPeer(), so the
        // assertion below guards every later event.
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessages (200);
        ASSERT_NE (window.getPeer(), nullptr);
    }

    void TearDown() override
    {
        // The card is destroyed while its parent window still exists; only then does the window
        // leave the desktop.
        card.reset();
        window.removeFromDesktop();
        pumpMessages();
    }

    // One left-button event through the window, as the desktop delivers it.
    void send (juce::Point<float> where, bool buttonDown, juce::int64 time)
    {
        // The static currentModifiers is set as well as the event's own modifiers, so code that
        // reads the global button state during the event sees the same buttons.
        const juce::ModifierKeys mods (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    // Members are destroyed in reverse order, so the card never outlives the processor and
    // look-and-feels it was built with.
    TundrelProcessor processor;
    tdx::FaderLnf faderLnf;
    tdx::KnobLnf knobLnf;
    tdx::PanLnf panLnf;
    juce::Component window;
    std::unique_ptr<tdx::Strip> card;
    int moves = 0, ends = 0, designs = 0;
};
} // namespace

TEST_P (DesktopCardPress, ReorderAndDesignerFollowTheDragDistance)
{
    const auto& c = GetParam();
    const auto press = card->nameArea.getCentre().toFloat();
    const auto release = press + c.movement;
    // The four events are 10 ms apart: a move without the button, the press, one move to the
    // release point while held, and the release.
    const auto t = juce::Time::currentTimeMillis();

    send (press, false, t);
    send (press, true, t + 10);
    send (release, true, t + 20);
    send (release, false, t + 30);
    // Lets anything the card posted to the message loop run before the counters are read.
    pumpMessages();

    EXPECT_EQ (moves > 0, c.reorders) << c.label;
    EXPECT_EQ (ends, c.reorders ? 1 : 0) << c.label;
    EXPECT_EQ (designs, c.opensDesigner ? 1 : 0) << c.label;
    // Whatever the distance, the card must not be left in its dragging state after the release.
    EXPECT_FALSE (card->dragging);
}

INSTANTIATE_TEST_SUITE_P (StripCard, DesktopCardPress, ::testing::ValuesIn (pressCases));
