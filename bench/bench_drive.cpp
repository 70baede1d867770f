// Drive stages, pre-cabinet, at 48 kHz in blocks of 128: seven (three MID strips and four user
// strips) one scalar stage after another, and seven or nine (the full rig's, with its two HI
// strips: a bank with one voice in it besides a full one) side by side in SIMD lanes.
// Counter: load = thread CPU time per block / block duration.

#include "engine/drive/DriveBank.h"
#include "engine/drive/FuzzChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int scalarVoices = 7;

std::vector<float> bass (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> hiss (-0.02f, 0.02f);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * (41.2 + 7 * seed) * i / rate) + hiss (rng);
    return x;
}

void reportLoad (benchmark::State& state)
{
    state.counters["load"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Signals
{
    std::vector<std::vector<float>> source, work;
    std::vector<float*> pointers;
    size_t position = 0;

    explicit Signals (int voices)
    {
        for (int v = 0; v < voices; ++v)
        {
            source.push_back (bass (1 << 15, (unsigned) v));
            work.emplace_back (blockSize);
            pointers.push_back (work.back().data());
        }
    }

    void next()
    {
        for (size_t v = 0; v < source.size(); ++v)
            std::copy_n (source[(size_t) v].begin() + (long) position, blockSize, work[(size_t) v].begin());
        position = (position + blockSize) % (source[0].size() - blockSize);
    }
};

void scalarDrives (benchmark::State& state)
{
    std::vector<std::unique_ptr<FuzzChain>> chains;
    for (int v = 0; v < scalarVoices; ++v)
    {
        chains.push_back (std::make_unique<FuzzChain>());
        chains.back()->prepare (rate, blockSize);
    }
    Signals signals (scalarVoices);
    for (auto _ : state)
    {
        signals.next();
        for (int v = 0; v < scalarVoices; ++v)
            chains[(size_t) v]->processPreCab (signals.pointers[(size_t) v], blockSize);
        benchmark::DoNotOptimize (signals.pointers[0]);
    }
    reportLoad (state);
}

void laneDrives (benchmark::State& state)
{
    const auto isa = state.range (0) == 8 ? simd::Isa::avx2 : simd::Isa::sse2;
    if (isa == simd::Isa::avx2 && simd::best() != simd::Isa::avx2)
    {
        state.SkipWithError ("no AVX2 here");
        return;
    }
    const int voices = (int) state.range (1);
    DriveLanes lanes (isa);
    lanes.prepare (rate, blockSize, voices);
    std::vector<std::unique_ptr<DriveVoice>> owned;
    std::vector<DriveVoice*> voicePointers;
    FuzzChain reference; // the settings a prepared drive stage starts with
    reference.prepare (rate, blockSize);
    for (int v = 0; v < voices; ++v)
    {
        owned.push_back (std::make_unique<DriveVoice>());
        owned.back()->setSettings (driveSettingsOf (reference));
        owned.back()->prepare (blockSize);
        voicePointers.push_back (owned.back().get());
    }
    Signals signals (voices);
    for (auto _ : state)
    {
        signals.next();
        lanes.preCabinet (voicePointers.data(), signals.pointers.data(), voices, blockSize);
        benchmark::DoNotOptimize (signals.pointers[0]);
    }
    reportLoad (state);
}
} // namespace

BENCHMARK (scalarDrives)->Unit (benchmark::kMicrosecond);
BENCHMARK (laneDrives)->ArgsProduct ({ { 4, 8 }, { 7, 9 } })->ArgNames ({ "lanes", "voices" })->Unit (benchmark::kMicrosecond);
