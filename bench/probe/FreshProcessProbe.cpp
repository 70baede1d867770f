// What the start-up benchmarks time in a fresh process, one run per process. Prints one line per
// figure: "<name> <value>".
//
//   tundrel_fresh_probe start [activate|editor ...]
//       The processor's creation, then the given steps in order, as a host goes through them:
//       "activate" prepares at 48 kHz for blocks of 512 and renders the first block; "editor"
//       creates the editor and paints it once. Per step: "<step>_cpu_ms" (the whole process's
//       CPU time, every thread) and "<step>_wall_ms".
//   tundrel_fresh_probe convolvers <estimated|measured|patient> <block>
//       The full rig's responses in bare convolvers whose transforms are planned that way:
//       "prepare_cpu_ms" (planning included), then over 20 s of DI "load" and "worst" (thread CPU
//       time per block, mean and slowest, over the block's duration).

#include "EngineBench.h"
#include "RigResponses.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace
{
double cpuMs (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return 1.0e3 * (double) now.tv_sec + 1.0e-6 * (double) now.tv_nsec;
}

template <typename Step>
void timeStep (const char* name, Step&& step)
{
    const double cpuStart = cpuMs (CLOCK_PROCESS_CPUTIME_ID);
    const auto wallStart = std::chrono::steady_clock::now();
    step();
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
    std::printf ("%s_cpu_ms %.3f\n%s_wall_ms %.3f\n", name, cpuMs (CLOCK_PROCESS_CPUTIME_ID) - cpuStart, name, wall.count());
}

void activate (juce::AudioProcessor& processor)
{
    constexpr int block = 512;
    processor.setRateAndBufferSizeDetails (enginebench::rate, block);
    processor.prepareToPlay (enginebench::rate, block);

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), block);
    int position = 0;
    enginebench::feed (buffer, position, buffer.getNumChannels());
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

int start (const juce::StringArray& steps)
{
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    timeStep ("create", [&] { processor.reset (createPluginFilter()); });
    for (const auto& step : steps)
    {
        if (step == "activate")
            timeStep ("activate", [&] { activate (*processor); });
        else if (step == "editor")
            timeStep ("editor", [&]
            {
                editor.reset (processor->createEditorIfNeeded());
                editor->createComponentSnapshot (editor->getLocalBounds());
            });
        else
            return 1;
    }

    if (editor != nullptr)
        processor->editorBeingDeleted (editor.get());
    return 0;
}

int convolvers (const juce::String& planningName, int blockSize)
{
    const auto planning = planningName == "estimated" ? fft::Planning::estimated
                        : planningName == "patient"   ? fft::Planning::patient
                                                      : fft::Planning::measured;
    if (blockSize <= 0 || (planning == fft::Planning::measured && planningName != "measured"))
        return 1;

    const double prepareStart = cpuMs (CLOCK_PROCESS_CPUTIME_ID);
    auto rig = rigYardstick (enginebench::rate, blockSize, planning);
    std::printf ("prepare_cpu_ms %.3f\n", cpuMs (CLOCK_PROCESS_CPUTIME_ID) - prepareStart);

    juce::AudioBuffer<float> source (1, blockSize), work (1, blockSize);
    int position = 0;
    enginebench::BlockTimer timer;
    for (int b = 0; b < (int) (20.0 * enginebench::rate / blockSize); ++b)
    {
        enginebench::feed (source, position, 1);
        timer.time ([&]
        {
            for (auto& c : rig)
                c->process (source.getReadPointer (0), work.getWritePointer (0), blockSize);
        });
    }
    const double budget = blockSize / enginebench::rate;
    std::printf ("load %.6f\nworst %.6f\n", timer.mean() / budget, timer.worst() / budget);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    int result = 1;
    if (args[0] == "start")
        result = start (juce::StringArray (args.begin() + 1, args.size() - 1));
    else if (args[0] == "convolvers" && args.size() == 3)
        result = convolvers (args[1], args[2].getIntValue());
    if (result != 0)
        std::fprintf (stderr, "usage: tundrel_fresh_probe start [activate|editor ...] | convolvers <estimated|measured|patient> <block>\n");
    return result;
}
