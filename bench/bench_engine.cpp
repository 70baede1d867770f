// processBlock for three settings (defaults, full rig, all silent) at 48 kHz, and the first two
// at 96 and 192 kHz too (args: block size, rate), and bare
// convolutions holding the full rig's active responses, measured in the same run: the
// framework's (bareConvolutions) and our own (yardstick, the goals' reference, short enough to
// run under callgrind next to processBlock).
// Counters: load = mean CPU time per block / block duration; worst = slowest single block / block duration.

#include "EngineBench.h"
#include "RigResponses.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace enginebench;

void processBlock (benchmark::State& state, Setting setting)
{
    const int blockSize = (int) state.range (0);
    const double sampleRate = (double) state.range (1);
    PlayingProcessor playing (setting, blockSize, sampleRate);

    BlockTimer timer;
    for (auto _ : state)
    {
        state.PauseTiming();
        playing.nextInput();
        state.ResumeTiming();
        timer.time ([&] { playing.play(); });
    }
    timer.report (state, blockSize, {}, sampleRate);
}

// Times `convolveAll` (DI block in, work buffer to use) once per iteration on the benchmark's DI,
// after half a second of it, so that the longest responses hear a full history as in the rig.
template <typename ConvolveAll>
void timeMonoBlocks (benchmark::State& state, int blockSize, ConvolveAll&& convolveAll)
{
    juce::AudioBuffer<float> source (1, blockSize), work (1, blockSize);
    int position = 0;
    for (int b = 0; b < (int) (0.5 * rate / blockSize); ++b)
    {
        feed (source, position, 1);
        convolveAll (source, work);
    }
    BlockTimer timer;
    for (auto _ : state)
    {
        state.PauseTiming();
        feed (source, position, 1);
        state.ResumeTiming();
        timer.time ([&] { convolveAll (source, work); });
    }
    timer.report (state, blockSize);
}

// The responses that the full rig keeps busy, in the framework's convolutions.
void bareConvolutions (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const juce::dsp::ProcessSpec mono { rate, (juce::uint32) blockSize, 1 };

    std::vector<std::unique_ptr<juce::dsp::Convolution>> convolutions;
    for (const auto& response : fullRigResponses())
    {
        auto c = std::make_unique<juce::dsp::Convolution>();
        c->loadImpulseResponse (response.data, (size_t) response.size, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no, 0,
                                juce::dsp::Convolution::Normalise::yes);
        c->prepare (mono);
        convolutions.push_back (std::move (c));
    }

    timeMonoBlocks (state, blockSize, [&] (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& work)
    {
        for (auto& c : convolutions)
        {
            work.copyFrom (0, 0, source, 0, 0, blockSize);
            juce::dsp::AudioBlock<float> block (work);
            c->process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    });
    state.counters["convolutions"] = (double) convolutions.size();
}

// The same responses in our own convolvers: the goals' yardstick.
void yardstick (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto convolvers = rigYardstick (rate, blockSize);
    timeMonoBlocks (state, blockSize, [&] (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& work)
    {
        for (auto& c : convolvers)
            c->process (source.getReadPointer (0), work.getWritePointer (0), blockSize);
    });
}
} // namespace

BENCHMARK_CAPTURE (processBlock, defaults, Setting::defaults)
    ->ArgsProduct ({ { 64, 128, 512 }, { 48000, 96000, 192000 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, full_rig, Setting::fullRig)
    ->ArgsProduct ({ { 64, 128, 512 }, { 48000, 96000, 192000 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, all_silent, Setting::allSilent)->Args ({ 64, 48000 })->Args ({ 128, 48000 })->Args ({ 512, 48000 })->Unit (benchmark::kMicrosecond);
BENCHMARK (bareConvolutions)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (yardstick)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);

