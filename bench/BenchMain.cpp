// Benchmark main for every bench/*.cpp: the processor needs JUCE's message manager. The
// benchmarks open editors and save plans like the tests do, so they run in the same temporary
// home; a cache folder given inside the build, source or temporary folder is kept, so that runs
// compared with each other can share their FFT plans.

#include "Sandbox.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    tundrel::sandbox::enter();
    const auto status = [&]
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }();
    return tundrel::sandbox::leave (status);
}
