// Cost of the host's state calls on a processor with every parameter away from its default, and
// of migrating a version-1 state: hosts save on every autosave and restore on project load.

#include "plugin/PluginProcessor.h"
#include "state/Migration.h"

#include "HostileStates.h"

#include <benchmark/benchmark.h>

#include <functional>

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

// Hostile states and presets of every shape at the sizes hosts and files reach: restore (or
// preset load) and the next save must both stay far below a tenth of a second.
constexpr size_t hostStateBytes = 589 * 1000;
constexpr size_t presetBytes = (1 << 20) - 64;

// Arguments: shape index, state version, and 0 to time the restore or 1 to time the save after it.
void hostileArguments (benchmark::internal::Benchmark* bench)
{
    for (int shape = 0; shape < (int) std::size (hostile::shapes); ++shape)
        for (int version : { 5, 10 })
            for (int timeSave : { 0, 1 })
                bench->Args ({ shape, version, timeSave });
    bench->Unit (benchmark::kMillisecond);
}

std::string hostileText (benchmark::State& state, size_t bytes)
{
    const auto& [shape, name] = hostile::shapes[(size_t) state.range (0)];
    state.SetLabel (juce::String (name).toStdString() + (state.range (2) != 0 ? " save" : " restore"));
    return hostile::stateText (shape, (int) state.range (1), bytes);
}

void timeRestoreOrSave (benchmark::State& state, TundrelProcessor& processor, const std::function<void()>& restore)
{
    const bool timeSave = state.range (2) != 0;
    if (timeSave)
        restore();

    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        if (timeSave)
            processor.getStateInformation (saved);
        else
            restore();
    }
}

void BM_HostileHostState (benchmark::State& state)
{
    const auto blob = hostile::stateBlob (hostileText (state, hostStateBytes));
    TundrelProcessor processor;
    timeRestoreOrSave (state, processor, [&] { processor.setStateInformation (blob.data(), (int) blob.size()); });
}
BENCHMARK (BM_HostileHostState)->Apply (hostileArguments);

void BM_HostilePreset (benchmark::State& state)
{
    const juce::TemporaryFile preset (".xml");
    preset.getFile().replaceWithText (hostileText (state, presetBytes));
    TundrelProcessor processor;
    timeRestoreOrSave (state, processor, [&] { processor.loadUserPresetFile (preset.getFile()); });
}
BENCHMARK (BM_HostilePreset)->Apply (hostileArguments);
} // namespace
