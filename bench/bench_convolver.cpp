// The partitioned convolver on FFTW: one convolver per response length and block size, at
// 48 kHz (the full rig's 13 responses together are the yardstick in bench_goals.cpp).
// Counter: load = thread CPU time per block / block duration.

#include "engine/PartitionedConvolver.h"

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
} // namespace

BENCHMARK (singleConvolver)->ArgsProduct ({ { 64, 128, 512 }, { 4096, 24000 } })->ArgNames ({ "block", "taps" })->Unit (benchmark::kMicrosecond);
