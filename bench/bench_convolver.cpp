// The partitioned convolver on FFTW.
//
// singleConvolver/block/taps: one convolver per response length and block size at 48 kHz.
// Counter: load = thread CPU time per block / block duration.
//
// rigConvolutions/rate/block: the full rig's 13 convolutions alone, prepared as the engine
// prepares them, over 3 s of DI. Counters, each thread CPU time per block / block duration:
// load (the mean), p999 and worst.
//
// rigPartitioning/rate/block/set/f1/f2/f3: the rig's cabinets (set 0) or rooms (set 1) under the
// partitioning of near partition `block` and far levels f1, f2, f3 (0: none), for the candidates
// the engine's choice weighs (PartitionedConvolver::partitioningFor): what its cost model was
// fitted to. Same counters.

#include "EngineBench.h"
#include "RigResponses.h"

#include "engine/convolution/PartitionedConvolver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr double rate = 48000.0;

std::vector<float> noise (int n)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

void reportLoad (benchmark::State& state, int blockSize)
{
    state.counters["load"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runConvolvers (benchmark::State& state, std::vector<std::unique_ptr<PartitionedConvolver>>& convolvers, int blockSize)
{
    const auto source = noise (1 << 16);
    std::vector<float> work ((size_t) blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        const float* in = source.data() + position;
        position = (position + (size_t) blockSize) % (source.size() - (size_t) blockSize);
        for (auto& c : convolvers)
            c->process (in, work.data(), blockSize);
        benchmark::DoNotOptimize (work.data());
    }
    reportLoad (state, blockSize);
}

// One response of the given length.
void singleConvolver (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int taps = (int) state.range (1);
    const auto h = noise (taps);
    std::vector<std::unique_ptr<PartitionedConvolver>> convolvers;
    convolvers.push_back (std::make_unique<PartitionedConvolver>());
    convolvers[0]->prepare (rate, blockSize, taps);
    convolvers[0]->setResponse (ConvolverResponse::make (h.data(), taps, convolvers[0]->partitioning()));
    runConvolvers (state, convolvers, blockSize);
}

// Plays the DI through every convolver, 0.6 s unmeasured so that the longest responses hear a
// full history, then 3 s timed block by block.
void timeRigBlocks (benchmark::State& state, std::vector<std::unique_ptr<PartitionedConvolver>>& convolvers, double sampleRate,
                    int blockSize)
{
    juce::AudioBuffer<float> source (1, blockSize), work (1, blockSize);
    int position = 0;
    const auto convolveAll = [&]
    {
        for (auto& c : convolvers)
            c->process (source.getReadPointer (0), work.getWritePointer (0), blockSize);
    };
    for (int b = 0; b < (int) (0.6 * sampleRate / blockSize); ++b)
    {
        enginebench::feed (source, position, 1, sampleRate);
        convolveAll();
    }
    enginebench::BlockTimer timer;
    for (auto _ : state)
    {
        for (int b = 0; b < (int) (3.0 * sampleRate / blockSize); ++b)
        {
            enginebench::feed (source, position, 1, sampleRate);
            timer.time (convolveAll);
        }
    }
    timer.report (state, blockSize, {}, sampleRate);
}

void rigConvolutions (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    auto convolvers = rigConvolvers (sampleRate, blockSize);
    timeRigBlocks (state, convolvers, sampleRate, blockSize);
}

void rigPartitioning (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    const bool rooms = state.range (2) == 1;
    const Partitioning partitioning { blockSize, { (int) state.range (3), (int) state.range (4), (int) state.range (5) } };
    std::vector<std::unique_ptr<PartitionedConvolver>> convolvers;
    for (auto& c : rigConvolvers (sampleRate, blockSize, partitioning))
        if ((c->currentLength() > (int) (longestCabinetSeconds * sampleRate) + 1) == rooms)
            convolvers.push_back (std::move (c));
    timeRigBlocks (state, convolvers, sampleRate, blockSize);
}

void everyRateAndBlock (benchmark::internal::Benchmark* b)
{
    for (int sampleRate : { 44100, 48000, 96000, 192000 })
        for (int block : { 32, 64, 128, 256, 512, 1024 })
            b->Args ({ sampleRate, block });
    b->ArgNames ({ "rate", "block" })->Iterations (1)->Unit (benchmark::kMillisecond);
}

// Far levels from four near partitions up to 32, each at least four times the one before.
void partitionCandidates (benchmark::internal::Benchmark* b)
{
    for (int sampleRate : { 48000, 96000, 192000 })
        for (int block : { 32, 64, 128, 256, 512, 1024 })
            for (int set : { 0, 1 })
            {
                const int longest = (int) std::ceil ((set == 1 ? longestRoomSeconds : longestCabinetSeconds) * sampleRate);
                const auto sizes = [&] (int from)
                {
                    std::vector<int> fitting;
                    for (int size = 4 * from; size <= 32 * block && size < longest; size *= 2)
                        fitting.push_back (size);
                    return fitting;
                };
                b->Args ({ sampleRate, block, set, 0, 0, 0 });
                for (int f1 : sizes (block))
                {
                    b->Args ({ sampleRate, block, set, f1, 0, 0 });
                    for (int f2 : sizes (f1))
                    {
                        b->Args ({ sampleRate, block, set, f1, f2, 0 });
                        for (int f3 : sizes (f2))
                            b->Args ({ sampleRate, block, set, f1, f2, f3 });
                    }
                }
            }
    b->ArgNames ({ "rate", "block", "set", "f1", "f2", "f3" })->Iterations (1)->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (singleConvolver)->ArgsProduct ({ { 64, 128, 512 }, { 4096, 24000 } })->ArgNames ({ "block", "taps" })->Unit (benchmark::kMicrosecond);
BENCHMARK (rigConvolutions)->Apply (everyRateAndBlock);
BENCHMARK (rigPartitioning)->Apply (partitionCandidates);
