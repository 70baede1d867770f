// Typed entry with real keyboard focus: needs an X display (the test command runs under Xvfb).
#include <gtest/gtest.h>

#include "editor/Dials.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

namespace
{
using namespace uitest;

// The knob is placed in a real desktop window so the field can take keyboard focus, and the window
// holds a second editor to move focus to.
struct DesktopEntry : ::testing::Test
{
    void SetUp() override
    {
        // Without a display the fixture skips, so the tests never touch a window that cannot be
        // created.
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display";

        window = std::make_unique<juce::Component>();
        window->setBounds (100, 100, 300, 200);
        window->addAndMakeVisible (other);
        other.setBounds (200, 150, 40, 20);
        knob = std::make_unique<tdx::Knob> (processor, "in_gain", "INPUT", 1, lnf);
        window->addAndMakeVisible (*knob);
        knob->setBounds (0, 0, 84, 110);
        // Only a component on the desktop can hold real keyboard focus; the 200 ms pump lets the
        // window show before the check.
        window->addToDesktop (0);
        window->setVisible (true);
        pumpMessages (200);
        ASSERT_TRUE (window->isShowing());
        // The log starts after setup, so only the test's own gestures are counted.
        listener = std::make_unique<GestureLog> (*knob->parameter);
    }

    // The log goes first, then the knob before its window; the final pump runs any queued field
    // deletion.
    void TearDown() override
    {
        listener.reset();
        knob.reset();
        window.reset();
        pumpMessages();
    }

    juce::TextEditor& openField (const char* text)
    {
        // The field opens with "0.0" and no converter, so the typed text is written in dB as it
        // stands.
        knob->entry.open (*knob, knob->valueLabel.getBounds(), knob->parameter, "0.0", {});
        auto* field = knob->entry.field();
        field->setText (text, false);
        pumpMessages();
        return *field;
    }

    float gain() const { return knob->parameter->convertFrom0to1 (knob->parameter->getValue()); }

    TundrelProcessor processor;
    tdx::KnobLnf lnf;
    juce::TextEditor other;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<tdx::Knob> knob;
    std::unique_ptr<GestureLog> listener;
};
} // namespace

// When Return closes the field, the field loses focus; that focus loss must not start a second
// gesture, so begins stays at 1.
TEST_F (DesktopEntry, ReturnCommitsOnceAndTheFocusLossThatFollowsDoesNot)
{
    auto& field = openField ("-6");
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (200);

    EXPECT_FLOAT_EQ (gain(), -6.0f);
    EXPECT_EQ (listener->begins, 1);
    EXPECT_EQ (knob->entry.field(), nullptr);
}

TEST_F (DesktopEntry, FocusLossCommits)
{
    openField ("3db");
    // Moving focus to the other editor commits "3db" as 3 dB.
    other.grabKeyboardFocus();
    pumpMessages (200);

    EXPECT_FLOAT_EQ (gain(), 3.0f);
    EXPECT_EQ (listener->begins, 1);
    EXPECT_EQ (knob->entry.field(), nullptr);
}

// Escape also makes the field lose focus, but that focus loss must write nothing, so the gain
// stays at 0 and no gesture begins.
TEST_F (DesktopEntry, EscapeAbandonsAndItsFocusLossWritesNothing)
{
    auto& field = openField ("12");
    field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (200);

    EXPECT_FLOAT_EQ (gain(), 0.0f);
    EXPECT_EQ (listener->begins, 0);
    EXPECT_EQ (knob->entry.field(), nullptr);
}
