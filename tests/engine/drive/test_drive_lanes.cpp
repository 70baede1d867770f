#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "engine/CharacterModel.h"
#include "engine/drive/DriveBank.h"
#include "engine/drive/FuzzChain.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 128;

// One voice per lane, each unlike the others: voicing and slot row, character values, macros
// (auto-gain), tame on or off, low above or below zero, level of the signal.
struct VoiceCase
{
    int voicing, row;
    float amount, tame, low, casc, asym, hard;
    float macros[4];
    float level, frequency;
};

const VoiceCase voiceCases[] {
    { 0, 0, 1.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0.7f, { 0.0f, 0.0f, 0.0f, 0.0f }, 0.4f, 41.2f },
    { 1, 1, 3.0f, 0.0f, 0.0f, 0.6f, 0.5f, 0.3f, { 1.0f, 0.0f, 0.0f, 0.0f }, 0.8f, 55.0f },
    { 2, 2, 0.5f, 0.8f, 0.0f, 1.5f, 0.9f, 0.0f, { 0.0f, -0.6f, 0.0f, 0.0f }, 0.3f, 73.4f },
    { 0, 3, 2.0f, 0.0f, 0.0f, 1.0f, 0.2f, 1.0f, { 0.0f, 0.0f, 0.0f, 0.5f }, 1.0f, 98.0f },
    { 1, 4, 1.5f, 0.0f, -2.0f, 1.0f, 0.3f, 0.5f, { 0.0f, 0.0f, -1.0f, 0.0f }, 0.1f, 110.0f },
    { 2, 0, 4.0f, 1.5f, 2.5f, 0.2f, 0.7f, 0.4f, { 0.3f, 0.3f, 1.0f, 0.3f }, 2.0f, 61.7f },
    { 0, 1, 0.2f, 0.0f, 1.0f, -0.5f, 0.2f, 0.6f, { 0.3f, 0.3f, 0.3f, 0.3f }, 0.05f, 130.8f },
    { 1, 2, 5.0f, 0.3f, -0.5f, 0.0f, 1.0f, 0.9f, { -1.0f, 1.0f, -1.0f, 1.0f }, 0.6f, 46.2f },
    { 2, 3, 1.0f, 0.0f, 0.0f, 1.0f, 0.2f, 0.7f, { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f, 50.0f }, // silence
};

// Applies a case's character to a scalar drive stage, as the character model does.
void applyCharacter (FuzzChain& chain, const VoiceCase& c)
{
    TundrelProcessor::CharacterValues e {};
    const float* voicingRow = character::VOICINGS[c.voicing].rows[c.row];
    std::copy_n (voicingRow, character::NUM_PARAMS, e.begin());
    e[character::AMOUNT] = c.amount;
    e[character::TAME] = c.tame;
    e[character::LOW] = c.low;
    e[character::CASC] = c.casc;
    e[character::ASYM] = c.asym;
    e[character::HARD] = c.hard;
    charactermodel::applyCharacter (chain, e, voicingRow, character::COMP_COEF[c.row], { c.macros[0], c.macros[1], c.macros[2], c.macros[3] });
}

// ... and hands the result to the lane voice.
void applyCase (FuzzChain& chain, DriveVoice& voice, const VoiceCase& c)
{
    applyCharacter (chain, c);
    voice.setSettings (driveSettingsOf (chain));
}

struct Voices
{
    std::vector<std::unique_ptr<FuzzChain>> scalar;
    std::vector<std::unique_ptr<DriveVoice>> lanes;
    std::vector<std::vector<float>> input;

    Voices()
    {
        for (const auto& c : voiceCases)
        {
            auto chain = std::make_unique<FuzzChain>();
            auto voice = std::make_unique<DriveVoice>();
            chain->prepare (rate, maxBlock);
            applyCase (*chain, *voice, c);
            chain->reset(); // the auto-gain starts at its target, as the voice's does
            voice->prepare (maxBlock);
            scalar.push_back (std::move (chain));
            lanes.push_back (std::move (voice));

            auto x = dsptest::sine (c.frequency, rate, 6000, c.level);
            const auto hiss = dsptest::noise (6000, 0.02f * c.level, (unsigned) scalar.size());
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += hiss[i];
            input.push_back (std::move (x));
        }
    }
};
} // namespace

// Nine voices (more than one bank on either instruction set), ragged blocks, one voice left out
// of several blocks in the middle, then blocks where only the first two to five voices run (a
// bank with idle lanes), and one voice whose character moves (the tamer comes in, the tone and
// the auto-gain change): every lane follows its own scalar drive stage, before and after the
// cabinet, and the voices left out resume where they stopped.
TEST (DriveLanes, EveryLaneFollowsItsScalarDriveStage)
{
    const int blocks[] = { 128, 128, 37, 128, 1, 100, 128, 64, 128, 128, 17, 128, 128, 128, 128 };
    const auto runs = [] (size_t voice, int block)
    {
        if (block >= 3 && block < 7)
            return voice != 4;
        if (block >= 9 && block < 13)
            return voice < (size_t) (block - 7);
        return true;
    };

    for (auto isa : { simd::Isa::sse2, simd::Isa::avx2 })
    {
        if (isa == simd::Isa::avx2 && simd::best() != simd::Isa::avx2)
            continue;
        SCOPED_TRACE (isa == simd::Isa::avx2 ? "AVX2" : "SSE2");
        Voices v;
        DriveLanes lanes (isa);
        lanes.prepare (rate, maxBlock, (int) std::size (voiceCases));

        const auto count = v.scalar.size();
        std::vector<double> worstPre (count, 0.0), worstPost (count, 0.0), peakPre (count, 1.0e-3), peakPost (count, 1.0e-3);
        int start = 0;
        for (int b = 0; b < (int) std::size (blocks); ++b)
        {
            const int n = blocks[b];
            if (b == 8)
            {
                VoiceCase moved = voiceCases[0];
                moved.tame = 1.2f;
                moved.low = -1.0f;
                moved.macros[1] = 0.7f;
                applyCase (*v.scalar[0], *v.lanes[0], moved);
            }
            std::vector<size_t> running;
            for (size_t k = 0; k < count; ++k)
                if (runs (k, b))
                    running.push_back (k);

            std::vector<std::vector<float>> laneOut, scalarOut;
            std::vector<DriveVoice*> voices;
            std::vector<float*> signals;
            for (size_t k : running)
            {
                laneOut.emplace_back (v.input[k].begin() + start, v.input[k].begin() + start + n);
                scalarOut.push_back (laneOut.back());
                voices.push_back (v.lanes[k].get());
            }
            for (auto& x : laneOut)
                signals.push_back (x.data());

            const auto compare = [&] (std::vector<double>& worst, std::vector<double>& peak)
            {
                for (size_t j = 0; j < running.size(); ++j)
                    for (int i = 0; i < n; ++i)
                    {
                        worst[running[j]] = std::max (worst[running[j]], (double) std::abs (laneOut[j][(size_t) i] - scalarOut[j][(size_t) i]));
                        peak[running[j]] = std::max (peak[running[j]], (double) std::abs (scalarOut[j][(size_t) i]));
                    }
            };

            lanes.preCabinet (voices.data(), signals.data(), (int) voices.size(), n);
            for (size_t j = 0; j < running.size(); ++j)
                v.scalar[running[j]]->processPreCab (scalarOut[j].data(), n);
            compare (worstPre, peakPre);

            // Both post-cabinet stages take the same signal (standing in for the cabinet's output).
            laneOut = scalarOut;
            for (size_t j = 0; j < running.size(); ++j)
                signals[j] = laneOut[j].data();
            lanes.postCabinet (voices.data(), signals.data(), (int) voices.size(), n);
            for (size_t j = 0; j < running.size(); ++j)
                v.scalar[running[j]]->processPostCab (scalarOut[j].data(), n);
            compare (worstPost, peakPost);

            start += n;
        }

        for (size_t k = 0; k < count; ++k)
        {
            SCOPED_TRACE (k);
            EXPECT_LT (worstPre[k] / peakPre[k], 1.0e-5);
            EXPECT_LT (worstPost[k] / peakPost[k], 1.0e-5);
            EXPECT_FLOAT_EQ (v.lanes[k]->autoGain(), v.scalar[k]->autoGain());
        }
    }
}

namespace
{
// What happens to the running voices before a block: who runs, in which lanes, who wakes from
// silence (its state cleared) and whose settings change.
struct BankStep
{
    const char* what;
    std::vector<int> running;
    int numSamples;
    int wakes = -1;
    int changes = -1;
};

std::vector<int> allNine() { return { 0, 1, 2, 3, 4, 5, 6, 7, 8 }; }

// Where two sets of signals first differ ("" when they are the same to the bit).
std::string firstDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    for (size_t j = 0; j < a.size(); ++j)
        for (size_t i = 0; i < a[j].size(); ++i)
            if (std::memcmp (&a[j][i], &b[j][i], sizeof (float)) != 0)
                return "signal " + std::to_string (j) + ", sample " + std::to_string (i) + ": " + std::to_string (a[j][i]) + " vs " + std::to_string (b[j][i]);
    return {};
}

const BankStep bankSteps[] {
    { "all nine", allNine(), 128 },
    { "the same again", allNine(), 64 },
    { "a voice's settings change", allNine(), 128, -1, 3 },
    { "a voice moves to another bank", { 0, 1, 2, 4, 5, 6, 7, 8, 3 }, 128 },
    { "a voice leaves", { 0, 1, 2, 3, 5, 6, 7, 8 }, 100 },
    { "it comes back", allNine(), 128 },
    { "a voice wakes", allNine(), 128, 5 },
    { "two voices swap lanes", { 1, 0, 2, 3, 4, 5, 6, 7, 8 }, 128 },
    { "the last bank's voice changes", { 1, 0, 2, 3, 4, 5, 6, 7, 8 }, 128, -1, 8 },
    { "the first voice wakes and changes", allNine(), 128, 0, 0 },
    { "one voice alone", { 2 }, 37 },
    { "three voices", { 2, 7, 4 }, 128 },
    { "all nine again", allNine(), 1 },
    { "and on", allNine(), 128 },
};
} // namespace

// Whatever ran in the lanes before and beside it, each voice comes out of a shared bank exactly
// as its twin does running alone: lanes keep nothing of one voice for another, and a voice that
// wakes, moves or changes settings between blocks runs with its own.
TEST (DriveLanes, SharedBanksGiveEachVoiceItsOwnResultExactly)
{
    for (auto isa : { simd::Isa::sse2, simd::Isa::avx2 })
    {
        if (isa == simd::Isa::avx2 && simd::best() != simd::Isa::avx2)
            continue;
        SCOPED_TRACE (isa == simd::Isa::avx2 ? "AVX2" : "SSE2");
        Voices v;
        const int count = (int) v.lanes.size();
        DriveLanes shared (isa);
        shared.prepare (rate, maxBlock, count);
        std::vector<std::unique_ptr<DriveLanes>> alone;
        std::vector<DriveVoice> twins;
        for (int k = 0; k < count; ++k)
        {
            alone.push_back (std::make_unique<DriveLanes> (isa));
            alone.back()->prepare (rate, maxBlock, 1);
            twins.push_back (*v.lanes[(size_t) k]);
        }

        int start = 0;
        for (const auto& step : bankSteps)
        {
            SCOPED_TRACE (step.what);
            const int n = step.numSamples;
            if (step.changes >= 0)
            {
                applyCase (*v.scalar[(size_t) step.changes], *v.lanes[(size_t) step.changes], voiceCases[(size_t) (step.changes + 4) % std::size (voiceCases)]);
                twins[(size_t) step.changes].setSettings (driveSettingsOf (*v.scalar[(size_t) step.changes]));
            }
            if (step.wakes >= 0)
            {
                // The twin starts over as a new voice in new lanes, nothing carried over.
                const auto k = (size_t) step.wakes;
                v.lanes[k]->reset();
                alone[k] = std::make_unique<DriveLanes> (isa);
                alone[k]->prepare (rate, maxBlock, 1);
                twins[k] = DriveVoice();
                twins[k].setSettings (driveSettingsOf (*v.scalar[k]));
                twins[k].prepare (maxBlock);
            }

            std::vector<std::vector<float>> together, apart;
            std::vector<DriveVoice*> voices;
            for (int k : step.running)
            {
                together.emplace_back (v.input[(size_t) k].begin() + start, v.input[(size_t) k].begin() + start + n);
                voices.push_back (v.lanes[(size_t) k].get());
            }
            apart = together;
            std::vector<float*> signals;
            for (auto& x : together)
                signals.push_back (x.data());

            const auto runAlone = [&] (auto stage)
            {
                for (size_t j = 0; j < step.running.size(); ++j)
                {
                    DriveVoice* twin = &twins[(size_t) step.running[j]];
                    float* signal = apart[j].data();
                    ((*alone[(size_t) step.running[j]]).*stage) (&twin, &signal, 1, n);
                }
            };
            shared.preCabinet (voices.data(), signals.data(), (int) voices.size(), n);
            runAlone (&DriveLanes::preCabinet);
            EXPECT_EQ (firstDifference (together, apart), "");

            together = apart;
            shared.postCabinet (voices.data(), signals.data(), (int) voices.size(), n);
            runAlone (&DriveLanes::postCabinet);
            EXPECT_EQ (firstDifference (together, apart), "");
            start += n;
        }

        // A copy of a voice whose state a bank holds carries on from that state.
        DriveVoice copy = *v.lanes[2];
        DriveVoice* copies[] { &copy, &twins[2] };
        std::vector<std::vector<float>> next (2, std::vector<float> (v.input[2].begin() + start, v.input[2].begin() + start + maxBlock));
        DriveLanes elsewhere (isa);
        elsewhere.prepare (rate, maxBlock, 1);
        float* firstSignal = next[0].data();
        float* secondSignal = next[1].data();
        elsewhere.preCabinet (&copies[0], &firstSignal, 1, maxBlock);
        alone[2]->preCabinet (&copies[1], &secondSignal, 1, maxBlock);
        EXPECT_EQ (firstDifference ({ next[0] }, { next[1] }), "");
    }
}

// A bank voice takes its drive stage's settings again only after they changed: whatever the
// character model changes between blocks (a character value, the voicing row, the auto-gain
// target alone, the low cut) reaches the lanes in the next block, which keep following the
// scalar stage.
TEST (DriveBank, VoicesFollowEveryChangeOfTheirDriveStage)
{
    const auto changed = [] (auto edit)
    {
        VoiceCase c = voiceCases[0];
        edit (c);
        return c;
    };
    const std::pair<const char*, VoiceCase> changes[] {
        { "amount", changed ([] (VoiceCase& c) { c.amount = 3.0f; }) },
        { "voicing row", changed ([] (VoiceCase& c) { c.row = 3; }) },
        { "auto-gain target", changed ([] (VoiceCase& c) { c.macros[0] = 1.0f; }) },
        { "low cut", changed ([] (VoiceCase& c) { c.low = -2.0f; }) },
    };

    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        FuzzChain chain;
        chain.prepare (rate, maxBlock);
        applyCharacter (chain, voiceCases[0]);
        chain.reset();
        DriveBank bank;
        bank.prepare (rate, maxBlock, 1);
        bank.reset (0, chain);

        const auto input = dsptest::sine (55.0, rate, 8 * maxBlock, 0.5f);
        double worstPre = 0.0, worstPost = 0.0, peak = 1.0e-3;
        for (int b = 0; b < 8; ++b)
        {
            if (b == 4)
                applyCharacter (chain, change);
            std::vector<float> lanes (input.begin() + b * maxBlock, input.begin() + (b + 1) * maxBlock), scalar = lanes;
            const auto worstDifference = [&]
            {
                double worst = 0.0;
                for (size_t i = 0; i < lanes.size(); ++i)
                {
                    worst = std::max (worst, (double) std::abs (lanes[i] - scalar[i]));
                    peak = std::max (peak, (double) std::abs (scalar[i]));
                }
                return worst;
            };

            bank.add (0, chain, lanes.data(), maxBlock);
            bank.drivePending (maxBlock);
            bank.takePreCabinet (0, chain, lanes.data(), maxBlock);
            chain.processPreCab (scalar.data(), maxBlock);
            worstPre = std::max (worstPre, worstDifference());

            lanes = scalar;
            bank.addPostCabinet (0, lanes.data());
            bank.drivePostCabinet (maxBlock);
            chain.processPostCab (scalar.data(), maxBlock);
            worstPost = std::max (worstPost, worstDifference());
        }
        EXPECT_LT (worstPre / peak, 1.0e-5);
        EXPECT_LT (worstPost / peak, 1.0e-5);
    }
}

namespace
{
double worstTanhError (simd::Isa isa, std::vector<float> x)
{
    while (x.size() % 8 != 0)
        x.push_back (0.0f);
    std::vector<float> y (x.size());
    (isa == simd::Isa::avx2 ? drivelanes::avx2::tanh : drivelanes::sse2::tanh) (x.data(), y.data(), (int) x.size());
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max (worst, std::abs ((double) y[i] - std::tanh ((double) x[i])));
    return worst;
}
} // namespace

// The shaper's tanh over everything the shaper can see: the drive gain reaches 320 on signals
// normalised up to 33 times, and asym divides by as little as 0.001. Between 0.5 and 1.5, where
// the result nears 1 and its two ways of evaluation meet, every float.
TEST (DriveLanes, ShaperTanhStaysWithin1e7OfTanh)
{
    std::vector<float> grid;
    for (double v = -12.0; v <= 12.0; v += 1.0 / 4096.0)
        grid.push_back ((float) v);
    for (float v : { 1.0e-6f, 3.9e-4f, 4.1e-4f, 7.9f, 7.91f, 20.0f, 1.0e4f, 1.0e9f, 3.0e38f })
    {
        grid.push_back (v);
        grid.push_back (-v);
    }

    for (auto isa : { simd::Isa::sse2, simd::Isa::avx2 })
    {
        if (isa == simd::Isa::avx2 && simd::best() != simd::Isa::avx2)
            continue;
        SCOPED_TRACE (isa == simd::Isa::avx2 ? "AVX2" : "SSE2");
        EXPECT_LE (worstTanhError (isa, grid), 1.0e-7);

        double worstNearOne = 0.0;
        std::vector<float> chunk;
        for (float v = 0.5f; v < 1.5f; v = std::nextafter (v, 2.0f))
        {
            chunk.push_back (v);
            if (chunk.size() == 65536 || std::nextafter (v, 2.0f) >= 1.5f)
            {
                worstNearOne = std::max (worstNearOne, worstTanhError (isa, chunk));
                chunk.clear();
            }
        }
        EXPECT_LE (worstNearOne, 1.0e-7);
    }
}

TEST (RealTimeSafety, DriveLanesNeverAllocate)
{
    Voices v;
    DriveLanes lanes;
    lanes.prepare (rate, maxBlock, (int) std::size (voiceCases));
    std::vector<DriveVoice*> voices;
    std::vector<float*> signals;
    for (size_t k = 0; k < v.lanes.size(); ++k)
    {
        voices.push_back (v.lanes[k].get());
        signals.push_back (v.input[k].data());
    }

    AllocationCounter::Scope scope;
    for (int n : { 128, 1, 77 })
    {
        lanes.preCabinet (voices.data(), signals.data(), (int) voices.size(), n);
        lanes.postCabinet (voices.data(), signals.data(), (int) voices.size(), n);
    }
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.deallocations(), 0);
}
