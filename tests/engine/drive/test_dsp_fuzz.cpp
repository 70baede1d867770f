/*
 * Tests FuzzChain: its static shaper law, each tone filter's design against the JUCE IIR factory,
 * and its behaviour on signals. The signal tests cover low sample rates, silence, the tamer, the
 * harmonic stage and recovery after bad input. Each test builds a Row of character values and
 * voicing columns, applies it with applyCharacter, prepares the chain and feeds audio in blocks
 * through processPreCab. The tests prepare both before and after applying, so the chain must
 * design its filters from whichever call comes second.
 */
#include "engine/drive/FuzzChain.h"

#include "DspTestSignals.h"
#include "engine/EngineMath.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using Tone = FuzzChain::Tone;
// The character values followed by the voicing columns: one array serves as both arguments of
// applyCharacter.
using Row = std::array<float, character::VOICING_COLUMNS>;

// Takes the first out.size() values; JUCE stores a biquad with a0 already divided out, as b0 b1 b2
// a1 a2, the order the chain's own arrays use.
FuzzChain::Coefficients coefficientsOf (const Coefficients::Ptr& c)
{
    FuzzChain::Coefficients out {};
    std::copy_n (c->coefficients.begin(), out.size(), out.begin());
    return out;
}

// A pass-through biquad (y = x); any design at 0 dB gain, or tightness 1, is expected to collapse
// to exactly this.
const FuzzChain::Coefficients identity { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

using engine::dbToGain;

// The character a new chain starts from, with flat voicing columns.
Row neutralRow()
{
    Row r {};
    // Ten values in column order; any later voicing columns stay zero from the value-initialised
    // Row.
    const float values[] = { 1.0f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    std::copy (std::begin (values), std::end (values), r.begin());
    return r;
}

Row withBandWeights (Row r, float weight)
{
    // Every column from COL_BANDS to the end gets the weight, so all harmonic bands move together.
    std::fill (r.begin() + character::COL_BANDS, r.end(), weight);
    return r;
}

void applyRow (FuzzChain& chain, const Row& r, float autoGain = 1.0f)
{
    chain.applyCharacter (r.data(), r.data(), autoGain);
}

void process (FuzzChain& chain, std::vector<float>& x, int blockSize = 128)
{
    // The last block may be short: 4800 samples at 128 give 37 full blocks and one of 64.
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
        chain.processPreCab (x.data() + start, (int) std::min<size_t> ((size_t) blockSize, x.size() - start));
}

bool poleRadiiInsideUnitCircle (const FuzzChain::Coefficients& c) // b0 b1 b2 a1 a2, a0 = 1
{
    // The poles are the roots of z^2 + a1 z + a2; complex arithmetic keeps a negative discriminant
    // valid. For example a1 = 0, a2 = 0.25 gives roots of ±0.5i, radius 0.5, inside.
    const std::complex<double> a1 = c[3], a2 = c[4];
    const auto root = std::sqrt (a1 * a1 - 4.0 * a2);
    return std::abs ((-a1 + root) / 2.0) < 1.0 && std::abs ((-a1 - root) / 2.0) < 1.0;
}

// Largest magnitude over the half-open range [from, to); returns 0 for an empty range.
float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}
} // namespace

TEST (FuzzChain, ShaperLaw)
{
    struct Case
    {
        float u, asym, hard, expected;
    };
    // Blend case traced: hard 0.7 mixes 0.3 of tanh(2) with 0.7 of the clamp, which gives 1 for u
    // = 2.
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
    for (const auto& c : cases)
        EXPECT_NEAR (FuzzChain::shape (c.u, c.asym, c.hard), c.expected, 1.0e-6f)
            << "u " << c.u << " asym " << c.asym << " hard " << c.hard;
}

// One character value or voicing column at a time, applied to a prepared chain.
TEST (FuzzChain, FilterDesignsMatchTheFrameworkFactory)
{
    constexpr double rate = 48000.0;
    using namespace character;

    struct Case
    {
        const char* name;
        int column;
        float value;
        Tone tone;
        FuzzChain::Coefficients expected;
    };
    // The expected designs encode the scalings. Bite gives 3 dB per unit (2 → 6 dB) and casc 4 dB
    // per unit (-2 → -8 dB). Body gives 4 dB per unit (2.8 → 11.2 dB) and the hi shelf -13 dB per
    // unit (0.8 → -10.4 dB). Low-mid 0.65 gives 2.6 dB at 75 Hz and 2.275 dB at 205 Hz.
    const Case cases[] = {
        { "tight 0.5", TIGHTNESS, 0.5f, Tone::tightShelf, coefficientsOf (Coefficients::makeLowShelf (rate, 240.0f, 0.7f, 0.5f)) },
        { "tight 0 floors at 0.0316", TIGHTNESS, 0.0f, Tone::tightShelf,
          coefficientsOf (Coefficients::makeLowShelf (rate, 240.0f, 0.7f, 0.0316f)) },
        { "tight 1", TIGHTNESS, 1.0f, Tone::tightShelf, identity },
        { "bite 2", BITE, 2.0f, Tone::biteShelf, coefficientsOf (Coefficients::makeHighShelf (rate, 1600.0f, 0.7f, dbToGain (6.0f))) },
        { "bite 0", BITE, 0.0f, Tone::biteShelf, identity },
        { "casc -2", CASC, -2.0f, Tone::cascShelf, coefficientsOf (Coefficients::makeHighShelf (rate, 1200.0f, 0.7f, dbToGain (-8.0f))) },
        { "casc 0", CASC, 0.0f, Tone::cascShelf, identity },
        { "presence 6.1", PRESENCE, 6.1f, Tone::presenceShelf,
          coefficientsOf (Coefficients::makeHighShelf (rate, 3500.0f, 0.7f, dbToGain (6.1f))) },
        { "presence 0", PRESENCE, 0.0f, Tone::presenceShelf, identity },
        { "body 2.8", BODY, 2.8f, Tone::bodyPeak, coefficientsOf (Coefficients::makePeakFilter (rate, 140.0f, 1.2f, dbToGain (11.2f))) },
        { "low -2", LOW, -2.0f, Tone::lowCut, coefficientsOf (Coefficients::makeHighPass (rate, 90.0f)) },
        { "low 1", LOW, 1.0f, Tone::lowCut, coefficientsOf (Coefficients::makeHighPass (rate, 20.0f)) },
        { "hi shelf 0.8", COL_HI_SHELF, 0.8f, Tone::hiShelf,
          coefficientsOf (Coefficients::makeHighShelf (rate, 7000.0f, 0.7f, dbToGain (-10.4f))) },
        { "low-mid 75", COL_LOW_MID, 0.65f, Tone::lowMidPeak75,
          coefficientsOf (Coefficients::makePeakFilter (rate, 75.0f, 0.5f, dbToGain (2.6f))) },
        { "low-mid 205", COL_LOW_MID, 0.65f, Tone::lowMidPeak205,
          coefficientsOf (Coefficients::makePeakFilter (rate, 205.0f, 1.3f, dbToGain (2.275f))) },
    };

    // Each case uses a fresh chain, prepared first, so applyCharacter alone must redesign the
    // affected filter.
    for (const auto& c : cases)
    {
        FuzzChain chain;
        chain.prepare (rate, 128);
        auto row = neutralRow();
        row[(size_t) c.column] = c.value;
        applyRow (chain, row);

        const auto actual = chain.coefficients (c.tone);
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], c.expected[i], 1.0e-6f * std::max (1.0f, std::abs (c.expected[i]))) << c.name << " [" << i << "]";
    }

    FuzzChain chain;
    chain.prepare (rate, 128);
    // The band-passes depend only on the rate: Q 1.4 at each CENTRES entry, already designed by
    // prepare with the neutral character.
    for (int k = 0; k < FuzzChain::NUM_BANDS; ++k)
        EXPECT_EQ (chain.bandCoefficients (k), coefficientsOf (Coefficients::makeBandPass (rate, FuzzChain::CENTRES[k], 1.4f)));
}

TEST (FuzzChain, PrepareDesignsFromTheAppliedCharacter)
{
    FuzzChain chain;
    auto row = neutralRow();
    row[character::BITE] = 1.0f;
    row[character::LOW] = -1.0f;
    row[character::COL_HI_SHELF] = 1.0f;
    // Applied before prepare, with no rate yet; prepare must then design from this stored
    // character and keep the auto gain as given.
    applyRow (chain, row, 0.5f);
    chain.prepare (44100.0, 64);

    EXPECT_EQ (chain.coefficients (Tone::biteShelf), coefficientsOf (Coefficients::makeHighShelf (44100.0, 1600.0f, 0.7f, dbToGain (3.0f))));
    // Low -1 gives 55 Hz, between the 90 Hz of -2 and the 20 Hz of 1 in the previous test.
    EXPECT_EQ (chain.coefficients (Tone::lowCut), coefficientsOf (Coefficients::makeHighPass (44100.0, 55.0f)));
    EXPECT_EQ (chain.coefficients (Tone::hiShelf), coefficientsOf (Coefficients::makeHighShelf (44100.0, 7000.0f, 0.7f, dbToGain (-13.0f))));
    EXPECT_EQ (chain.coefficients (Tone::tightShelf), identity);
    EXPECT_EQ (chain.autoGain(), 0.5f);

    auto block = dsptest::noise (64, 0.5f);
    chain.processPreCab (block.data(), 64);
    // Pre-cab then post-cab, as one block passes through the whole chain.
    chain.processPostCab (block.data(), 64);
    EXPECT_TRUE (dsptest::allFinite (block));
}

TEST (FuzzChain, DesignsStayBelowNyquistAtLowRates)
{
    // A 6 kHz band-pass or a 7 kHz shelf at 11.025 kHz would put a pole outside the unit circle.
    FuzzChain chain;
    auto row = neutralRow();
    row[character::BITE] = 4.0f;
    row[character::PRESENCE] = 8.0f;
    row[character::CASC] = -3.0f;
    row[character::COL_HI_SHELF] = 1.0f;
    row[character::COL_BANDS + 7] = 1.0f;
    applyRow (chain, row);
    chain.prepare (11025.0, 128);

    for (const auto& c : { chain.bandCoefficients (6), chain.bandCoefficients (7), chain.coefficients (Tone::hiShelf),
                           chain.coefficients (Tone::presenceShelf), chain.coefficients (Tone::biteShelf),
                           chain.coefficients (Tone::cascShelf) })
        EXPECT_TRUE (poleRadiiInsideUnitCircle (c));
    // Band 7's centre is held at 0.45 of the rate, about 4961 Hz here.
    EXPECT_EQ (chain.bandCoefficients (7), coefficientsOf (Coefficients::makeBandPass (11025.0, (float) (0.45 * 11025.0), 1.4f)));

    // Two seconds at 11.025 kHz, long enough for any growing pole to blow up.
    auto x = dsptest::noise (22050, 0.5f);
    process (chain, x);
    EXPECT_TRUE (dsptest::allFinite (x));
}

// Silence in, silence out, and nothing of it lingers: a note afterwards sounds as on a fresh chain.
TEST (FuzzChain, DigitalSilenceGivesSilenceAndLeavesNoTrace)
{
    auto row = neutralRow();
    row[character::TAME] = 0.5f;
    row[character::COL_BANDS] = row[character::COL_BANDS + 3] = 0.8f;
    FuzzChain chain, fresh;
    for (auto* c : { &chain, &fresh })
    {
        applyRow (*c, row);
        c->prepare (48000.0, 128);
    }

    std::vector<float> x (4096, 0.0f);
    process (chain, x);
    // Exact equality: no denormal, offset or noise may appear from zero input.
    EXPECT_EQ (x, std::vector<float> (4096, 0.0f));

    auto note = dsptest::sine (110.0, 48000.0, 2048, 0.5f);
    auto expected = note;
    process (chain, note);
    process (fresh, expected);
    // Bitwise equal to the fresh chain, so 4096 silent samples left every filter and follower
    // state as prepared.
    EXPECT_EQ (note, expected);
}

// The transient followers rest while the tamer is off, so turning it up on a held note acts on
// the note as on a new attack; a tamer that was on all along hardly touches a held note.
TEST (FuzzChain, TamerTurnedUpOnAHeldNoteStartsFromRest)
{
    // 38 × 128 = 4864 samples, about 0.101 s at 48 kHz.
    constexpr int block = 128, held = 38 * block; // about 0.1 s, then one block with the new tamer
    const auto note = dsptest::sine (110.0, 48000.0, held + block, 0.5f);
    auto render = [&] (float tameBefore, float tameAfter) {
        FuzzChain chain;
        auto row = neutralRow();
        row[character::TAME] = tameBefore;
        applyRow (chain, row);
        chain.prepare (48000.0, block);
        auto x = note;
        for (int start = 0; start < held + block; start += block)
        {
            if (start == held)
            {
                row[character::TAME] = tameAfter;
                applyRow (chain, row);
            }
            chain.processPreCab (x.data() + start, block);
        }
        // Skips the first 32 samples of the final block, so the peak is measured after the new
        // tamer has had time to act.
        return peakOf (x, held + 32, x.size());
    };

    const float untamed = render (0.0f, 0.0f);
    // Switched on mid-note, the tamer must cut the peak below 0.3 of the untamed one, as on a
    // fresh attack.
    EXPECT_LT (render (0.0f, 1.0f), 0.3f * untamed);
    // On all along, it must leave more than half, having settled on the held note.
    EXPECT_GT (render (1.0f, 1.0f), 0.5f * untamed);
}

TEST (FuzzChain, HarmonicStageFollowsCascAndBandWeights)
{
    auto render = [] (float casc, float weight) {
        FuzzChain chain;
        auto row = withBandWeights (neutralRow(), weight);
        row[character::CASC] = casc;
        applyRow (chain, row);
        chain.prepare (48000.0, 128);
        auto x = dsptest::sine (220.0, 48000.0, 4800, 0.5f);
        process (chain, x);
        return x;
    };
    const auto dry = render (1.0f, 0.0f);
    // Exact equality: with casc 0 the bands add nothing at all, even at weight 0.9.
    EXPECT_EQ (render (0.0f, 0.9f), dry); // casc <= 0 mutes the harmonic stage
    EXPECT_NE (render (1.0f, 0.9f), dry);
}

TEST (FuzzChain, ResetRecoversFromNonFiniteInputAndHugeInputStaysFinite)
{
    auto row = withBandWeights (neutralRow(), 0.5f);
    row[character::TAME] = 1.0f;
    FuzzChain chain, fresh;
    for (auto* c : { &chain, &fresh })
    {
        applyRow (*c, row);
        c->prepare (48000.0, 256);
    }

    auto poisoned = dsptest::noise (1024);
    poisoned[5] = std::numeric_limits<float>::quiet_NaN();
    poisoned[600] = std::numeric_limits<float>::infinity();
    process (chain, poisoned, 256);

    // Without this reset the NaN and inf from the poisoned block would remain in the filter
    // states; after it, output must match the fresh chain bit for bit.
    chain.reset();
    auto after = dsptest::noise (4096, 0.5f, 9);
    auto expected = after;
    process (chain, after, 256);
    process (fresh, expected, 256);
    EXPECT_EQ (after, expected);

    // A level of 1e6 must still come out finite, however far it drives the stages.
    auto huge = dsptest::noise (4096, 1.0e6f, 4);
    process (chain, huge, 256);
    EXPECT_TRUE (dsptest::allFinite (huge));
}
