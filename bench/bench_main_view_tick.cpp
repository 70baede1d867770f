// One refresh of the editor with everything on screen at once: every group powered and two user
// strips, meters moving, the spectrum on, an SC panel and the statistics open (a TWEAK panel would
// take the spectrum's place, so the side panel is the busier case). The refresh runs
// 30 times a second, so 1 ms per tick is 3 % of a core. The audio that feeds the meters and the
// spectrum between ticks is rendered outside the timing. Also the refresh with the EQ map open,
// which repaints the map on every tick.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int samplesPerTick = 1600; // 48 kHz at 30 Hz
constexpr int blockSize = 400;

void setPlain (TundrelProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Four blocks of noise whose level changes from tick to tick, so the meters keep moving.
void renderBetweenTicks (TundrelProcessor& processor, juce::AudioBuffer<float>& block, juce::Random& random, int tick)
{
    juce::MidiBuffer midi;
    const float level = tick % 2 == 0 ? 0.5f : 0.05f;
    for (int done = 0; done < samplesPerTick; done += blockSize)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (channel, i, level * (2.0f * random.nextFloat() - 1.0f));
        processor.processBlock (block, midi);
    }
}

// Every group powered, the spectrum on, the engine prepared.
void prepareBusyProcessor (TundrelProcessor& processor)
{
    for (const auto& group : strips::groups)
        setPlain (processor, juce::String (strips::groupPowerId (group)), 1.0f);
    setPlain (processor, "analyzer", 1.0f);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Times `tick` once per refresh, the audio between refreshes rendered outside the timing.
template <typename Tick>
void tickRepeatedly (benchmark::State& state, TundrelProcessor& processor, Tick&& tick)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (7);
    int count = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        renderBetweenTicks (processor, block, random, count++);
        state.ResumeTiming();

        tick();
    }
}

void BM_TimerTickEverythingShown (benchmark::State& state)
{
    TundrelProcessor processor;
    for (const auto* prefix : { "usr1", "usr2" })
    {
        setPlain (processor, juce::String (prefix) + "_active", 1.0f);
        setPlain (processor, juce::String (prefix) + "_drive", 1.0f);
    }
    prepareBusyProcessor (processor);

    TundrelEditor::Content view (processor);
    view.stopTimer(); // ticked here, and only here
    view.toggleScPanel (view.channelToPos[(size_t) strips::driveSlotStrip[0]]);
    view.sysButton->setToggleState (true, juce::dontSendNotification);
    view.sysClicked();

    if (! view.analyzerView->isVisible() || view.scPanel == nullptr || ! view.infoPanel->isVisible())
    {
        state.SkipWithError ("the view is not in the state this benchmark measures");
        return;
    }

    tickRepeatedly (state, processor, [&view] { view.timerCallback(); });
}
BENCHMARK (BM_TimerTickEverythingShown)->Unit (benchmark::kMicrosecond);

// The EQ map open in the window at its opening size, every fixed strip powered and shaped: the
// tick (analysis, dials) and the repaint of the map it asks for, with what lies under it.
void BM_TimerTickMapOpen (benchmark::State& state)
{
    TundrelProcessor processor;
    for (int strip = 0; strip < strips::numFixedStrips; ++strip)
    {
        const juce::String prefix (strips::channels[(size_t) strip].id);
        setPlain (processor, prefix + "_eq_gain", strip % 2 == 0 ? 6.0f : -4.0f);
        setPlain (processor, prefix + "_eq_hpf", 40.0f + 20.0f * (float) strip);
    }
    prepareBusyProcessor (processor);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize (TundrelEditor::openWidth, TundrelEditor::openHeight);
    auto& view = *dynamic_cast<TundrelEditor&> (*editor).content;
    view.stopTimer();
    view.setGraphView (true, 3);

    if (view.eqGraph == nullptr || ! view.eqGraph->isVisible())
    {
        state.SkipWithError ("the map is not open");
        return;
    }

    const auto mapArea = editor->getLocalArea (view.eqGraph.get(), view.eqGraph->getLocalBounds());
    juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    tickRepeatedly (state, processor, [&]
    {
        view.timerCallback();
        juce::Graphics g (window);
        g.reduceClipRegion (mapArea);
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (window.getPixelAt (mapArea.getCentreX(), mapArea.getCentreY()));
    });
}
BENCHMARK (BM_TimerTickMapOpen)->Unit (benchmark::kMicrosecond);
} // namespace
