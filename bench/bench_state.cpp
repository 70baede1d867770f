// Cost of the host's state calls on a processor with every parameter away from its default, and
// of migrating a version-1 state: hosts save on every autosave and restore on project load.

#include "PluginProcessor.h"
#include "state/Migration.h"

#include <benchmark/benchmark.h>

namespace
{
void moveEveryParameter (TundrelProcessor& processor)
{
    juce::Random random (5);
    for (auto* param : processor.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
}

void BM_SaveState (benchmark::State& state)
{
    TundrelProcessor processor;
    moveEveryParameter (processor);
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (BM_SaveState)->Unit (benchmark::kMicrosecond);

// Alternates two states so every restore really changes all parameters.
void BM_RestoreState (benchmark::State& state)
{
    TundrelProcessor processor;
    juce::MemoryBlock defaults, moved;
    processor.getStateInformation (defaults);
    moveEveryParameter (processor);
    processor.getStateInformation (moved);

    bool flip = false;
    for (auto _ : state)
    {
        const auto& block = (flip = ! flip) ? defaults : moved;
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
}
BENCHMARK (BM_RestoreState)->Unit (benchmark::kMicrosecond);

void BM_MigrateVersion1 (benchmark::State& state)
{
    const auto source = juce::parseXML (R"(<PARAMS><PARAM id="lofx57_gain" value="0"/><PARAM id="sub_gain" value="-3"/></PARAMS>)");
    for (auto _ : state)
    {
        juce::XmlElement xml (*source);
        migrateState (xml);
        benchmark::DoNotOptimize (xml.getNumChildElements());
    }
}
BENCHMARK (BM_MigrateVersion1)->Unit (benchmark::kMicrosecond);
} // namespace
