// Start-up in fresh processes (tundrel_fresh_probe), each with a cache folder of its own, never
// the user's. Goals, on a machine where the plug-in has run before: creation within 150 ms and
// preparation plus the first block within 250 ms.
//
// startup/<cache>/<order>: cache 0 = warm (an untimed first run has saved its plans), 1 = cold
// (an empty cache every time: the first run on a machine, which measures); order 0 = activate,
// then open the editor; 1 = the editor before activation. Counters, in ms of the process's CPU
// time (every thread), mean over the runs: create, activate (preparation and the first block),
// editor (creation and first paint); *_worst: the slowest run; *_wall: wall time, mean;
// create_goal, activate_goal: the slowest run's share of its goal (at most 1 meets it).
//
// convolverPlanning/<planning>/<block>: the full rig's 13 responses in bare convolvers whose
// transforms are planned 0 = measured, 1 = estimated, 2 = patient, each run in a fresh process
// with an empty cache (plans measured on a busy machine differ from run to run). Counters, the
// median of the runs: load and worst (thread CPU time per block, mean and slowest, over the
// block's duration, 20 s of DI), prepare_ms (planning and transforming the responses);
// load_best: the fastest run's load.

#include "TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using Figures = std::map<std::string, double>;

// Runs the probe in a new process whose cache is `cache`; the figures it printed, none on failure.
Figures runProbe (const juce::File& cache, const juce::StringArray& args)
{
    juce::StringArray command { "env", "XDG_CACHE_HOME=" + cache.getFullPathName(), TUNDREL_FRESH_PROBE_PATH };
    command.addArray (args);

    juce::ChildProcess probe;
    Figures figures;
    if (! probe.start (command, juce::ChildProcess::wantStdOut))
        return figures;
    const auto output = probe.readAllProcessOutput();
    if (! probe.waitForProcessToFinish (600000) || probe.getExitCode() != 0)
        return figures;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.containsChar (' '))
            figures[line.upToFirstOccurrenceOf (" ", false, false).toStdString()] = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
    return figures;
}

// One figure over the runs.
struct Tally
{
    std::vector<double> values;

    void add (double value) { values.push_back (value); }
    double mean() const { return values.empty() ? 0.0 : std::accumulate (values.begin(), values.end(), 0.0) / (double) values.size(); }
    double worst() const { return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end()); }
    double best() const { return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end()); }
    double median() const
    {
        auto sorted = values;
        std::sort (sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
};

// Runs the probe once per iteration, each time with a cache from `cacheFor`; the figures of all runs.
template <typename CacheFor>
std::map<std::string, Tally> runsOf (benchmark::State& state, CacheFor&& cacheFor, const juce::StringArray& args)
{
    std::map<std::string, Tally> tallies;
    for (auto _ : state)
    {
        tundrel::test::TemporaryFolder fresh ("tundrel-bench-cache");
        const auto figures = runProbe (cacheFor (fresh.getFile()), args);
        if (figures.empty())
        {
            state.SkipWithError ("the probe failed");
            break;
        }
        for (const auto& [name, value] : figures)
            tallies[name].add (value);
    }
    return tallies;
}

void startup (benchmark::State& state)
{
    const bool cold = state.range (0) != 0;
    const juce::StringArray steps = state.range (1) == 0 ? juce::StringArray { "start", "activate", "editor" }
                                                         : juce::StringArray { "start", "editor", "activate" };
    tundrel::test::TemporaryFolder warm ("tundrel-bench-cache");
    if (! cold)
        runProbe (warm.getFile(), steps);

    auto tallies = runsOf (state, [&] (const juce::File& fresh) { return cold ? fresh : warm.getFile(); }, steps);
    for (const char* step : { "create", "activate", "editor" })
    {
        const std::string name (step);
        state.counters[name] = tallies[name + "_cpu_ms"].mean();
        state.counters[name + "_worst"] = tallies[name + "_cpu_ms"].worst();
        state.counters[name + "_wall"] = tallies[name + "_wall_ms"].mean();
    }
    state.counters["create_goal"] = tallies["create_cpu_ms"].worst() / 150.0;
    state.counters["activate_goal"] = tallies["activate_cpu_ms"].worst() / 250.0;
}

void convolverPlanning (benchmark::State& state)
{
    const char* planning[] { "measured", "estimated", "patient" };
    auto tallies = runsOf (state, [] (const juce::File& fresh) { return fresh; },
                           { "convolvers", planning[state.range (0)], juce::String (state.range (1)) });
    state.counters["load"] = tallies["load"].median();
    state.counters["load_best"] = tallies["load"].best();
    state.counters["worst"] = tallies["worst"].median();
    state.counters["prepare_ms"] = tallies["prepare_cpu_ms"].median();
}
} // namespace

BENCHMARK (startup)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "cold", "editor_first" })->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (convolverPlanning)->ArgsProduct ({ { 0, 1, 2 }, { 64, 128, 512 } })->ArgNames ({ "planning", "block" })->Iterations (9)->Unit (benchmark::kSecond);
