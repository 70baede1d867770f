// One refresh of the editor with everything on screen at once: every group powered and two user
// strips, meters moving, the spectrum on, an SC panel and the statistics open (a TWEAK panel would
// take the spectrum's place, so the side panel is the busier case). The refresh runs
// 30 times a second, so 1 ms per tick is 3 % of a core. The audio that feeds the meters and the
// spectrum between ticks is rendered outside the timing.

#include "PluginEditor.h"
#include "PluginProcessor.h"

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

void BM_TimerTickEverythingShown (benchmark::State& state)
{
    TundrelProcessor processor;
    for (const auto& group : strips::groups)
        setPlain (processor, "grp_" + juce::String (group.id) + "_on", 1.0f);
    for (const auto* prefix : { "usr1", "usr2" })
    {
        setPlain (processor, juce::String (prefix) + "_active", 1.0f);
        setPlain (processor, juce::String (prefix) + "_drive", 1.0f);
    }
    setPlain (processor, "analyzer", 1.0f);
    processor.prepareToPlay (sampleRate, blockSize);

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

    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (7);
    int tick = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        renderBetweenTicks (processor, block, random, tick++);
        state.ResumeTiming();

        view.timerCallback();
    }
}
BENCHMARK (BM_TimerTickEverythingShown)->Unit (benchmark::kMicrosecond);
} // namespace
