// The peak limiter and the input gate on plain buffers.

#include "engine/NoiseGate.h"
#include "engine/PeakLimiter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

int at (double seconds)
{
    return (int) (seconds * rate);
}

float fromDb (float dB)
{
    return std::pow (10.0f, 0.05f * dB);
}

std::vector<float> signalOf (int total, const std::function<float (int)>& signal)
{
    std::vector<float> x ((size_t) total);
    for (int i = 0; i < total; ++i)
        x[(size_t) i] = signal (i);
    return x;
}

// Runs the channels through a prepared limiter block by block, in place.
void limit (PeakLimiter& limiter, std::vector<std::vector<float>>& channels)
{
    const int total = (int) channels[0].size();
    for (int start = 0; start < total; start += block)
    {
        float* pointers[2] {};
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + start;
        limiter.process (pointers, (int) channels.size(), std::min (block, total - start));
    }
}

// Gates the signal block by block as the DI and as the raw DI; returns the gated DI and raw DI.
std::pair<std::vector<float>, std::vector<float>> gate (int total, const std::function<float (int)>& signal, float thresholdDb)
{
    NoiseGate gate;
    gate.prepare (rate);
    auto di = signalOf (total, signal);
    const auto raw = di;
    std::vector<float> gatedRaw ((size_t) total);
    for (int start = 0; start < total; start += block)
        gate.process (di.data() + start, raw.data() + start, gatedRaw.data() + start, std::min (block, total - start), thresholdDb);
    return { di, gatedRaw };
}
} // namespace

TEST (PeakLimiter, HoldsTheCeilingAndRecoversWithItsTimeConstant)
{
    PeakLimiter limiter;
    limiter.prepare (rate);
    const int spike = 100;
    std::vector<std::vector<float>> x { signalOf (at (0.5), [] (int i) { return i == spike ? 2.0f : 0.5f; }) };
    limit (limiter, x);
    const auto& out = x[0];

    EXPECT_FLOAT_EQ (out[spike - 1], 0.5f);
    EXPECT_NEAR (out[spike], PeakLimiter::ceiling, 1e-6f);

    // The gain starts from ceiling/2 and closes 1 - 1/e of the gap after 80 ms.
    const float startGain = PeakLimiter::ceiling / 2.0f;
    const float expected = 1.0f - (1.0f - startGain) * std::exp (-1.0f);
    EXPECT_NEAR (out[(size_t) (spike + at (0.08))] / 0.5f, expected, 2e-3f);
    EXPECT_GT (out.back() / 0.5f, 0.99f);
}

// Loud noise on one channel and a quarter of it on the other: no sample passes the ceiling, and
// every channel takes the same gain.
TEST (PeakLimiter, NeverPassesTheCeilingAndLinksTheChannels)
{
    juce::Random random (7);
    const auto noise = signalOf (24000, [&] (int) { return (random.nextFloat() * 2.0f - 1.0f) * 4.0f; });

    for (int numChannels : { 1, 2 })
    {
        PeakLimiter limiter;
        limiter.prepare (rate);
        std::vector<std::vector<float>> x { noise };
        if (numChannels == 2)
            x.push_back (signalOf ((int) noise.size(), [&] (int i) { return 0.25f * noise[(size_t) i]; }));
        limit (limiter, x);

        for (size_t i = 0; i < noise.size(); ++i)
        {
            ASSERT_LE (std::abs (x[0][i]), PeakLimiter::ceiling * 1.000001f) << numChannels << " channels, sample " << i;
            if (numChannels == 2)
            {
                ASSERT_NEAR (x[1][i], 0.25f * x[0][i], 1e-6f) << i;   // the second took the first's gain
            }
        }
    }
}

// Gate at -60 dB (closes below -63 dB). DC levels keep the detector's envelope at the level.
TEST (NoiseGate, HysteresisBetweenOpenAndCloseThresholds)
{
    struct Case
    {
        const char* name;
        float firstDb, secondDb;   // level for the first second, then for the next two
        bool openAtEnd;
    };
    const Case cases[] = {
        { "open stays open between the thresholds", -40.0f, -61.5f, true },
        { "closed stays closed between the thresholds", -90.0f, -61.5f, false },
        { "closed opens above the open threshold", -90.0f, -59.0f, true },
        { "open closes below the close threshold", -40.0f, -64.0f, false },
    };

    for (const auto& c : cases)
    {
        const int second = at (1.0);
        const auto [di, gatedRaw] = gate (3 * second, [&] (int i) { return fromDb (i < second ? c.firstDb : c.secondDb); }, -60.0f);
        EXPECT_FLOAT_EQ (di.back() / fromDb (c.secondDb), c.openAtEnd ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ (gatedRaw.back(), di.back()) << c.name << ": the raw DI takes the same gain";
    }
}

TEST (NoiseGate, HoldsFiftyMillisecondsAfterTheEnvelopeFallsBelowTheCloseThreshold)
{
    const float closeThreshold = fromDb (-63.0f);
    const float decay = std::exp (-1.0f / (float) (0.01 * rate));

    struct HoldCase
    {
        const char* name;
        float loudDb;      // before the drop (the gate opens on the first sample); -200 = silence throughout
    };

    for (const auto& c : { HoldCase { "after a loud note", -20.0f }, HoldCase { "starting in silence", -200.0f } })
    {
        const int drop = c.loudDb > -100.0f ? at (0.2) : 0;
        const float probe = fromDb (-90.0f);   // far below the close threshold, shows the gate's gain
        const auto out = gate (at (2.0), [&] (int i) { return i < drop ? fromDb (c.loudDb) : probe; }, -60.0f).first;

        // The envelope falls from the loud level by the detector's 10 ms decay.
        int crossing = drop;

        if (drop > 0)
            for (float env = fromDb (c.loudDb); env >= closeThreshold; env *= decay)
                ++crossing;

        const int hold = (int) (0.05 * rate);
        EXPECT_FLOAT_EQ (out[(size_t) (crossing + hold - 5)] / probe, 1.0f) << c.name;
        EXPECT_LT (out[(size_t) (crossing + hold + 5)] / probe, 1.0f) << c.name;
        EXPECT_FLOAT_EQ (out.back(), 0.0f) << c.name;   // faded out (120 ms) to exact silence
    }
}

// Switched off and on again, the gate starts open instead of where it was left.
TEST (NoiseGate, StartsOpenAfterReset)
{
    NoiseGate gate;
    gate.prepare (rate);
    const float quiet = fromDb (-90.0f);
    std::vector<float> di ((size_t) block), raw ((size_t) block, quiet), gatedRaw ((size_t) block);
    for (int b = 0; b < 300; ++b)   // 3 s: faded out to exact silence
    {
        std::fill (di.begin(), di.end(), quiet);
        gate.process (di.data(), raw.data(), gatedRaw.data(), block, -60.0f);
    }
    ASSERT_EQ (di.back(), 0.0f) << "closed";

    gate.reset();
    std::fill (di.begin(), di.end(), quiet);
    gate.process (di.data(), raw.data(), gatedRaw.data(), block, -60.0f);
    EXPECT_EQ (di.front(), quiet);
    EXPECT_EQ (gatedRaw.front(), quiet);
}
