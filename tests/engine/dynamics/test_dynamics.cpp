// The peak limiter, the input gate and the glue compressor on plain buffers.

#include "engine/dynamics/GlueCompressor.h"
#include "engine/dynamics/NoiseGate.h"
#include "engine/dynamics/PeakCompressor.h"
#include "engine/dynamics/PeakLimiter.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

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

namespace
{
// Runs `total` samples of the same signal on both sides through the glue, block by block.
std::vector<float> glued (GlueCompressor& glue, float amount, int total, const std::function<float (int)>& signal)
{
    auto left = signalOf (total, signal);
    auto right = left;
    for (int start = 0; start < total; start += block)
        glue.process (left.data() + start, right.data() + start, std::min (block, total - start), amount);
    return left;
}

// Steady peak level (dB) of a 200 Hz sine through the glue.
float glueOutputDb (float amount, float inputDb)
{
    GlueCompressor glue;
    glue.prepare (rate);
    const auto out = glued (glue, amount, at (2.0), [&] (int i) { return fromDb (inputDb) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * i / rate); });
    float peak = 0.0f;
    for (size_t i = (size_t) at (1.5); i < out.size(); ++i)
        peak = std::max (peak, std::abs (out[i]));
    return 20.0f * std::log10 (peak);
}
} // namespace

TEST (GlueCompressor, ZeroIsTransparentAndOneCompressesSixToOneWithFourDbMakeup)
{
    EXPECT_NEAR (glueOutputDb (0.0f, -10.0f), -10.0f, 1e-3f);
    EXPECT_NEAR (glueOutputDb (1.0f, -40.0f), -36.0f, 1e-2f);   // below -24 dB: makeup only

    // Above the threshold a 12 dB step in level comes out as 12/6 = 2 dB.
    EXPECT_NEAR (glueOutputDb (1.0f, 0.0f) - glueOutputDb (1.0f, -12.0f), 2.0f, 0.05f);
}

TEST (GlueCompressor, TurningItOffRampsTheMakeupBackAndThenLeavesTheMixAlone)
{
    GlueCompressor glue;
    glue.prepare (rate);
    const auto quiet = [] (int) { return 0.01f; };
    glued (glue, 1.0f, block, quiet);

    const auto rampBlock = glued (glue, 0.0f, block, quiet);
    EXPECT_NEAR (rampBlock.front(), 0.01f * fromDb (4.0f), 1e-4f);
    EXPECT_EQ (rampBlock.back(), 0.01f);

    const auto after = glued (glue, 0.0f, block, quiet);
    EXPECT_EQ (after.front(), 0.01f);
    EXPECT_EQ (after.back(), 0.01f);
}

// The glue's compressor against the framework's, whose arithmetic it keeps: for settings across
// the glue's range, at rates from 22.05 to 192 kHz and in blocks of changing size, every output
// sample is within 3e-7 of the framework's relative to it (the gain within two float steps;
// the envelopes are the same). The two channels differ, so each must keep its own envelope.
TEST (PeakCompressor, FollowsTheFrameworkCompressorWithinTwoFloatSteps)
{
    struct Setting
    {
        float thresholdDb, ratio;
    };
    const Setting settings[] = { { -3.0021f, 1.0005f }, { -9.3f, 2.5f }, { -15.6f, 3.6f }, { -24.0f, 6.0f } };
    const int blockSizes[] = { 1, 37, 128, 300, 512, 7 };

    for (const double sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << setting.thresholdDb << " dB, " << setting.ratio << ":1");
            juce::dsp::Compressor<float> framework;
            framework.prepare ({ sampleRate, 512, 2 });
            framework.setAttack (12.0f);
            framework.setRelease (160.0f);
            framework.setThreshold (setting.thresholdDb);
            framework.setRatio (setting.ratio);
            PeakCompressor ours;
            ours.prepare (sampleRate, 12.0f, 160.0f);
            ours.setThresholdAndRatio (setting.thresholdDb, setting.ratio);

            // Notes that swell from -40 to +6 dB and die away, the right side a fifth up.
            const int total = (int) (0.6 * sampleRate);
            const auto note = [&] (int i, double hz)
            {
                const double t = i / sampleRate, swell = std::fmod (t, 0.2) / 0.2;
                return (float) (std::pow (10.0, (-40.0 + 46.0 * std::sin (juce::MathConstants<double>::pi * swell)) / 20.0)
                                * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t));
            };
            auto left = signalOf (total, [&] (int i) { return note (i, 55.0); });
            auto right = signalOf (total, [&] (int i) { return note (i, 82.5); });
            auto expectedLeft = left, expectedRight = right;

            for (int start = 0, n = 0, b = 0; start < total; start += n, ++b)
            {
                n = std::min (blockSizes[(size_t) b % std::size (blockSizes)], total - start);
                ours.process (left.data() + start, right.data() + start, n);
                for (int i = start; i < start + n; ++i)
                {
                    expectedLeft[(size_t) i] = framework.processSample (0, expectedLeft[(size_t) i]);
                    expectedRight[(size_t) i] = framework.processSample (1, expectedRight[(size_t) i]);
                }
            }

            for (int i = 0; i < total; ++i)
            {
                ASSERT_NEAR (left[(size_t) i], expectedLeft[(size_t) i], 3e-7f * std::abs (expectedLeft[(size_t) i])) << i;
                ASSERT_NEAR (right[(size_t) i], expectedRight[(size_t) i], 3e-7f * std::abs (expectedRight[(size_t) i])) << i;
            }
        }
}
