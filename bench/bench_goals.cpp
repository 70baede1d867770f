// The engine's speed goals in one run per block size at 48 kHz: the full rig and the default
// patch, each over 60 s of DI, against the yardstick (the full rig's 13 responses in bare
// partitioned convolvers, nothing else) over the same audio. Thread CPU time throughout.
// Counters: rig, defaults, yardstick = mean CPU time per block / block duration (share of one
// core); rig_x = rig / yardstick; rig_worst = the rig's slowest block / block duration.

#include "EngineBench.h"
#include "RigResponses.h"

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using namespace enginebench;
constexpr double seconds = 60.0;

BlockTimer runProcessor (Setting setting, int blockSize)
{
    PlayingProcessor playing (setting, blockSize);
    BlockTimer timer;
    for (int b = 0; b < (int) (seconds * rate / blockSize); ++b)
    {
        playing.nextInput();
        timer.time ([&] { playing.play(); });
    }
    return timer;
}

BlockTimer runYardstick (int blockSize)
{
    auto convolvers = rigYardstick (rate, blockSize);
    juce::AudioBuffer<float> source (1, blockSize), work (1, blockSize);
    int position = 0;
    BlockTimer timer;
    for (int b = 0; b < (int) (seconds * rate / blockSize); ++b)
    {
        feed (source, position, 1);
        timer.time ([&]
        {
            for (auto& c : convolvers)
                c->process (source.getReadPointer (0), work.getWritePointer (0), blockSize);
        });
    }
    return timer;
}

void goals (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double budget = blockSize / rate;
    for (auto _ : state)
    {
        const auto rig = runProcessor (Setting::fullRig, blockSize);
        const auto defaults = runProcessor (Setting::defaults, blockSize);
        const auto yardstick = runYardstick (blockSize);
        state.counters["rig"] = rig.mean() / budget;
        state.counters["defaults"] = defaults.mean() / budget;
        state.counters["yardstick"] = yardstick.mean() / budget;
        state.counters["rig_x"] = rig.mean() / yardstick.mean();
        state.counters["rig_worst"] = rig.worst() / budget;
    }
}
} // namespace

BENCHMARK (goals)->Arg (64)->Arg (128)->Arg (512)->Iterations (1)->Unit (benchmark::kSecond);
