/*
 * Checks FuzzChain's waveshaper, filter designs, preparation and block processing against fixed
 * expectations. Coefficients are compared with the JUCE IIR factory functions after both are
 * flattened into plain vectors. Filters are reached through public members such as tightShelf and
 * harmonicBands, and the stored settings (applied, bandWeights, tame and others) are written
 * before prepare() or processing so that those steps pick them up. Each design call overwrites its
 * filter's coefficients in place, so a filter always reflects the most recent design. The helper
 * process() cuts a vector into blocks and passes each block to processPreCab.
 */
#include "engine/FuzzChain.h"

#include "DspTestSignals.h"
#include "engine/EngineMath.h"

#include <gtest/gtest.h>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// Copies a chain filter's stored coefficients into a vector, so that two designs can be compared
// element by element with EXPECT_EQ or EXPECT_NEAR.
std::vector<float> coefficientsOf (const FuzzChain::Filter& f)
{
    auto& c = f.coefficients->coefficients;
    return { c.begin(), c.end() };
}

// Same flattening for a coefficients pointer returned by a factory, so both sides of a comparison
// have the same layout.
std::vector<float> coefficientsOf (const Coefficients::Ptr& c)
{
    return { c->coefficients.begin(), c->coefficients.end() };
}

// A biquad whose output equals its input (b0 = 1, every other term 0). The tests expect it
// whenever a stage's amount is neutral.
const std::vector<float> identity { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

using engine::dbToGain;

// The final block is shorter when the length is not a multiple of blockSize. For example, 22050
// samples in blocks of 128 give 172 full blocks and one block of 34.
void process (FuzzChain& chain, std::vector<float>& x, int blockSize = 128)
{
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
        chain.processPreCab (x.data() + start, (int) std::min<size_t> ((size_t) blockSize, x.size() - start));
}

// The poles of 1 + a1 z^-1 + a2 z^-2 are the roots of z^2 + a1 z + a2. The complex square root
// covers conjugate pole pairs, where a1^2 < 4 a2. The comparison is strict, so a pole lying on the
// unit circle counts as a failure.
bool poleRadiiInsideUnitCircle (const FuzzChain::Filter& f)
{
    const auto c = coefficientsOf (f); // b0 b1 b2 a1 a2, a0 = 1
    const std::complex<double> a1 = c[3], a2 = c[4];
    const auto root = std::sqrt (a1 * a1 - 4.0 * a2);
    return std::abs ((-a1 + root) / 2.0) < 1.0 && std::abs ((-a1 - root) / 2.0) < 1.0;
}
} // namespace

TEST (FuzzChain, ShaperLaw)
{
    struct Case
    {
        // u is the shaper input. Each row's expected value reads as (1 - hard) times the
        // asymmetric tanh plus hard times a clamp to [-1, 1].
        float u, asym, hard, expected;
    };
    // Worked blend: u 2, hard 0.7 gives 0.3 tanh(2) plus 0.7 times the clamped value 1. With asym
    // 0.2 the negative side saturates at -0.2, while the positive side saturates at 1.
    const Case cases[] = {
        // hard 1: a pure clamp
        { 3.0f, 0.2f, 1.0f, 1.0f },
        { -3.0f, 0.2f, 1.0f, -1.0f },
        { 0.4f, 0.2f, 1.0f, 0.4f },
        { -0.4f, 1.0f, 1.0f, -0.4f },
        // hard 0, asym 1: symmetric tanh
        { 0.5f, 1.0f, 0.0f, std::tanh (0.5f) },
        { -0.5f, 1.0f, 0.0f, std::tanh (-0.5f) },
        // hard 0, asym 0.2: negative half 0.2 tanh(5u), positive half untouched
        { -0.1f, 0.2f, 0.0f, 0.2f * std::tanh (-0.5f) },
        { -10.0f, 0.2f, 0.0f, -0.2f },
        { 10.0f, 0.2f, 0.0f, 1.0f },
        // a blend
        { 2.0f, 1.0f, 0.7f, 0.3f * std::tanh (2.0f) + 0.7f },
        // the 0.001 floor only guards the division
        { -1.0f, 0.0f, 0.0f, 0.0f },
    };
    // The tolerance is absolute, because every expected value lies within [-1, 1].
    for (const auto& c : cases)
        EXPECT_NEAR (FuzzChain::shape (c.u, c.asym, c.hard), c.expected, 1.0e-6f)
            << "u " << c.u << " asym " << c.asym << " hard " << c.hard;
}

TEST (FuzzChain, FilterDesignsMatchTheFrameworkFactory)
{
    constexpr double rate = 48000.0;
    FuzzChain chain;
    // prepare comes first because the designs depend on the sample rate passed here.
    chain.prepare (rate, 128);

    struct Case
    {
        const char* name;
        // Each design runs through a lambda that captures the chain by reference. The filter field
        // refers to the chain's own member, so it shows the coefficients produced by the design
        // call just before it.
        std::function<void()> design;
        const FuzzChain::Filter& filter;
        std::vector<float> expected;
    };
    // The expected values encode each control's scaling. Bite 2 gives +6 dB, casc -2 gives -8 dB,
    // body 2.8 gives +11.2 dB, hi shelf 0.8 gives -10.4 dB, and low-mid 0.65 gives +2.6 dB at 75
    // Hz and +2.275 dB at 205 Hz. Low -2 maps to 90 Hz and low 1 maps to 20 Hz.
    const Case cases[] = {
        { "tight 0.5", [&] { chain.designTightShelf (0.5f); }, chain.tightShelf,
          coefficientsOf (Coefficients::makeLowShelf (rate, 240.0f, 0.7f, 0.5f)) },
        { "tight 0 floors at 0.0316", [&] { chain.designTightShelf (0.0f); }, chain.tightShelf,
          coefficientsOf (Coefficients::makeLowShelf (rate, 240.0f, 0.7f, 0.0316f)) },
        { "tight 1", [&] { chain.designTightShelf (1.0f); }, chain.tightShelf, identity },
        { "bite 2", [&] { chain.designBiteShelf (2.0f); }, chain.biteShelf,
          coefficientsOf (Coefficients::makeHighShelf (rate, 1600.0f, 0.7f, dbToGain (6.0f))) },
        { "bite 0", [&] { chain.designBiteShelf (0.0f); }, chain.biteShelf, identity },
        { "casc -2", [&] { chain.designCascShelf (-2.0f); }, chain.cascShelf,
          coefficientsOf (Coefficients::makeHighShelf (rate, 1200.0f, 0.7f, dbToGain (-8.0f))) },
        { "casc 0", [&] { chain.designCascShelf (0.0f); }, chain.cascShelf, identity },
        { "presence 6.1", [&] { chain.designPresenceShelf (6.1f); }, chain.presenceShelf,
          coefficientsOf (Coefficients::makeHighShelf (rate, 3500.0f, 0.7f, dbToGain (6.1f))) },
        { "presence 0", [&] { chain.designPresenceShelf (0.0f); }, chain.presenceShelf, identity },
        { "body 2.8", [&] { chain.designBodyPeak (2.8f); }, chain.bodyPeak,
          coefficientsOf (Coefficients::makePeakFilter (rate, 140.0f, 1.2f, dbToGain (11.2f))) },
        { "low -2", [&] { chain.designLowCut (-2.0f); }, chain.lowCut,
          coefficientsOf (Coefficients::makeHighPass (rate, 90.0f)) },
        { "low 1", [&] { chain.designLowCut (1.0f); }, chain.lowCut,
          coefficientsOf (Coefficients::makeHighPass (rate, 20.0f)) },
        { "hi shelf 0.8", [&] { chain.designHiShelf (0.8f); }, chain.hiShelf,
          coefficientsOf (Coefficients::makeHighShelf (rate, 7000.0f, 0.7f, dbToGain (-10.4f))) },
        { "low-mid 75", [&] { chain.designLowMidPeaks (0.65f); }, chain.lowMidPeak75,
          coefficientsOf (Coefficients::makePeakFilter (rate, 75.0f, 0.5f, dbToGain (2.6f))) },
        { "low-mid 205", [&] { chain.designLowMidPeaks (0.65f); }, chain.lowMidPeak205,
          coefficientsOf (Coefficients::makePeakFilter (rate, 205.0f, 1.3f, dbToGain (2.275f))) },
    };

    for (const auto& c : cases)
    {
        // Running design() before reading makes each case independent of the order in which the
        // table was built.
        c.design();
        const auto actual = coefficientsOf (c.filter);
        ASSERT_EQ (actual.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], c.expected[i], 1.0e-6f * std::max (1.0f, std::abs (c.expected[i]))) << c.name << " [" << i << "]";
    }

    // prepare() has already designed the harmonic band-passes. They must match the factory bit for
    // bit, at each CENTRES frequency with Q 1.4.
    for (int k = 0; k < FuzzChain::NUM_BANDS; ++k)
        EXPECT_EQ (coefficientsOf (chain.harmonicBands[(size_t) k]),
                   coefficientsOf (Coefficients::makeBandPass (rate, FuzzChain::CENTRES[k], 1.4f)));
}

TEST (FuzzChain, PrepareDesignsFromTheStoredValues)
{
    FuzzChain chain;
    // The indices follow the inline labels. prepare() must design from these stored values, with
    // no separate design call.
    chain.applied[2] = 1.0f;  // bite
    chain.applied[7] = -1.0f; // low
    chain.hiShelfAmount = 1.0f;
    chain.compTarget = 0.5f;
    chain.prepare (44100.0, 64);

    // Bite 1 maps to +3 dB, half of the +6 dB for bite 2 above.
    EXPECT_EQ (coefficientsOf (chain.biteShelf), coefficientsOf (Coefficients::makeHighShelf (44100.0, 1600.0f, 0.7f, dbToGain (3.0f))));
    // Low -1 maps to 55 Hz at this rate.
    EXPECT_EQ (coefficientsOf (chain.lowCut), coefficientsOf (Coefficients::makeHighPass (44100.0, 55.0f)));
    // Hi shelf amount 1 maps to -13 dB.
    EXPECT_EQ (coefficientsOf (chain.hiShelf), coefficientsOf (Coefficients::makeHighShelf (44100.0, 7000.0f, 0.7f, dbToGain (-13.0f))));
    // The tight amount is never set, so its default gives a pass-through design.
    EXPECT_EQ (coefficientsOf (chain.tightShelf), identity);
    // After prepare, comp already equals compTarget rather than moving toward it.
    EXPECT_EQ (chain.comp, 0.5f);
    // Scratch buffers are sized to the maximum block size passed to prepare.
    EXPECT_EQ (chain.gainBuf.size(), 64u);
    EXPECT_EQ (chain.lowBandBuf.size(), 64u);
}

TEST (FuzzChain, DesignsStayBelowNyquistAtLowRates)
{
    // A 6 kHz band-pass or a 7 kHz shelf at 11.025 kHz would put a pole outside the unit circle.
    FuzzChain chain;
    // These large amounts push shelf and band frequencies high, so the Nyquist limiting is
    // exercised together with the pole check.
    chain.applied[2] = 4.0f;
    chain.applied[6] = 8.0f;
    chain.applied[5] = -3.0f;
    chain.hiShelfAmount = 1.0f;
    chain.bandWeights[7] = 1.0f;
    chain.prepare (11025.0, 128);

    for (auto* f : { &chain.harmonicBands[6], &chain.harmonicBands[7], &chain.hiShelf, &chain.presenceShelf,
                     &chain.biteShelf, &chain.cascShelf })
        EXPECT_TRUE (poleRadiiInsideUnitCircle (*f));
    // Band 7 is expected at 0.45 times the rate, which is 4961.25 Hz at 11025 Hz.
    EXPECT_EQ (coefficientsOf (chain.harmonicBands[7]),
               coefficientsOf (Coefficients::makeBandPass (11025.0, (float) (0.45 * 11025.0), 1.4f)));

    // Stable poles alone do not prove the output stays finite, so half a second of noise is also
    // run through.
    auto x = dsptest::noise (22050, 0.5f);
    process (chain, x);
    EXPECT_TRUE (dsptest::allFinite (x));
}

// Non-zero band weights and tame make sure that silence stays exactly zero even with those paths
// active.
TEST (FuzzChain, DigitalSilenceGivesSilence)
{
    FuzzChain chain;
    chain.bandWeights[0] = chain.bandWeights[3] = 0.8f;
    chain.tame = 0.5f;
    chain.prepare (48000.0, 128);
    std::vector<float> x (4096, 0.0f);
    process (chain, x);
    EXPECT_EQ (x, std::vector<float> (4096, 0.0f));
    EXPECT_EQ (chain.env, 0.0f);
    // The first gain-buffer entry after silence is pinned to an exact value.
    EXPECT_EQ (chain.gainBuf[0], 0.03f);
}

TEST (FuzzChain, TameZeroLeavesTheFollowersAlone)
{
    FuzzChain chain;
    chain.prepare (48000.0, 128);
    // The followers are set after prepare, so the values checked later are exactly the ones
    // written here.
    chain.tameFast = 0.3f;
    chain.tameSlow = 0.1f;

    auto x = dsptest::sine (110.0, 48000.0, 1024, 0.5f);
    process (chain, x);
    EXPECT_EQ (chain.tameFast, 0.3f);
    EXPECT_EQ (chain.tameSlow, 0.1f);

    // Raising tame above zero must make the same input move both followers.
    chain.tame = 0.5f;
    auto y = dsptest::sine (110.0, 48000.0, 1024, 0.5f);
    process (chain, y);
    EXPECT_NE (chain.tameFast, 0.3f);
    EXPECT_NE (chain.tameSlow, 0.1f);
}

TEST (FuzzChain, HarmonicStageFollowsCascAndBandWeights)
{
    // Each render builds a new chain, so no filter or envelope state carries from one call to the
    // next.
    auto render = [] (float cascPos, float weight) {
        FuzzChain chain;
        chain.cascPos = cascPos;
        std::fill (std::begin (chain.bandWeights), std::end (chain.bandWeights), weight);
        chain.prepare (48000.0, 128);
        auto x = dsptest::sine (220.0, 48000.0, 4800, 0.5f);
        process (chain, x);
        return x;
    };
    const auto dry = render (1.0f, 0.0f);
    // The comparison is bitwise, so cascPos 0 must leave no trace of the 0.9 band weights.
    EXPECT_EQ (render (0.0f, 0.9f), dry); // casc <= 0 mutes the harmonic stage
    EXPECT_NE (render (1.0f, 0.9f), dry);
}

TEST (FuzzChain, ResetRecoversFromNonFiniteInputAndHugeInputStaysFinite)
{
    FuzzChain chain;
    std::fill (std::begin (chain.bandWeights), std::end (chain.bandWeights), 0.5f);
    chain.tame = 1.0f;
    chain.prepare (48000.0, 256);

    auto poisoned = dsptest::noise (1024);
    // With 256-sample blocks, the NaN lands in the first block and the infinity in the third.
    poisoned[5] = std::numeric_limits<float>::quiet_NaN();
    poisoned[600] = std::numeric_limits<float>::infinity();
    process (chain, poisoned, 256);

    // reset() must clear the state poisoned by the NaN and infinity. Fresh noise afterwards has to
    // come out finite, and the envelope must return to zero.
    chain.reset();
    EXPECT_EQ (chain.env, 0.0f);
    auto after = dsptest::noise (4096, 0.5f, 9);
    process (chain, after, 256);
    EXPECT_TRUE (dsptest::allFinite (after));

    // An amplitude of 1e6 checks that internal values cannot overflow to infinity.
    auto huge = dsptest::noise (4096, 1.0e6f, 4);
    process (chain, huge, 256);
    EXPECT_TRUE (dsptest::allFinite (huge));
}
