/*
 * Measures SvfSection's low- and high-pass outputs from 32768-sample impulse responses and checks
 * them against the exact second-order Butterworth magnitude. It also checks that a cutoff above
 * 0.49 of the rate designs the same g as that limit, and that clear() zeroes both state values
 * after a NaN has entered.
 */
#include "engine/eq/SvfSection.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

namespace
{
template <typename Fn>
double responseDb (Fn&& tick, double frequencyHz, double sampleRate)
{
    // The tick callback is fed one sample at a time, so the section's state carries across the
    // whole response.
    std::vector<float> impulseResponse (1 << 15);
    for (size_t i = 0; i < impulseResponse.size(); ++i)
        impulseResponse[i] = tick (i == 0 ? 1.0f : 0.0f);
    return 20.0 * std::log10 (dsptest::dtftMagnitude (impulseResponse, frequencyHz, sampleRate));
}

// Second-order Butterworth through the bilinear transform, prewarped at the cutoff.
double butterworthDb (bool highPass, double f, double fc, double sampleRate)
{
    const double ratio = std::tan (dsptest::pi * f / sampleRate) / std::tan (dsptest::pi * fc / sampleRate);
    const double r4 = std::pow (ratio, 4.0);
    // With r the ratio of prewarped tangents, |H|² is 1/(1 + r⁴) for the low-pass and r⁴/(1 + r⁴)
    // for the high-pass. At f = fc, r = 1, giving -3.01 dB for both.
    return 10.0 * std::log10 ((highPass ? r4 : 1.0) / (1.0 + r4));
}
} // namespace

TEST (SvfSection, LowAndHighPassAreButterworth)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        for (float cutoff : { 60.0f, 1000.0f, 12000.0f })
        {
            SvfSection lp, hp;
            lp.design (cutoff, rate);
            hp.design (cutoff, rate);
            for (double f : { 30.0, (double) cutoff, 3000.0, 15000.0 })
            {
                // Deeper than -80 dB the float impulse response is at its rounding floor.
                const double expectedLow = butterworthDb (false, f, cutoff, rate);
                const double expectedHigh = butterworthDb (true, f, cutoff, rate);
                if (expectedLow > -80.0)
                {
                    EXPECT_NEAR (responseDb ([&] (float x) { return lp.processLowPass (x); }, f, rate), expectedLow, 0.05)
                        << rate << " " << cutoff << " " << f;
                }
                if (expectedHigh > -80.0)
                {
                    EXPECT_NEAR (responseDb ([&] (float x) { return hp.processHighPass (x); }, f, rate), expectedHigh, 0.05)
                        << rate << " " << cutoff << " " << f;
                }
                // Clearing between frequencies makes each measurement start from zero state.
                lp.clear();
                hp.clear();
            }
        }
    }
}

TEST (SvfSection, CutoffIsLimitedTo049OfTheRate)
{
    SvfSection limited, atLimit;
    // 30000 Hz at 48 kHz is above the 23520 Hz limit.
    limited.design (30000.0f, 48000.0);
    atLimit.design (0.49f * 48000.0f, 48000.0);
    EXPECT_EQ (limited.g, atLimit.g);
    EXPECT_TRUE (std::isfinite (limited.a1));
}

TEST (SvfSection, ClearRecoversFromNonFiniteInput)
{
    SvfSection s;
    s.design (500.0f, 48000.0);
    s.processLowPass (std::numeric_limits<float>::quiet_NaN());
    // The NaN stays in the state, so even a zero input gives a non-finite output until clear().
    EXPECT_FALSE (std::isfinite (s.processLowPass (0.0f)));
    s.clear();
    EXPECT_EQ (s.ic1eq, 0.0f);
    EXPECT_EQ (s.ic2eq, 0.0f);
    EXPECT_EQ (s.processHighPass (0.0f), 0.0f);
    EXPECT_TRUE (std::isfinite (s.processLowPass (1.0e6f)));
}
