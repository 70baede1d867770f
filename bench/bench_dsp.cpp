// Per-unit cost of the drive stage, octave shifter, strip equaliser and state-variable section
// at 48 kHz in blocks of 128 samples; the "per_sample" counter (seconds per sample) is the figure to compare.
#include "engine/CharacterModel.h"
#include "engine/drive/FuzzChain.h"
#include "engine/eq/StripEQ.h"
#include "engine/eq/StripEqLanes.h"
#include "engine/eq/SvfSection.h"
#include "engine/octave/OctaveShifter.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

std::vector<float> bassLikeSignal (int numSamples)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.05f, 0.05f);
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 55.0 * i / rate) + dist (rng);
    return x;
}

void reportPerSample (benchmark::State& state)
{
    const auto samples = (double) state.iterations() * blockSize;
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Loops over a long source so the shifter's restarts and the drive's envelope see real signal.
template <typename Fn>
void runBlocks (benchmark::State& state, Fn&& processBlock)
{
    const auto source = bassLikeSignal (1 << 16);
    std::vector<float> block (blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        std::copy_n (source.begin() + (long) position, blockSize, block.begin());
        position = (position + blockSize) % (source.size() - blockSize);
        processBlock (block.data());
        benchmark::DoNotOptimize (block.data());
    }
    reportPerSample (state);
}

void BM_FuzzChainPreCab (benchmark::State& state)
{
    // A new chain's character with the tamer as asked, and flat voicing columns but for the band weights.
    const float values[character::NUM_PARAMS] = { 1.0f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, 0.0f, (float) state.range (0) * 0.5f, 0.0f };
    float voicingRow[character::VOICING_COLUMNS] = {};
    const float weights[] = { 0.9f, 0.25f, 0.85f, 0.8f, 0.4f, 0.45f, 0.8f, 0.25f };
    std::copy (std::begin (weights), std::end (weights), voicingRow + character::COL_BANDS);
    FuzzChain chain;
    chain.applyCharacter (values, voicingRow, 1.0f);
    chain.prepare (rate, blockSize);
    runBlocks (state, [&] (float* x) { chain.processPreCab (x, blockSize); });
}
BENCHMARK (BM_FuzzChainPreCab)->Arg (0)->Arg (1)->ArgName ("tame");

// One character update per block while a macro moves, so all six character filters are
// redesigned in place every block; reported per sample of a 128-sample block.
void BM_ApplyCharacterMovingMacro (benchmark::State& state)
{
    FuzzChain chain;
    chain.prepare (rate, blockSize);
    const float* voicingRow = character::VOICINGS[1].rows[0];
    TundrelProcessor::CharacterValues values {};
    int step = 0;
    for (auto _ : state)
    {
        const float t = (float) (step++ % 100) / 100.0f;
        for (int k = 0; k < character::NUM_PARAMS; ++k)
            values[(size_t) k] = character::PARAM_SPECS[k].min + t * (character::PARAM_SPECS[k].max - character::PARAM_SPECS[k].min);
        charactermodel::applyCharacter (chain, values, voicingRow, character::COMP_COEF[0], { t, -t, 0.5f * t, 0.25f });
        benchmark::DoNotOptimize (chain.settings().compTarget);
    }
    reportPerSample (state);
}
BENCHMARK (BM_ApplyCharacterMovingMacro);

void BM_OctaveShifter (benchmark::State& state)
{
    OctaveShifter shifter;
    shifter.prepare (rate);
    runBlocks (state, [&] (float* x) { shifter.process (x, x, blockSize); });
}
BENCHMARK (BM_OctaveShifter);

void BM_StripEQAllSections (benchmark::State& state)
{
    StripEQ eq;
    eq.prepare (rate);
    const bool gliding = state.range (0) != 0;
    int blockIndex = 0;
    runBlocks (state, [&] (float* x) {
        // While gliding, the targets jump every 64 blocks so coefficients keep being recomputed.
        const float hpf = gliding && (blockIndex++ / 64) % 2 ? 200.0f : 80.0f;
        eq.setTargets (hpf, 5000.0f, 800.0f, 6.0f);
        eq.process (x, blockSize);
    });
}
BENCHMARK (BM_StripEQAllSections)->Arg (0)->Arg (1)->ArgName ("gliding");

void BM_StripEQNeutral (benchmark::State& state)
{
    StripEQ eq;
    eq.prepare (rate);
    runBlocks (state, [&] (float* x) {
        eq.setTargets (20.0f, 20000.0f, 800.0f, 0.0f);
        eq.process (x, blockSize);
    });
}
BENCHMARK (BM_StripEQNeutral);

// Several strips' equalisers side by side, all sections in; per_sample counts one strip's sample.
void BM_StripEqLanes (benchmark::State& state)
{
    const int strips = (int) state.range (0);
    std::vector<StripEQ> equalisers ((size_t) strips);
    std::vector<StripEQ*> pointers;
    for (auto& eq : equalisers)
    {
        eq.prepare (rate);
        pointers.push_back (&eq);
    }
    std::vector<std::vector<float>> blocks ((size_t) strips, bassLikeSignal (blockSize));
    std::vector<float*> signals;
    for (auto& block : blocks)
        signals.push_back (block.data());

    StripEqLanes lanes;
    for (auto _ : state)
    {
        for (auto& eq : equalisers)
            eq.setTargets (80.0f, 5000.0f, 800.0f, 6.0f);
        lanes.process (pointers.data(), signals.data(), strips, blockSize);
        benchmark::DoNotOptimize (signals.data());
    }
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize * strips,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_StripEqLanes)->Arg (1)->Arg (4)->Arg (7)->Arg (11)->ArgName ("strips");

void BM_SvfBandPass (benchmark::State& state)
{
    SvfSection sections[4];
    sections[0].design (300.0f, rate);
    sections[1].design (300.0f, rate);
    sections[2].design (2000.0f, rate);
    sections[3].design (2000.0f, rate);
    runBlocks (state, [&] (float* x) {
        for (int i = 0; i < blockSize; ++i)
            x[i] = sections[3].processLowPass (sections[2].processLowPass (
                sections[1].processHighPass (sections[0].processHighPass (x[i]))));
    });
}
BENCHMARK (BM_SvfBandPass);
} // namespace
