/*
 * Checks StripEQ, a chain of a high-pass, a bell and a low-pass. After settling, the measured
 * magnitude must match analog prototypes warped by the bilinear transform. The other tests cover
 * when each section enters or leaves the circuit, how targets are clamped and glide, and how reset
 * and very high corners are handled. runBlocks calls setTargets before every block and then
 * process, the order a per-block parameter update would use. Sections expose inCircuit, their
 * state and their current and target values, and the tests read these fields directly.
 */
#include "engine/StripEQ.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// 128 is a multiple of the 32-sample glide step, so glide steps line up with block boundaries.
constexpr int blockSize = 128;

struct EqSetting
{
    float hpf, lpf, bellHz, bellDb;
};

// Targets are set again on every block. With unchanged targets each block only moves the glide
// forward.
void runBlocks (StripEQ& eq, const EqSetting& s, std::vector<float>& signal)
{
    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        eq.setTargets (s.hpf, s.lpf, s.bellHz, s.bellDb);
        eq.process (signal.data() + start, (int) std::min<size_t> (blockSize, signal.size() - start));
    }
}

// One second of zeros lets every glide finish while the filter state stays zero, so no transient
// is left for the impulse measurement.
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
    const double t = std::tan (dsptest::pi * f / sampleRate);
    // Corners are capped at 0.49 times the rate, the same cap the EQ applies. The final test
    // checks that cap.
    auto normalised = [&] (double fc) { return C (0.0, t / std::tan (dsptest::pi * std::min (fc, 0.49 * sampleRate) / sampleRate)); };
    // k = sqrt(2) makes the high-pass and low-pass second-order Butterworth, with Q equal to
    // 1/sqrt(2).
    const double k = std::sqrt (2.0);

    C h (1.0);
    // These thresholds match the in-circuit rules checked in
    // NeutralSettingsKeepSectionsOutOfCircuit. An out-of-circuit section adds nothing to the
    // model.
    if (s.hpf > 20.01f)
    {
        const C S = normalised (s.hpf);
        h *= S * S / (S * S + k * S + 1.0);
    }
    if (std::abs (s.bellDb) >= 0.05f)
    {
        const C S = normalised (s.bellHz);
        // At S = j the bell's gain ratio is a / (1/a) = a^2 = 10^(dB/20). For 6 dB, a is about
        // 1.413 and the centre gain is about 1.995.
        const double a = std::pow (10.0, s.bellDb / 40.0);
        h *= (S * S + a * S + 1.0) / (S * S + S / a + 1.0);
    }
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
    const EqSetting settings[] = {
        { 80.0f, 5000.0f, 800.0f, 6.0f },
        { 20.0f, 20000.0f, 2500.0f, -9.0f },
        { 400.0f, 12000.0f, 120.0f, 12.0f },
        { 1000.0f, 19000.0f, 8000.0f, -12.0f },
        { 35.0f, 200.0f, 80.0f, 3.0f },
    };

    // A new EQ for each setting keeps glides from earlier settings from leaking in.
    for (const auto& s : settings)
    {
        StripEQ eq;
        eq.prepare (sampleRate);
        settle (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, sampleRate);
        settle (eq, s, sampleRate); // glide from the neutral setting to this one

        // 65536 samples leave room for the longest tail, a 20 Hz high-pass, to die away before the
        // DTFT is taken.
        std::vector<float> impulse (1 << 16, 0.0f);
        impulse[0] = 1.0f;
        // The same targets are passed again, so nothing is still gliding while the impulse runs.
        runBlocks (eq, s, impulse);

        for (double f : dsptest::logFrequencies (20.0, 20000.0, 60))
        {
            const double measured = 20.0 * std::log10 (dsptest::dtftMagnitude (impulse, f, sampleRate));
            // The measured response must match within 0.1 dB at 60 log-spaced frequencies from 20
            // Hz to 20 kHz.
            EXPECT_NEAR (measured, analyticDb (s, f, sampleRate), 0.1)
                << "rate " << sampleRate << " at " << f << " Hz, setting hpf " << s.hpf << " lpf " << s.lpf
                << " bell " << s.bellHz << "/" << s.bellDb;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, StripEqResponse, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (StripEQ, NeutralSettingsKeepSectionsOutOfCircuit)
{
    struct Case
    {
        EqSetting setting;
        bool highPass, bell, lowPass;
    };
    // Boundaries: a bell at ±0.04 dB stays out and at ±0.05 dB goes in. A low-pass at 19995 Hz
    // stays out and at 19994 Hz goes in. A high-pass at 20.01 Hz stays out and at 20.02 Hz goes
    // in. Values of 25000 Hz and 5 Hz are clamped to neutral first.
    const Case cases[] = {
        { { 20.0f, 20000.0f, 800.0f, 0.0f }, false, false, false },
        { { 20.0f, 20000.0f, 800.0f, 0.04f }, false, false, false },
        { { 20.0f, 20000.0f, 800.0f, -0.04f }, false, false, false },
        { { 20.0f, 20000.0f, 800.0f, 0.05f }, false, true, false },
        { { 20.0f, 20000.0f, 800.0f, -0.05f }, false, true, false },
        { { 20.0f, 19995.0f, 800.0f, 0.0f }, false, false, false },
        { { 20.0f, 19994.0f, 800.0f, 0.0f }, false, false, true },
        { { 20.0f, 25000.0f, 800.0f, 0.0f }, false, false, false },
        { { 5.0f, 20000.0f, 800.0f, 0.0f }, false, false, false },
        { { 20.01f, 20000.0f, 800.0f, 0.0f }, false, false, false },
        { { 20.02f, 20000.0f, 800.0f, 0.0f }, true, false, false },
        { { 5000.0f, 20000.0f, 800.0f, 0.0f }, true, false, false },
    };

    for (const auto& c : cases)
    {
        StripEQ eq;
        eq.prepare (48000.0);
        auto signal = dsptest::noise (1024);
        const auto original = signal;
        runBlocks (eq, c.setting, signal);

        const auto& s = c.setting;
        SCOPED_TRACE (testing::Message() << "hpf " << s.hpf << " lpf " << s.lpf << " bell " << s.bellDb);
        EXPECT_EQ (eq.highPass.inCircuit, c.highPass);
        EXPECT_EQ (eq.bell.inCircuit, c.bell);
        EXPECT_EQ (eq.lowPass.inCircuit, c.lowPass);
        // Bypass must be bit-exact: the signal is unchanged exactly when no section is in circuit.
        EXPECT_EQ (signal == original, ! (c.highPass || c.bell || c.lowPass));
    }
}

TEST (StripEQ, TargetsAreClampedToTheirRanges)
{
    StripEQ eq;
    eq.prepare (48000.0);
    // Each target is clamped to its range: high-pass 20 to 1000 Hz, low-pass 200 to 20000 Hz, bell
    // frequency 80 to 8000 Hz, bell gain -12 to +12 dB.
    eq.setTargets (5000.0f, 50.0f, 20.0f, 40.0f);
    EXPECT_EQ (eq.hpfTarget, 1000.0f);
    EXPECT_EQ (eq.lpfTarget, 200.0f);
    EXPECT_EQ (eq.bellFreqTarget, 80.0f);
    EXPECT_EQ (eq.bellGainTarget, 12.0f);
    eq.setTargets (1.0f, 90000.0f, 90000.0f, -40.0f);
    EXPECT_EQ (eq.hpfTarget, 20.0f);
    EXPECT_EQ (eq.lpfTarget, 20000.0f);
    EXPECT_EQ (eq.bellFreqTarget, 8000.0f);
    EXPECT_EQ (eq.bellGainTarget, -12.0f);
}

TEST (StripEQ, HighPassEntersPrimedOnDcAndLeavesAfterItsGlide)
{
    StripEQ eq;
    eq.prepare (48000.0);
    std::vector<float> dc (blockSize, 0.5f);
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, dc);
    ASSERT_FALSE (eq.highPass.inCircuit);

    std::vector<float> block (4800, 0.5f);
    runBlocks (eq, { 100.0f, 20000.0f, 800.0f, 0.0f }, block);
    EXPECT_TRUE (eq.highPass.inCircuit);
    // The high-pass enters with its state primed to the 0.5 DC level, so its output is zero from
    // the first sample instead of stepping.
    EXPECT_EQ (block[0], 0.0f);
    for (float y : block)
        ASSERT_LT (std::abs (y), 1.0e-5f); // primed on the DC level: no click while gliding
    EXPECT_EQ (eq.hpfCurrent, 100.0f);    // 0.1 s is far past the 15 ms glide

    // The glide runs once per 32 samples: it has moved only part of the way after 32 samples.
    StripEQ gliding;
    gliding.prepare (48000.0);
    // The first setTargets after prepare puts the current value at 20 Hz. The second only moves
    // the target.
    gliding.setTargets (20.0f, 20000.0f, 800.0f, 0.0f);
    gliding.setTargets (100.0f, 20000.0f, 800.0f, 0.0f);
    std::vector<float> one (32, 0.0f);
    gliding.process (one.data(), 32);
    // One 32-sample step moves the current value by 80 Hz times smoothCoef, and no further.
    EXPECT_NEAR (gliding.hpfCurrent, 20.0f + 80.0f * gliding.smoothCoef, 1.0e-3f);

    // 9600 samples are 300 glide steps.
    std::vector<float> back (9600, 0.5f); // 100 Hz to 20 Hz within 0.5 % takes about 6.7 time constants
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, back);
    EXPECT_EQ (eq.hpfCurrent, 20.0f);
    EXPECT_FALSE (eq.highPass.inCircuit);
    // Leaving the circuit clears the integrator state, so a later re-entry starts clean.
    EXPECT_EQ (eq.highPass.ic1eq, 0.0f);
    EXPECT_EQ (eq.highPass.ic2eq, 0.0f);
}

TEST (StripEQ, BellReentersAtItsNewCentreWithoutASweep)
{
    StripEQ eq;
    eq.prepare (48000.0);
    std::vector<float> block (4800, 0.0f);
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, block);
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 6.0f }, block);
    ASSERT_TRUE (eq.bell.inCircuit);
    runBlocks (eq, { 20.0f, 20000.0f, 800.0f, 0.0f }, block);
    ASSERT_FALSE (eq.bell.inCircuit);

    // The centre frequency changes while the bell is out of circuit.
    runBlocks (eq, { 20.0f, 20000.0f, 4000.0f, 0.0f }, block); // moved while out
    eq.setTargets (20.0f, 20000.0f, 4000.0f, 6.0f);
    EXPECT_TRUE (eq.bell.inCircuit);
    // On re-entry the frequency jumps straight to its target. Only the gain starts at 0 dB and
    // glides.
    EXPECT_EQ (eq.bellFreqCurrent, 4000.0f);
    EXPECT_EQ (eq.bellGainCurrent, 0.0f); // only the gain glides in
    eq.process (block.data(), 32);
    EXPECT_EQ (eq.bellFreqCurrent, 4000.0f);
    EXPECT_GT (eq.bellGainCurrent, 0.0f);
    // After one 32-sample step the gain lies strictly between 0 and 6 dB.
    EXPECT_LT (eq.bellGainCurrent, 6.0f);
}

TEST (StripEQ, ResetSnapsToTheNextTargetsAndRecoversFromNonFiniteInput)
{
    StripEQ eq;
    eq.prepare (44100.0);
    const EqSetting s { 200.0f, 3000.0f, 1000.0f, 9.0f };
    auto poisoned = dsptest::noise (256);
    poisoned[10] = std::numeric_limits<float>::quiet_NaN();
    poisoned[20] = std::numeric_limits<float>::infinity();
    runBlocks (eq, s, poisoned);

    // reset() must clear the NaN-poisoned state.
    eq.reset();
    auto after = dsptest::noise (1024, 1.0f, 7);
    runBlocks (eq, s, after);
    EXPECT_TRUE (dsptest::allFinite (after));
    // After reset, the next setTargets jumps straight to the targets. After the first block the
    // high-pass is already at exactly 200 Hz, with no glide.
    EXPECT_EQ (eq.hpfCurrent, 200.0f);

    auto huge = dsptest::noise (4096, 1.0e6f, 3);
    // Extreme targets, including a high-pass above the low-pass, together with 1e6 input must
    // still give finite output.
    runBlocks (eq, { 1000.0f, 200.0f, 8000.0f, 12.0f }, huge);
    EXPECT_TRUE (dsptest::allFinite (huge));
}

TEST (StripEQ, CornersAboveTheRateLimitRunAt049OfTheRate)
{
    StripEQ eq;
    eq.prepare (22050.0);
    std::vector<float> signal = dsptest::noise (2048);
    // A 16 kHz low-pass lies above 0.49 times 22050 Hz, which is 10804.5 Hz, so the cap applies.
    runBlocks (eq, { 20.0f, 16000.0f, 8000.0f, 12.0f }, signal);
    EXPECT_TRUE (dsptest::allFinite (signal));
    // g is tan(pi fc / sr) at the capped corner, tan(0.49 pi), about 31.8.
    EXPECT_NEAR (eq.lowPass.g, std::tan (0.49 * dsptest::pi), 0.01);
}
