// The EQ map's curves against the strip equaliser they stand for, measured on buffers.
#include "engine/eq/EqResponse.h"
#include "engine/eq/StripEQ.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int blockSize = 128;

void runBlocks (StripEQ& eq, const eqresponse::Settings& s, std::vector<float>& signal)
{
    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        // The same block loop as the equaliser tests, using eqresponse::Settings field names.
        eq.setTargets (s.hpfHz, s.lpfHz, s.bellHz, s.bellDb);
        eq.process (signal.data() + start, (int) std::min<size_t> (blockSize, signal.size() - start));
    }
}

// The equaliser's impulse response once it has glided from neutral to the setting.
std::vector<float> settledImpulseResponse (const eqresponse::Settings& s, double sampleRate)
{
    StripEQ eq;
    eq.prepare (sampleRate);
    std::vector<float> silence ((size_t) sampleRate);
    // The Settings defaults serve as the starting point, so the equaliser glides from there to s.
    runBlocks (eq, {}, silence);
    runBlocks (eq, s, silence);

    std::vector<float> impulse (1 << 16, 0.0f);
    impulse[0] = 1.0f;
    runBlocks (eq, s, impulse);
    return impulse;
}

class EqGraphResponse : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (EqGraphResponse, CurveIsTheStripEqualiserMeasured)
{
    const double sampleRate = GetParam();
    // The field order here is hpf, bell frequency, bell gain, lpf, which differs from the order
    // setTargets takes.
    const eqresponse::Settings settings[] {
        { 80.0f, 800.0f, 6.0f, 5000.0f },
        { 20.0f, 2500.0f, -9.0f, 20000.0f },
        { 400.0f, 120.0f, 12.0f, 12000.0f },
        { 1000.0f, 8000.0f, -12.0f, 19000.0f },
        { 35.0f, 80.0f, 3.0f, 200.0f },
        // On each side of the neutral thresholds: 20.01 Hz, 19995 Hz and 0.05 dB are out.
        { 20.01f, 800.0f, 0.04f, 19995.0f },
        { 20.02f, 800.0f, 0.05f, 19994.0f },
        { 20.0f, 1000.0f, -0.05f, 20000.0f },
        // Outside the ranges: clamped the same way on both sides.
        { 5.0f, 20000.0f, 30.0f, 50.0f },
    };

    for (const auto& s : settings)
    {
        const auto impulse = settledImpulseResponse (s, sampleRate);
        // The drawn curve is built from the same unclamped settings, so any clamping must happen
        // in both places alike.
        const eqresponse::Response response (s, sampleRate);

        for (double f : dsptest::logFrequencies (20.0, 20000.0, 60))
        {
            const double measured = 20.0 * std::log10 (dsptest::dtftMagnitude (impulse, f, sampleRate));
            // totalDb takes a prewarped frequency rather than Hz, so the curve follows the
            // bilinear mapping the equaliser uses.
            const float drawn = response.totalDb (eqresponse::prewarp ((float) f, sampleRate));
            EXPECT_NEAR (measured, drawn, 0.1) << "rate " << sampleRate << " at " << f << " Hz, hpf " << s.hpfHz
                                               << " bell " << s.bellHz << "/" << s.bellDb << " lpf " << s.lpfHz;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EqGraphResponse, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (EqGraphMaths, BellPeaksAtItsGainAndFiltersLeaveItOut)
{
    const eqresponse::Settings s { 100.0f, 1000.0f, -7.5f, 5000.0f };
    const eqresponse::Response response (s, 48000.0);
    const float w = eqresponse::prewarp (1000.0f, 48000.0);

    // Subtracting the filters alone leaves the bell, which must be exactly -7.5 dB at its centre.
    EXPECT_NEAR (response.totalDb (w) - response.filtersDb (w), -7.5f, 1.0e-3f);
    EXPECT_NEAR (response.filtersDb (eqresponse::prewarp (100.0f, 48000.0)), -3.01f, 0.01f);    // Butterworth corners
    EXPECT_NEAR (response.filtersDb (eqresponse::prewarp (5000.0f, 48000.0)), -3.01f, 0.01f);
}

TEST (EqGraphMaths, EachSectionIsFlooredAtMinus120Db)
{
    // A 200 Hz low-pass seen near Nyquist falls below the floor on its own.
    const eqresponse::Response lowPass ({ 20.0f, 800.0f, 0.0f, 200.0f }, 192000.0);
    // At 90 kHz the low-pass falls below floorDb, so both totals return the floor exactly rather
    // than a lower value.
    EXPECT_EQ (lowPass.totalDb (eqresponse::prewarp (90000.0f, 192000.0)), eqresponse::floorDb);
    EXPECT_EQ (lowPass.filtersDb (eqresponse::prewarp (90000.0f, 192000.0)), eqresponse::floorDb);
}

TEST (EqGraphMaths, NanSettingsTakeTheNeutralValueInTheEqualiserAndTheCurve)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every NaN is replaced by its neutral value, giving a flat setting with the bell at 800 Hz.
    const auto s = eqresponse::clamped ({ nan, nan, nan, nan });
    EXPECT_TRUE (eqresponse::isFlat (s));
    EXPECT_EQ (s.bellHz, 800.0f);

    const eqresponse::Response response ({ nan, nan, nan, nan }, 48000.0);
    EXPECT_EQ (response.totalDb (eqresponse::prewarp (1000.0f, 48000.0)), 0.0f);

    StripEQ eq;
    eq.prepare (48000.0);
    auto signal = dsptest::noise (4096);
    runBlocks (eq, { 300.0f, 1000.0f, 6.0f, 3000.0f }, signal);
    // NaN targets in the middle of a glide must not leave non-finite samples, either during or
    // after the return to real values.
    runBlocks (eq, { nan, nan, nan, nan }, signal);
    runBlocks (eq, { 300.0f, 1000.0f, 6.0f, 3000.0f }, signal);
    EXPECT_TRUE (dsptest::allFinite (signal));
}
