/*
 * Tests the strip equaliser in 128-sample blocks, with the targets sent again before every block.
 * The settled impulse response is measured against an analytic bilinear model of its high-pass,
 * bell and low-pass sections. The other tests pin down its behaviour at the edges: the thresholds
 * at which a section leaves the signal bit-identical, the clamping of targets, the glide that
 * updates every 32 samples, and the high-pass entering primed on DC. They also cover the bell
 * re-entering without a sweep, recovery through reset after non-finite input, and the corner limit
 * of 0.49 of the rate. Each test builds its own equalisers, so no state carries from one test to
 * the next.
 */
#include "engine/eq/StripEQ.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Each process call gets at most this many samples, and targets are refreshed at this spacing.
constexpr int blockSize = 128;

struct EqSetting
{
    float hpf, lpf, bellHz, bellDb;
};

// setTargets is repeated before every block, as a host would resend parameters. The last block may
// be short: 1000 samples run as seven blocks of 128 and one of 104.
void runBlocks (StripEQ& eq, const EqSetting& s, std::vector<float>& signal)
{
    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        eq.setTargets (s.hpf, s.lpf, s.bellHz, s.bellDb);
        eq.process (signal.data() + start, (int) std::min<size_t> (blockSize, signal.size() - start));
    }
}

// Whether a run of noise through the equaliser at a setting comes out changed.
bool changesNoise (StripEQ& eq, const EqSetting& s)
{
    // Eight blocks of noise. The comparison is exact, so a change in any single bit counts as
    // changed.
    auto signal = dsptest::noise (1024);
    const auto original = signal;
    runBlocks (eq, s, signal);
    return signal != original;
}

// One second of silence at the given rate, e.g. 48000 samples or 375 blocks, is long enough for
// any glide to finish before a measurement.
void settle (StripEQ& eq, const EqSetting& s, double sampleRate)
{
    std::vector<float> silence ((size_t) sampleRate);
    runBlocks (eq, s, silence);
}

// The three sections as analog prototypes seen through the bilinear transform with
// prewarping at each corner: evaluated at S = j tan(w/2) / tan(pi fc / sr).
double analyticDb (const EqSetting& s, double f, double sampleRate)
{
    using C = std::complex<double>;
    // Dividing by the corner's tangent puts S at j exactly at the corner. Corners are capped at
    // 0.49 of the rate, as the equaliser caps them.
    const double t = std::tan (dsptest::pi * f / sampleRate);
    auto normalised = [&] (double fc) { return C (0.0, t / std::tan (dsptest::pi * std::min (fc, 0.49 * sampleRate) / sampleRate)); };
    // A damping of sqrt(2) makes each filter a Butterworth section: at the corner, S = j gives |H|
    // = 1/sqrt(2), which is -3.01 dB.
    const double k = std::sqrt (2.0);

    C h (1.0);
    // The high-pass is counted only above 20.01 Hz, the same threshold the neutral test finds in
    // the equaliser.
    if (s.hpf > 20.01f)
    {
        const C S = normalised (s.hpf);
        h *= S * S / (S * S + k * S + 1.0);
    }
    // The bell is counted from 0.05 dB of gain in either direction, matching the ±0.04 and ±0.05
    // cases below.
    if (std::abs (s.bellDb) >= 0.05f)
    {
        const C S = normalised (s.bellHz);
        // At the centre, S = j and the ratio is a squared, so the full gain appears there: +6 dB
        // gives a = 1.413 and a squared = 1.995.
        const double a = std::pow (10.0, s.bellDb / 40.0);
        h *= (S * S + a * S + 1.0) / (S * S + S / a + 1.0);
    }
    // The low-pass is counted only below 19995 Hz.
    if (s.lpf < 19995.0f)
    {
        const C S = normalised (s.lpf);
        h *= 1.0 / (S * S + k * S + 1.0);
    }
    return 20.0 * std::log10 (std::abs (h));
}

class StripEqResponse : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (StripEqResponse, SettledMagnitudeMatchesTheAnalyticSections)
{
    const double sampleRate = GetParam();
    // The fields are hpf, lpf, bell frequency and bell gain, covering boosts, cuts, sections left
    // out at 20 Hz and 20 kHz, and a low-pass close to the bell.
    const EqSetting settings[] = {
        { 80.0f, 5000.0f, 800.0f, 6.0f },
        { 20.0f, 20000.0f, 2500.0f, -9.0f },
        { 400.0f, 12000.0f, 120.0f, 12.0f },
        { 1000.0f, 19000.0f, 8000.0f, -12.0f },
        { 35.0f, 200.0f, 80.0f, 3.0f },
    };

    for (const auto& s : settings)
    {
        StripEQ eq;
        eq.prepare (sampleRate);
        // Settling at the neutral setting first means the equaliser reaches the tested setting by
        // gliding, as it does in use.
        settle (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, sampleRate);
        settle (eq, s, sampleRate); // glide from the neutral setting to this one

        // A 65536-sample impulse, run through the same block loop so the targets stay fixed while
        // it plays.
        std::vector<float> impulse (1 << 16, 0.0f);
        impulse[0] = 1.0f;
        runBlocks (eq, s, impulse);

        // Sixty log-spaced frequencies are checked, each within 0.1 dB of the model.
        for (double f : dsptest::logFrequencies (20.0, 20000.0, 60))
        {
            const double measured = 20.0 * std::log10 (dsptest::dtftMagnitude (impulse, f, sampleRate));
            EXPECT_NEAR (measured, analyticDb (s, f, sampleRate), 0.1)
                << "rate " << sampleRate << " at " << f << " Hz, setting hpf " << s.hpf << " lpf " << s.lpf
                << " bell " << s.bellHz << "/" << s.bellDb;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, StripEqResponse, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (StripEQ, NeutralSettingsLeaveTheSignalUntouched)
{
    struct Case
    {
        EqSetting setting;
        bool changes;
    };
    const Case cases[] = {
        { { 20.0f, 20000.0f, 800.0f, 0.0f }, false },
        { { 20.0f, 20000.0f, 800.0f, 0.04f }, false },
        { { 20.0f, 20000.0f, 800.0f, -0.04f }, false },
        { { 20.0f, 20000.0f, 800.0f, 0.05f }, true },
        { { 20.0f, 20000.0f, 800.0f, -0.05f }, true },
        { { 20.0f, 19995.0f, 800.0f, 0.0f }, false },
        { { 20.0f, 19994.0f, 800.0f, 0.0f }, true },
        { { 20.0f, 25000.0f, 800.0f, 0.0f }, false },
        { { 5.0f, 20000.0f, 800.0f, 0.0f }, false },
        { { 20.01f, 20000.0f, 800.0f, 0.0f }, false },
        { { 20.02f, 20000.0f, 800.0f, 0.0f }, true },
        { { 5000.0f, 20000.0f, 800.0f, 0.0f }, true },
    };

    for (const auto& c : cases)
    {
        // A fresh equaliser per case, so no glide left by an earlier case can change the result.
        StripEQ eq;
        eq.prepare (48000.0);
        const auto& s = c.setting;
        EXPECT_EQ (changesNoise (eq, s), c.changes) << "hpf " << s.hpf << " lpf " << s.lpf << " bell " << s.bellDb;
    }
}

// Out-of-range targets sound exactly as their limits do.
TEST (StripEQ, TargetsAreClampedToTheirRanges)
{
    struct Case
    {
        EqSetting given, limit;
    };
    // The first case exceeds every maximum (hpf 5000 to 1000, lpf 50 to 200, bell 20 to 80 Hz, +40
    // to +12 dB). The second goes past the opposite limits.
    const Case cases[] = {
        { { 5000.0f, 50.0f, 20.0f, 40.0f }, { 1000.0f, 200.0f, 80.0f, 12.0f } },
        { { 1.0f, 90000.0f, 90000.0f, -40.0f }, { 20.0f, 20000.0f, 8000.0f, -12.0f } },
    };
    for (const auto& c : cases)
    {
        StripEQ given, limit;
        given.prepare (48000.0);
        limit.prepare (48000.0);
        auto a = dsptest::noise (2048), b = a;
        runBlocks (given, c.given, a);
        runBlocks (limit, c.limit, b);
        // Besides bit-identical audio, current() must report the limit values themselves after the
        // run.
        EXPECT_EQ (a, b) << "hpf " << c.given.hpf;
        EXPECT_EQ (given.current().hpfHz, c.limit.hpf);
        EXPECT_EQ (given.current().lpfHz, c.limit.lpf);
        EXPECT_EQ (given.current().bellHz, c.limit.bellHz);
        EXPECT_EQ (given.current().bellDb, c.limit.bellDb);
    }
}

TEST (StripEQ, HighPassEntersPrimedOnDcAndLeavesAfterItsGlide)
{
    StripEQ eq;
    eq.prepare (48000.0);
    std::vector<float> dc (blockSize, 0.5f);
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, dc);
    // With the high-pass out at 20 Hz, DC passes unchanged.
    ASSERT_EQ (dc, std::vector<float> (blockSize, 0.5f)) << "out of the circuit at 20 Hz";

    std::vector<float> block (4800, 0.5f);
    runBlocks (eq, { 100.0f, 20000.0f, 800.0f, 0.0f }, block);
    // From the very first sample after the switch to 100 Hz, the DC is removed rather than ringing
    // in.
    EXPECT_EQ (block[0], 0.0f);
    for (float y : block)
        ASSERT_LT (std::abs (y), 1.0e-5f); // primed on the DC level: no click while gliding
    EXPECT_EQ (eq.current().hpfHz, 100.0f); // 0.1 s is far past the 15 ms glide

    // The glide runs once per 32 samples: it has moved only part of the way after 32 samples.
    StripEQ gliding;
    gliding.prepare (48000.0);
    gliding.setTargets (20.0f, 20000.0f, 800.0f, 0.0f);
    // The second call replaces the first target, but the glide still starts from the 20 Hz that
    // was already current.
    gliding.setTargets (100.0f, 20000.0f, 800.0f, 0.0f);
    std::vector<float> one (32, 0.0f);
    gliding.process (one.data(), 32);
    // One 32-sample update with a 15 ms time constant is 1 - exp(-32/720), about 0.0435, so hpf is
    // about 20 + 80 × 0.0435 = 23.5 Hz.
    const float stepOf15Ms = 1.0f - std::exp (-32.0f / (0.015f * 48000.0f));
    EXPECT_NEAR (gliding.current().hpfHz, 20.0f + 80.0f * stepOf15Ms, 1.0e-3f);

    std::vector<float> back (9600, 0.5f); // 100 Hz to 20 Hz within 0.5 % takes about 6.7 time constants
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, back);
    // The glide must land exactly on 20 Hz for the section to drop out again.
    EXPECT_EQ (eq.current().hpfHz, 20.0f);
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, dc);
    EXPECT_EQ (dc, std::vector<float> (blockSize, 0.5f)) << "out of the circuit again";
}

TEST (StripEQ, BellReentersAtItsNewCentreWithoutASweep)
{
    StripEQ eq;
    eq.prepare (48000.0);
    std::vector<float> block (4800, 0.0f);
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, block);
    // This call also runs 1024 more samples at +6 dB through eq, so the bell is fully in before it
    // is sent back to 0 dB.
    ASSERT_TRUE (changesNoise (eq, { 20.0f, 20000.0f, 800.0f, 6.0f }));
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, block);
    ASSERT_FALSE (changesNoise (eq, { 20.0f, 20000.0f, 800.0f, 0.0f })) << "the bell has left";

    // With the gain at 0 dB the bell is out, so moving its centre now must not sweep later.
    runBlocks (eq, { 20.0f, 20000.0f, 4000.0f, 0.0f }, block); // moved while out
    eq.setTargets (20.0f, 20000.0f, 4000.0f, 6.0f);
    EXPECT_EQ (eq.current().bellHz, 4000.0f);
    // The centre jumps straight to 4000 Hz, while the gain starts from 0 dB.
    EXPECT_EQ (eq.current().bellDb, 0.0f); // only the gain glides in
    eq.process (block.data(), 32);
    EXPECT_EQ (eq.current().bellHz, 4000.0f);
    EXPECT_GT (eq.current().bellDb, 0.0f);
    EXPECT_LT (eq.current().bellDb, 6.0f);
}

TEST (StripEQ, ResetSnapsToTheNextTargetsAndRecoversFromNonFiniteInput)
{
    StripEQ eq, fresh;
    eq.prepare (44100.0);
    fresh.prepare (44100.0);
    const EqSetting s { 200.0f, 3000.0f, 1000.0f, 9.0f };
    auto poisoned = dsptest::noise (256);
    poisoned[10] = std::numeric_limits<float>::quiet_NaN();
    poisoned[20] = std::numeric_limits<float>::infinity();
    // The NaN at sample 10 and the infinity at 20 poison the filter state.
    runBlocks (eq, s, poisoned);

    eq.reset();
    auto after = dsptest::noise (1024, 1.0f, 7), expected = after;
    runBlocks (eq, s, after);
    runBlocks (fresh, s, expected);
    // After reset, the output must match a freshly prepared equaliser to the bit.
    EXPECT_EQ (after, expected);

    auto huge = dsptest::noise (4096, 1.0e6f, 3);
    // Noise with an amplitude of one million, under the most extreme clamped setting, must still
    // come out finite.
    runBlocks (eq, { 1000.0f, 200.0f, 8000.0f, 12.0f }, huge);
    EXPECT_TRUE (dsptest::allFinite (huge));
}

// 16 kHz at 22.05 kHz runs at 0.49 of the rate: the same filter as asking for that corner.
TEST (StripEQ, CornersAboveTheRateLimitRunAt049OfTheRate)
{
    StripEQ above, atLimit;
    above.prepare (22050.0);
    atLimit.prepare (22050.0);
    auto a = dsptest::noise (2048), b = a;
    runBlocks (above, { 20.0f, 16000.0f, 8000.0f, 12.0f }, a);
    // 0.49 × 22050 is 10804.5 Hz, well under the requested 16 kHz.
    runBlocks (atLimit, { 20.0f, 0.49f * 22050.0f, 8000.0f, 12.0f }, b);
    EXPECT_TRUE (dsptest::allFinite (a));
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1.0e-5f) << i;
}
