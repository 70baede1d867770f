/*
 * Checks the modal overlays: ConfirmPanel's keys and buttons, InfoPanel's clipboard text and its
 * timed COPIED label, click-to-dismiss on the info and notice panels and the scrim, and
 * NoticePanel's drawing. ConfirmSetup records callbacks in the order they fire. The confirm entry
 * also records whether the panel was still visible, so "dismiss,confirm:hidden" shows that the
 * panel hides and dismisses before the action runs. The drawing tests render the panels with
 * snapshot and compare pixels with samePixels, either against another render or against an image
 * drawn by hand.
 */
#include <gtest/gtest.h>

#include "editor/Overlays.h"
#include "test_ui_support.h"

using namespace uitest;

namespace
{
struct ConfirmSetup
{
    ConfirmSetup()
    {
        panel.setBounds (0, 0, 470, 140);
        panel.setVisible (true);
        // Capturing this and reading visibility when the callback fires shows whether the panel
        // was already hidden when the action ran.
        panel.onConfirm = [this] { events.add ("confirm:" + juce::String (panel.isVisible() ? "shown" : "hidden")); };
        panel.onDismiss = [this] { events.add ("dismiss"); };
    }

    tdx::ConfirmPanel panel;
    juce::StringArray events;
};
} // namespace

TEST (UiOverlays, ConfirmKeysConfirmCancelOrPassThrough)
{
    // The used field is what keyPressed must return; it also decides whether the panel should
    // still be visible afterwards.
    struct Case { juce::KeyPress key; bool used; const char* expected; };
    const Case cases[] {
        { juce::KeyPress (juce::KeyPress::returnKey), true, "dismiss,confirm:hidden" },
        { juce::KeyPress (juce::KeyPress::escapeKey), true, "dismiss" },
        { juce::KeyPress ('x'), false, "" },
        { juce::KeyPress (juce::KeyPress::spaceKey), false, "" },
    };

    for (const auto& c : cases)
    {
        // A fresh panel per case is needed because a confirm clears onConfirm, as the next test
        // shows.
        ConfirmSetup fresh;
        EXPECT_EQ (fresh.panel.keyPressed (c.key), c.used) << c.key.getTextDescription();
        EXPECT_EQ (fresh.events.joinIntoString (","), c.expected) << c.key.getTextDescription();
        EXPECT_EQ (fresh.panel.isVisible(), ! c.used);
    }
}

TEST (UiOverlays, ConfirmButtonsHideAndDismissBeforeTheActionWhichRunsAtMostOnce)
{
    struct Case
    {
        const char* name;
        // A pointer to member lets one loop press either button on each fresh panel.
        std::unique_ptr<tdx::SquareButton> tdx::ConfirmPanel::*button;
        const char* expected;
    };
    const Case cases[] {
        { "REMOVE", &tdx::ConfirmPanel::removeButton, "dismiss,confirm:hidden" },
        { "CANCEL", &tdx::ConfirmPanel::cancelButton, "dismiss" },
    };

    for (const auto& c : cases)
    {
        ConfirmSetup setup;
        auto& panel = setup.panel;
        (panel.*c.button)->triggerClick();
        settle();
        EXPECT_EQ (setup.events.joinIntoString (","), c.expected) << c.name;
        // After either button the action is cleared, so it can run at most once.
        EXPECT_EQ (panel.onConfirm, nullptr) << c.name;
        EXPECT_FALSE (panel.isVisible()) << c.name;

        panel.setVisible (true);
        panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // A later Return only dismisses, because no action is left to run.
        EXPECT_EQ (setup.events.joinIntoString (","), c.expected + juce::String (",dismiss")) << c.name << ": the action is gone";
    }
}

TEST (UiOverlays, ConfirmButtonsAreAlwaysOnPushKeysInTheBottomRow)
{
    ConfirmSetup setup;
    auto& panel = setup.panel;
    panel.resized();
    // With the panel 470 x 140, the remove button sits 16 px from the right edge (470-16-86 = 368)
    // and 12 px above the bottom (140-12-24 = 104); cancel sits 8 px to its left (368-8-86 = 274).
    EXPECT_EQ (panel.removeButton->getBounds(), juce::Rectangle<int> (368, 104, 86, 24));
    EXPECT_EQ (panel.cancelButton->getBounds(), juce::Rectangle<int> (274, 104, 86, 24));

    panel.removeButton->triggerClick();
    settle();
    // Both keys report on after the click, as the test name says they always do.
    EXPECT_TRUE (panel.removeButton->getToggleState());
    EXPECT_TRUE (panel.cancelButton->getToggleState());
    EXPECT_TRUE (panel.getWantsKeyboardFocus());
}

TEST (UiOverlays, InfoPanelCopyTextPadsKeysTo13Columns)
{
    const juce::StringArray lines { "BLOCK|512", "CPU|3.2 %", "SAMPLERATEXYZ|48000", "LONGER THAN 13|x", "NOBAR", "A|b|c" };
    // Each key is padded to 13 columns with no separator, and longer keys are neither cut nor
    // spaced ("SAMPLERATEXYZ48000"). A line with no bar gives a padded key and an empty value.
    // Only the first bar splits, so "A|b|c" keeps "b|c" as its value.
    EXPECT_EQ (tdx::InfoPanel::clipboardText (lines),
               "Tundrel SYS\n"
               "BLOCK        512\n"
               "CPU          3.2 %\n"
               "SAMPLERATEXYZ48000\n"
               "LONGER THAN 13x\n"
               "NOBAR        \n"
               "A            b|c");
    // An empty list gives only the header line, with no trailing newline.
    EXPECT_EQ (tdx::InfoPanel::clipboardText ({}), "Tundrel SYS");
}

TEST (UiOverlays, InfoPanelCopyShowsCopiedFor900ms)
{
    tdx::InfoPanel panel;
    panel.setBounds (0, 0, 430, 262);
    panel.lines = { "BLOCK|512" };
    // For a 430 px panel the button ends 16 px from the right: 430-16-64 = 350.
    EXPECT_EQ (panel.copyButton->getBounds(), juce::Rectangle<int> (350, 11, 64, 20));
    EXPECT_FALSE (panel.copyButton->getClickingTogglesState());

    // JUCE's timer thread counts a new timer down from its last wake-up, up to 100 ms before the
    // timer existed, so a 900 ms timer may fire that much early; a busy machine makes it late.
    constexpr double delayMs = 900.0, earlyMs = 150.0;
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    const auto firstClick = now();
    panel.copyButton->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (panel.copyButton->getButtonText(), "COPIED");

    // By about 450 ms the label should still read COPIED; if it has already reverted, it must at
    // least be no earlier than 900-150 = 750 ms after the first click.
    pumpMessages (430);
    if (panel.copyButton->getButtonText() != "COPIED")
    {
        ASSERT_GE (now() - firstClick, delayMs - earlyMs) << "reverted too soon";
        GTEST_SKIP() << "the machine was too slow to click twice within 900 ms";
    }

    const auto secondClick = now();
    panel.copyButton->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (panel.copyButton->getButtonText(), "COPIED");

    // The first click's timer reverts the text; the second one does not extend it.
    while (panel.copyButton->getButtonText() == "COPIED" && now() - firstClick < 3000.0)
        pumpMessages (5);

    const auto reverted = now();
    EXPECT_EQ (panel.copyButton->getButtonText(), "COPY");
    EXPECT_GE (reverted - firstClick, delayMs - earlyMs);
    // The revert coming under 750 ms after the second click shows that the first click's timer did
    // the revert, and that the second click did not restart it.
    EXPECT_LT (reverted - secondClick, delayMs - earlyMs);
    pumpMessages (1000);
    // A further second with no change shows that no second timer reverts the label again.
    EXPECT_EQ (panel.copyButton->getButtonText(), "COPY");
}

TEST (UiOverlays, InfoPanelGoneBeforeItsTimerIsHarmless)
{
    {
        tdx::InfoPanel panel;
        panel.copyButton->triggerClick();
        pumpMessages (20);
    }
    // Pumping past the 900 ms delay lets any leftover timer fire after the panel is gone; reaching
    // SUCCEED means nothing touched the dead panel.
    pumpMessages (1000);
    SUCCEED();
}

TEST (UiOverlays, InfoPanelCopiesToTheSystemClipboard)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    tdx::InfoPanel panel;
    panel.lines = { "BLOCK|512" };
    panel.copyButton->triggerClick();
    pumpMessages (20);
    // The copied text is the same clipboardText format, read back from the system clipboard.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "Tundrel SYS\nBLOCK        512");
}

TEST (UiOverlays, ClicksDismissInfoAndNoticePanelsAndReachTheScrim)
{
    const auto click = [] (juce::Component& c) { c.mouseDown (mouseAt (c, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false)); };

    int dismissed = 0, scrimClicks = 0;
    tdx::InfoPanel info;
    info.onDismiss = [&] { ++dismissed; };
    click (info);
    EXPECT_EQ (dismissed, 1);

    tdx::NoticePanel notice;
    notice.setVisible (true);
    click (notice);
    EXPECT_FALSE (notice.isVisible());

    tdx::Scrim scrim;
    // A click before onClick is set must do nothing; only the second click is counted.
    click (scrim);
    scrim.onClick = [&] { ++scrimClicks; };
    click (scrim);
    EXPECT_EQ (scrimClicks, 1);
}

TEST (UiOverlays, NoticeBodyShowsAtMostFourteenLines)
{
    const auto render = [] (int numLines)
    {
        juce::StringArray lines;

        for (int line = 1; line <= numLines; ++line)
            lines.add ("line " + juce::String (line));

        tdx::NoticePanel panel;
        panel.setBounds (0, 0, 560, 280);
        panel.title = "NOTICE";
        panel.body = lines.joinIntoString ("\n");
        return snapshot (panel);
    };

    const auto fourteen = render (14);
    // Twenty lines render exactly like fourteen, while thirteen render differently, so the cap is
    // exactly fourteen.
    EXPECT_TRUE (samePixels (fourteen, render (20)));
    EXPECT_FALSE (samePixels (fourteen, render (13)));
}

TEST (UiOverlays, NoticeHintIsInTheBodysPlainFont)
{
    tdx::NoticePanel panel;
    panel.setBounds (0, 0, 560, 280);
    panel.body = "body";
    const auto shown = snapshot (panel);

    juce::Image expected (juce::Image::ARGB, 560, 280, true);
    {
        juce::Graphics g (expected);
        g.setColour (qcw::ink.withAlpha (0.97f));
        g.fillAll();
        g.setColour (qcw::mute2.withAlpha (0.7f));
        g.setFont (qcw::mono (11.0f, false));
        // The hand-drawn image has only the background and the hint, drawn in the non-bold 11 pt
        // mono font inside a 16 x 10 px inset.
        g.drawText ("click to dismiss", juce::Rectangle<int> (16, 10, 528, 260), juce::Justification::bottomRight, false);
    }

    // The region covers the bottom-right corner up to the inset's edge (360+184 = 544 = 16+528,
    // 240+30 = 270 = 10+260), where only the hint is drawn.
    const juce::Rectangle<int> hint (360, 240, 184, 30);
    EXPECT_TRUE (samePixels (shown.getClippedImage (hint), expected.getClippedImage (hint)));
}
