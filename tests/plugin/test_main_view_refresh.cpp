/*
 * Checks how the main view's timer tick turns engine figures and stored state into what the window
 * shows, and the pure functions behind that. The meter, load and statistics functions in
 * `tdx::stats` are tested directly with worked numbers. The `RefreshTest` cases change the
 * processor's state or engine levels, call `tick()`, and then read the cards, keys and panels.
 * What a tick shows depends on state it keeps between ticks: the last meter position, whether the
 * SYS panel is open, the FREQ view stored in the processor, and the last demo value it acted on.
 */
#include "main_view_fixture.h"
#include "test_state_helpers.h"

#include "editor/DemoHooks.h"
#include "editor/EngineStats.h"

#include <cmath>

namespace
{
namespace stats = tdx::stats;
using RefreshTest = uitest::MainViewTest;

// Converts decibels to linear amplitude as 10^(dB/20), so -60 dB gives 0.001 and +12 dB gives
// about 3.98.
float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

//==============================================================================
TEST (MeterLaw, PositionsOnTheSeventyTwoDecibelScale)
{
    // The table fixes a 72 dB scale from -60 dB to +12 dB, with position = (dB + 60) / 72. So -54
    // dB gives 6/72, 0 dB gives 60/72, and anything at or above +12 dB clamps to 1. Zero,
    // negative, NaN and infinite levels all read as 0.
    struct Case { const char* name; float level; float position; };
    const Case cases[] = {
        { "silence", 0.0f, 0.0f },
        { "negative", -0.5f, 0.0f },
        { "NaN", std::nanf (""), 0.0f },
        { "infinity", INFINITY, 0.0f },
        { "-60 dB", fromDb (-60.0f), 0.0f },
        { "-54 dB", fromDb (-54.0f), 6.0f / 72.0f },
        { "0 dB", 1.0f, 60.0f / 72.0f },
        { "+12 dB", fromDb (12.0f), 1.0f },
        { "+30 dB", fromDb (30.0f), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (stats::meterPosition (c.level), c.position, 1e-5f) << c.name;
}

TEST (MeterLaw, RisesAtOnceAndFallsByAFifthPerTick)
{
    // A target above the last position is taken at once.
    EXPECT_EQ (stats::meterBallistics (0.7f, 0.2f), 0.7f);
    // With a target of 0, the position keeps 0.8 of itself: 0.5 becomes 0.4.
    EXPECT_NEAR (stats::meterBallistics (0.0f, 0.5f), 0.4f, 1e-6f);
    // Falling toward a non-zero target closes a fifth of the gap: 0.3 + 0.8 × (0.5 − 0.3) = 0.46.
    EXPECT_NEAR (stats::meterBallistics (0.3f, 0.5f), 0.46f, 1e-6f);
    EXPECT_EQ (stats::meterBallistics (0.3f, std::nanf ("")), 0.3f) << "a bad last position is forgotten";

    float position = 1.0f;
    int ticks = 0;
    // Decay from full scale is 0.8^n. 0.8^20 ≈ 0.0115 is still at or above 0.01, and 0.8^21 ≈
    // 0.0092 is below it, so the loop stops after 21 ticks.
    while (position >= 0.01f)
    {
        position = stats::meterBallistics (0.0f, position);
        ++ticks;
    }
    EXPECT_EQ (ticks, 21) << "full scale to below 1 % in about 0.7 s";
}

TEST (MeterLaw, LoadRisesAtOnceAndFallsSmoothly)
{
    // A higher measured load is shown at once, like the meter's rise.
    EXPECT_EQ (stats::smoothedLoad (0.5, 0.1f), 0.5f);
    // Falling from 0.4 toward 0, the shown load lands at 0.34, which is 0.85 of 0.4.
    EXPECT_NEAR (stats::smoothedLoad (0.0, 0.4f), 0.34f, 1e-6f);
    // A NaN measurement does not spread: with a last value of 0 the result stays 0.
    EXPECT_EQ (stats::smoothedLoad (std::nan (""), 0.0f), 0.0f);
}

TEST_F (RefreshTest, MetersRepaintOnlyVisibleMovesAboveTheThreshold)
{
    auto& sub = card (0);
    // A level of 1.0 is 0 dB, which sits at 60/72 on the meter scale.
    processor.engine.stripLevels[0].store (1.0f);
    tick();
    EXPECT_NEAR (sub.meterLevel, 60.0f / 72.0f, 1e-5f);

    // -0.02 dB shifts the position by only 0.02/72 ≈ 0.0003.
    processor.engine.stripLevels[0].store (fromDb (-0.02f)); // moves the meter by less than 0.004
    const float shown = sub.meterLevel;
    tick();
    // The move is under the repaint threshold, so the card keeps the value it last drew.
    EXPECT_EQ (sub.meterLevel, shown);

    // a railed card keeps following the level without drawing it
    setPlain ("sub_mute", 1.0f);
    tick();
    processor.engine.stripLevels[0].store (0.0f);
    tick();
    // The muted card's drawn level stays frozen, while the view's own channel meter keeps falling
    // under the ballistics.
    EXPECT_EQ (sub.meterLevel, shown);
    EXPECT_LT (view->channelMeter[0], shown);
}

//==============================================================================
TEST (EngineStatistics, ElevenLinesFromVersionToXruns)
{
    // Fields not set here keep their defaults. A default latency yields the zero-latency line seen
    // in the expected list.
    EditorSurface::EngineStatistics figures;
    figures.format = "VST3";
    figures.mainOutputChannels = 1;
    figures.sampleRate = 48000.0;
    figures.blockSize = 256;
    figures.driveOversamplingLatency = 1.5f;
    figures.xruns = 2;

    // Each line is "LABEL|value". One output channel reads as MONO, 0.125 of a core prints as 12.5
    // %, and the fuzz latency prints with two decimals.
    const juce::StringArray expected {
        "VERSION|1.0.0", "FORMAT|VST3", "HOST|Some Host", "OS|Linux", "OUTPUT|MONO", "SAMPLE RATE|48000 Hz",
        "BLOCK|256 smp (host)", "LATENCY|0 smp (zero-latency convolution)", "FUZZ OS|4x, +1.50 smp in the fuzz path",
        "CPU|12.5 % of one core", "XRUNS|2 (callbacks over budget)",
    };
    // The host name and OS string are passed in and appear verbatim on their lines.
    EXPECT_EQ (stats::lines (figures, "Some Host", "Linux", 0.125f), expected);
}

TEST (EngineStatistics, LatencySaysWhereItComesFrom)
{
    // A latency of zero or less prints as 0 with the convolution wording. A positive latency names
    // the octave-up feed when that flag is set, and reads as reported to the host otherwise.
    struct Case { int samples; bool octave; const char* line; };
    const Case cases[] = {
        { 0, false, "LATENCY|0 smp (zero-latency convolution)" },
        { 512, true, "LATENCY|512 smp (octave-up feed)" },
        { 64, false, "LATENCY|64 smp (reported to the host)" },
        { -3, false, "LATENCY|0 smp (zero-latency convolution)" },
    };
    for (const auto& c : cases)
    {
        EditorSurface::EngineStatistics figures;
        figures.latencySamples = c.samples;
        figures.octaveFeedDelays = c.octave;
        // Index 7 is the eighth line, LATENCY, in the fixed order of the lines.
        EXPECT_EQ (stats::lines (figures, {}, {}, 0.0f)[7], c.line);
    }
}

// A zero-sample host block must not overwrite the block size. The figure stays at the last real
// block, 256, not the 512 given to prepareToPlay.
TEST (EngineStatistics, AnEmptyHostBlockKeepsTheLastBlockSize)
{
    TundrelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 256), empty (2, 0);
    juce::MidiBuffer midi;

    processor.processBlock (block, midi);
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.engineStatistics().blockSize, 256);
}

TEST_F (RefreshTest, SysKeyShowsTheStatisticsAndTheyFollowOnlyWhileShown)
{
    click (*view->sysButton);
    ASSERT_TRUE (view->infoPanel->isVisible());
    ASSERT_EQ (view->infoPanel->lines.size(), 11);
    EXPECT_TRUE (view->infoPanel->lines[0].startsWith ("VERSION|"));
    EXPECT_TRUE (view->infoPanel->lines[10].startsWith ("XRUNS|"));
    // The clipboard form starts with a title line and pads each label with spaces where the panel
    // uses '|'.
    EXPECT_TRUE (tdx::InfoPanel::clipboardText (view->infoPanel->lines).startsWith ("Tundrel SYS\nVERSION      1.0.0"));

    // Set above what the engine reports, so a tick while the panel is shown has to bring the
    // figure down.
    view->cpuLoad = 0.5f;
    tick();
    EXPECT_LT (view->cpuLoad, 0.5f) << "the load falls smoothly while shown";

    view->infoPanel->onDismiss(); // a click on the panel
    EXPECT_FALSE (view->sysButton->getToggleState());
    const float kept = view->cpuLoad;
    // With the panel closed, ticks stop updating the load figure.
    tick();
    EXPECT_EQ (view->cpuLoad, kept) << "closed, the figure stops";
}

//==============================================================================
struct FreqStep
{
    // Button label expected after the press.
    const char* text;
    // Expected plain value of the "analyzer" parameter after the press.
    float analyzer;
    // Expected "freqView" state property after the press.
    const char* view;
};

TEST_F (RefreshTest, FreqCyclesOffAllPrePostAndOnlyTheSwitchIsUndoable)
{
    setPlain ("analyzer", 0.0f);
    tick();
    EXPECT_EQ (view->freqButton->getButtonText(), "FREQ:OFF");

    // Starting from OFF, presses cycle ALL, PRE, POST, OFF, ALL. Switching off leaves the stored
    // view at "post", and switching on resets it to "all".
    const FreqStep steps[] = {
        { "FREQ:ALL", 1.0f, "all" }, { "FREQ:PRE", 1.0f, "pre" }, { "FREQ:POST", 1.0f, "post" },
        { "FREQ:OFF", 0.0f, "post" }, { "FREQ:ALL", 1.0f, "all" },
    };
    for (const auto& step : steps)
    {
        click (*view->freqButton);
        EXPECT_EQ (view->freqButton->getButtonText(), step.text);
        EXPECT_EQ (plain ("analyzer"), step.analyzer) << step.text;
        EXPECT_EQ (processor.getStateProperty ("freqView").toString(), step.view) << step.text;
    }

    // ALL -> PRE -> POST -> OFF, then undo: on again at POST
    for (int i = 0; i < 3; ++i)
        click (*view->freqButton);
    ASSERT_EQ (view->freqButton->getButtonText(), "FREQ:OFF");
    // Undo brings back only the analyzer switch. The stored view is still "post", so the label
    // reads FREQ:POST after the tick.
    ASSERT_TRUE (view->undoEngine.undo());
    tick();
    EXPECT_EQ (view->freqButton->getButtonText(), "FREQ:POST");

    // the view steps themselves record nothing: the next undo is the switch-on before them
    ASSERT_TRUE (view->undoEngine.undo());
    tick();
    EXPECT_EQ (view->freqButton->getButtonText(), "FREQ:OFF");
    // Undo never touched the stored view, so it still reads "post" even with the analyzer off.
    EXPECT_EQ (processor.getStateProperty ("freqView").toString(), "post");
}

// One press from each stored view: the cycle's own steps, and a view that is none of them ends
// the cycle as POST does.
struct FreqTest : RefreshTest
{
    statetest::ScopedTemporaryHome home;
};

TEST_F (FreqTest, FromEachStoredView)
{
    struct Case { const char* stored; float analyzerBefore; float analyzer; const char* view; const char* text; };
    // With the analyzer on, "all" (or no property) advances to "pre" and "pre" advances to "post".
    // Any other stored string, including "post", an unknown word or a different case, switches the
    // analyzer off and leaves the string as it was. With the analyzer off, a press switches it on
    // and stores "all".
    const Case cases[] = {
        { nullptr, 1.0f, 1.0f, "pre", "FREQ:PRE" }, // absent reads as "all"
        { "all", 1.0f, 1.0f, "pre", "FREQ:PRE" },
        { "pre", 1.0f, 1.0f, "post", "FREQ:POST" },
        { "post", 1.0f, 0.0f, "post", "FREQ:OFF" },
        { "garbage", 1.0f, 0.0f, "garbage", "FREQ:OFF" },
        { "", 1.0f, 0.0f, "", "FREQ:OFF" },
        { "ALL", 1.0f, 0.0f, "ALL", "FREQ:OFF" },
        { "garbage", 0.0f, 1.0f, "all", "FREQ:ALL" },
    };

    for (const auto& c : cases)
    {
        const juce::String label = c.stored != nullptr ? juce::String ("\"") + c.stored + "\"" : juce::String ("absent");
        // Removing the property tests the default read, not a stored value.
        if (c.stored != nullptr)
            processor.setStateProperty ("freqView", c.stored);
        else
            processor.apvts.state.removeProperty ("freqView", nullptr);
        setPlain ("analyzer", c.analyzerBefore);
        // The tick lets the view pick up the stored view and switch before the press.
        tick();

        click (*view->freqButton);
        EXPECT_EQ (plain ("analyzer"), c.analyzer) << label;
        EXPECT_EQ (processor.getStateProperty ("freqView").toString(), c.view) << label;
        EXPECT_EQ (view->freqButton->getButtonText(), c.text) << label;
    }
}

TEST_F (RefreshTest, ExpertAndHelpSetElsewhereReachKeysCardsAndOpenPanels)
{
    powerAllGroups();
    // The panels are opened first so the test can check that state changes reach panels that
    // already exist.
    view->toggleDialIn (0);
    view->toggleScPanel (rowOf (0));
    ASSERT_NE (view->dialInPanel, nullptr);
    ASSERT_NE (view->scPanel, nullptr);

    // Both modes are written to the processor's state rather than pressed on the keys. The next
    // tick must mirror them onto keys, cards and open panels.
    processor.setStateProperty ("expertMode", true);
    processor.setStateProperty ("helpMode", true);
    tick();

    EXPECT_TRUE (view->expertButton->getToggleState());
    EXPECT_TRUE (view->dialInPanel->expertPage);
    for (auto* strip : view->stripCards)
        EXPECT_TRUE (strip->expert);
    EXPECT_TRUE (view->helpButton->getToggleState());
    EXPECT_NE (view->tooltipWindow, nullptr);
    EXPECT_TRUE (view->dialInPanel->helpHover);
    EXPECT_TRUE (view->scPanel->dials[0]->showValueOnHover);
    EXPECT_TRUE (card (0).eqDials[0]->showValueOnHover);

    // The key acts without a tick: it writes helpMode and tears down the tooltip window and panel
    // hover at once.
    click (*view->helpButton); // off from the key
    EXPECT_FALSE ((bool) processor.getStateProperty ("helpMode"));
    EXPECT_EQ (view->tooltipWindow, nullptr);
    EXPECT_FALSE (view->dialInPanel->helpHover);
}

TEST_F (RefreshTest, UndoOfANameShowsAtTheNextTick)
{
    activateUser (0);
    view->renameUser (0, "Growl");
    tick();
    EXPECT_EQ (view->userCard (0).displayName, "Growl");

    ASSERT_TRUE (view->undoEngine.undo());
    tick();
    // Undoing the rename restores the profile's built-in label, and the card shows it only after
    // the next tick.
    EXPECT_EQ (view->userCard (0).displayName, strips::userCabs[0].label);
}

//==============================================================================
struct DemoHooksOn
{
    // Hooks stay switched on only for this object's lifetime, so later tests see them off again.
    DemoHooksOn() { tdx::demo::enableHooks (true); }
    ~DemoHooksOn() { tdx::demo::enableHooks (false); }
};

TEST_F (RefreshTest, TheDemoHookIsIgnoredUnlessSwitchedOn)
{
    processor.setStateProperty ("benchUiDemo", "importnote");
    tick();
    EXPECT_FALSE (view->noticePanel.isVisible()) << "a project cannot drive the window";
    // lastDemo stays empty, so the value was not even recorded while the hooks were off.
    EXPECT_TRUE (view->lastDemo.isEmpty());
}

TEST_F (RefreshTest, EachDemoValueActsOncePerChange)
{
    const DemoHooksOn hooks;
    processor.setStateProperty ("benchUiDemo", "importnote");
    tick();
    EXPECT_TRUE (view->noticePanel.isVisible());
    EXPECT_EQ (view->noticePanel.title, "IMPORT // SONDERLIFT: MY PRESET");
    EXPECT_TRUE (view->noticePanel.body.startsWith ("Close, not identical"));
    // The parameter still sits at its default, converted from the normalised default to plain
    // units: the demo only shows the note.
    EXPECT_EQ (plain ("glue"), processor.apvts.getParameter ("glue")->convertFrom0to1 (
                                   processor.apvts.getParameter ("glue")->getDefaultValue()))
        << "nothing is applied";

    view->noticePanel.setVisible (false);
    tick();
    // The value is unchanged from the last one acted on, so the hidden panel is not reopened.
    EXPECT_FALSE (view->noticePanel.isVisible()) << "the same value again does nothing";

    processor.setStateProperty ("benchUiDemo", "hover");
    tick();
    EXPECT_TRUE (card (0).eqDials[0]->alwaysShowValue);

    // Returning to a value after a different one counts as a change and acts again.
    processor.setStateProperty ("benchUiDemo", "importnote");
    tick();
    EXPECT_TRUE (view->noticePanel.isVisible());
}
} // namespace

namespace
{
//==============================================================================
// A cached tag newer than the running version shows the link as the window opens, without a request.
TEST (UpdateLink, ACachedNewerReleaseShowsAtOpening)
{
    struct Case { const char* tag; bool shown; };
    // A tag with a leading "V" still compares as newer. Tags equal to or older than the running
    // version, and an empty tag, keep the link hidden.
    const Case cases[] = { { "V1.2.0", true }, { "1.0.0", false }, { "0.9.9", false }, { "", false } };

    for (const auto& c : cases)
    {
        statetest::ScopedTemporaryHome home;
        TundrelProcessor processor;
        const auto cache = tdx::UpdateCheck::cacheFileBeside (processor.getUserPresetDir());
        // The cache is stamped one hour in the past (3600 × 1000 ms).
        ASSERT_TRUE (tdx::update::writeCache (cache, { juce::Time::currentTimeMillis() - 3600 * 1000, c.tag }));

        // Building the view reads the cache straight away, before any tick.
        TundrelEditor::Content view (processor);
        EXPECT_EQ (view.updateLink.isVisible(), c.shown) << c.tag;
        if (c.shown)
        {
            EXPECT_EQ (view.updateLink.getButtonText(), juce::String::fromUTF8 ("UPDATE \xe2\x86\x92 ") + c.tag);
        }
        // The link target is the releases page whether or not the link is shown.
        EXPECT_EQ (view.updateLink.getURL().toString (false), tdx::update::releasesPage().toString (false));
        EXPECT_FALSE (view.updateCheck->isChecking()) << "the cache is an hour old: no request";
    }
}
} // namespace
