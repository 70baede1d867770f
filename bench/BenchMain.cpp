// Benchmark main for every bench/*.cpp: the processor needs JUCE's message manager.
//
// TUNDREL_BENCH_WISDOM=file: the FFT plans come from that FFTW wisdom file (written at the end,
// with what this run planned), so that runs compared instruction by instruction use the same
// transforms; FFTW's timed planning picks differently in every process.

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    const char* wisdom = std::getenv ("TUNDREL_BENCH_WISDOM");
    if (wisdom != nullptr)
    {
        fftwf_import_wisdom_from_filename (wisdom);
        fftw_import_wisdom_from_filename ((std::string (wisdom) + ".double").c_str());
    }

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (wisdom != nullptr)
    {
        fftwf_export_wisdom_to_filename (wisdom);
        fftw_export_wisdom_to_filename ((std::string (wisdom) + ".double").c_str());
    }
    return 0;
}
