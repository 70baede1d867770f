// One strip's ducking on plain buffers: the gain curve, the band mode and disengaging.

#include "engine/StripDucker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

float fromDb (float dB)
{
    return std::pow (10.0f, 0.05f * dB);
}

ParameterSnapshot::Strip settings (float thresholdDb, float depthDb)
{
    ParameterSnapshot::Strip strip;
    strip.duckThresholdDb = thresholdDb;
    strip.duckDepthDb = depthDb;
    strip.duckAttackMs = 1.0f;
    strip.duckReleaseMs = 50.0f;
    strip.duckLowHz = 200.0f;
    strip.duckHighHz = 2000.0f;
    return strip;
}

// Feeds one second of a DC source at `levelDb` and returns the gain detected for its last sample.
float settledGain (StripDucker& ducker, float levelDb, const ParameterSnapshot::Strip& strip, float weight = 1.0f)
{
    const std::vector<float> source ((size_t) block, fromDb (levelDb));
    std::vector<float> gains ((size_t) block);
    for (int b = 0; b < 100; ++b)
        ducker.detect (source.data(), weight, block, strip, gains.data());
    return gains.back();
}
} // namespace

// 0.7 dB down per dB over the threshold, never more than the depth; a silent source never ducks.
TEST (StripDucker, SettledGainFollowsTheCurve)
{
    struct Case
    {
        const char* name;
        float levelDb, thresholdDb, depthDb, weight, expectedDb;
    };
    const Case cases[] = {
        { "below the threshold", -30.0f, -20.0f, 12.0f, 1.0f, 0.0f },
        { "10 dB over", -10.0f, -20.0f, 12.0f, 1.0f, -7.0f },
        { "limited by the depth", 0.0f, -20.0f, 6.0f, 1.0f, -6.0f },
        { "no depth", 0.0f, -20.0f, 0.0f, 1.0f, 0.0f },
        { "a silent source", 0.0f, -20.0f, 12.0f, 0.0f, 0.0f },
        { "the weight scales the source", 10.0f, -20.0f, 12.0f, 0.1f, -7.0f },
    };

    for (const auto& c : cases)
    {
        StripDucker ducker;
        ducker.prepare (rate);
        EXPECT_NEAR (20.0f * std::log10 (settledGain (ducker, c.levelDb, settings (c.thresholdDb, c.depthDb), c.weight)),
                     c.expectedDb, 0.01f)
            << c.name;
        EXPECT_TRUE (ducker.isEngaged()) << c.name;
    }
}

// In band mode only the band is turned down: DC passes, a tone inside the band loses the depth.
TEST (StripDucker, BandModeDucksOnlyInsideTheBand)
{
    auto strip = settings (-20.0f, 12.0f);
    strip.duckBandOnly = true;
    const std::vector<float> fullyDucked ((size_t) block, fromDb (-12.0f));

    for (const bool tone : { false, true })
    {
        StripDucker ducker;
        ducker.prepare (rate);
        float peak = 0.0f;
        for (int b = 0; b < 100; ++b)
        {
            std::vector<float> samples ((size_t) block);
            for (int i = 0; i < block; ++i)
                samples[(size_t) i] = tone ? std::sin (2.0f * 3.14159265f * 700.0f * (float) (b * block + i) / (float) rate) : 0.5f;
            ducker.apply (samples.data(), fullyDucked.data(), block, strip);
            if (b >= 50)
                for (float x : samples)
                    peak = std::max (peak, std::abs (x));
        }
        if (tone)
        {
            EXPECT_NEAR (peak, fromDb (-12.0f), 0.08f) << "inside the band";
        }
        else
        {
            EXPECT_NEAR (peak, 0.5f, 1e-3f) << "below the band";
        }
    }
}

// Once disengaged, the next detection starts from a silent envelope instead of where it stopped.
TEST (StripDucker, DisengagingForgetsTheEnvelope)
{
    StripDucker ducker;
    ducker.prepare (rate);
    const auto strip = settings (-20.0f, 12.0f);
    settledGain (ducker, 0.0f, strip);
    ASSERT_NEAR (ducker.envelope(), 1.0f, 1e-3f);

    ducker.disengage();
    EXPECT_FALSE (ducker.isEngaged());
    const float quiet = fromDb (-60.0f);
    float gain = 0.0f;
    ducker.detect (&quiet, 1.0f, 1, strip, &gain);
    EXPECT_EQ (gain, 1.0f);
    EXPECT_LT (ducker.envelope(), 1e-3f);
}
