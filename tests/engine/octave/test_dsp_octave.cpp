/*
 * Checks the octave shifter's sample-rate-derived sizes and latency, that a sine comes out an
 * octave up, and that silence stays silent. It also checks that the output does not depend on call
 * size, that restart recovers from non-finite input, and what an unprepared shifter does. Most
 * tests make a fresh shifter, prepare it, then push a whole buffer through the local helper in
 * calls of a chosen length. Exact vector equality is used wherever two runs must agree.
 */
#include "engine/octave/OctaveShifter.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Feeds the input in calls of `chunk` samples and writes each result at the same offset, so the
// output lines up sample for sample with the input. A 1000-sample input in calls of 512 goes as
// 512 then 488. `chunk` must be positive, or `start` never advances.
std::vector<float> shift (OctaveShifter& shifter, const std::vector<float>& input, int chunk)
{
    std::vector<float> out (input.size());
    for (size_t start = 0; start < input.size(); start += (size_t) chunk)
    {
        // The last call takes only what is left, so it never reads or writes past the end.
        const int count = (int) std::min<size_t> ((size_t) chunk, input.size() - start);
        shifter.process (input.data() + start, out.data() + start, count);
    }
    return out;
}
} // namespace

// Grain is 0.032 of the rate, as in 48000 * 0.032 = 1536. Lags and latency are the grain truncated
// and the template is a quarter of that (1411 / 4 = 352). The 200 Hz row checks the grain's lower
// bound, where lags and latency differ from it.
TEST (OctaveShifter, SizesFollowTheSampleRate)
{
    struct Case
    {
        double rate, grain;
        int lags, templateLength, latency;
    };
    const Case cases[] = {
        { 44100.0, 1411.2, 1411, 352, 1411 },
        { 48000.0, 1536.0, 1536, 384, 1536 },
        { 96000.0, 3072.0, 3072, 768, 3072 },
        { 192000.0, 6144.0, 6144, 1536, 6144 },
        { 200.0, 8.0, 6, 1, 7 }, // 0.032 * sr = 6.4 < 8: the grain stays 8 samples
    };

    for (const auto& c : cases)
    {
        OctaveShifter s;
        s.prepare (c.rate);
        SCOPED_TRACE (c.rate);
        // A double comparison, because at 44.1 kHz the grain is fractional (1411.2).
        EXPECT_DOUBLE_EQ (s.sizes().grainLength, c.grain);
        EXPECT_EQ (s.sizes().lagCount, c.lags);
        EXPECT_EQ (s.sizes().templateLength, c.templateLength);
        EXPECT_EQ (s.latencySamples(), c.latency);
    }
}

TEST (OctaveShifter, SineComesOutAnOctaveUp)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        OctaveShifter s;
        s.prepare (rate);
        const auto out = shift (s, dsptest::sine (110.0, rate, (int) (2 * rate), 0.5f), 512);
        // Drops the first second (`rate` samples), so the shifter's latency and start-up are not
        // measured.
        const std::vector<float> settled (out.begin() + (long) rate, out.end());

        const double octave = dsptest::toneAmplitude (settled, 220.0, rate);
        const double fundamental = dsptest::toneAmplitude (settled, 110.0, rate);
        EXPECT_GT (octave, 0.25);
        // A ratio below -30 dB means the fundamental is under about 3.2% of the octave's
        // amplitude.
        EXPECT_LT (20.0 * std::log10 (fundamental / octave), -30.0) << rate;
    }
}

TEST (OctaveShifter, SilenceStaysSilent)
{
    OctaveShifter s;
    s.prepare (48000.0);
    // `out` starts at 1.0, so a sample that `process` left unwritten would fail the check just as
    // a non-zero one would.
    std::vector<float> silence (64, 0.0f), out (64, 1.0f);
    for (int chunk = 0; chunk < 1000; ++chunk) // about 80 grain restarts
    {
        s.process (silence.data(), out.data(), 64);
        for (float y : out)
            ASSERT_EQ (y, 0.0f);
    }
}

// One call for the whole run (longer than the shifter's own chunks) against short calls: the
// history must hold a grain, its lags and template, and a whole chunk, at every rate; and the
// alignment search, whose steps fall in whichever calls reach their times, must choose the same
// lags for calls of one sample, of a block, or of a grain's length.
TEST (OctaveShifter, BlockSizeDoesNotChangeTheOutput)
{
    // The reference is one 40000-sample call. Calls of 1 sample, odd-length calls and calls of
    // 1536 samples must reproduce it exactly at every rate.
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto input = dsptest::sine (73.0, rate, 40000, 0.7f);
        const auto hiss = dsptest::noise (40000, 0.05f, 3);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] += hiss[i];

        OctaveShifter whole;
        whole.prepare (rate);
        const auto expected = shift (whole, input, (int) input.size());
        for (int chunk : { 1, 37, 64, 1536 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, calls of " << chunk);
            OctaveShifter shifter;
            shifter.prepare (rate);
            EXPECT_EQ (shift (shifter, input, chunk), expected);
        }
    }
}

// The NaN and infinity sit in the first of three 1000-sample calls. After `restart`, output must
// equal a freshly prepared shifter's exactly. Then input at a million times full scale must still
// give finite output.
TEST (OctaveShifter, RestartEmptiesTheHistoryAndRecoversFromNonFiniteInput)
{
    OctaveShifter s;
    s.prepare (48000.0);
    auto poisoned = dsptest::noise (3000);
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    poisoned[200] = -std::numeric_limits<float>::infinity();
    shift (s, poisoned, 1000);

    s.restart();
    const auto input = dsptest::sine (110.0, 48000.0, 9000);
    OctaveShifter fresh;
    fresh.prepare (48000.0);
    EXPECT_EQ (shift (s, input, 512), shift (fresh, input, 512));

    const auto huge = dsptest::noise (20000, 1.0e6f, 5);
    EXPECT_TRUE (dsptest::allFinite (shift (s, huge, 4096)));
}

// `out` starts at 1.0 and must come back all zeros. The latency reported without `prepare` is
// 1536, the 48 kHz value in the sizes table.
TEST (OctaveShifter, UnpreparedShifterOutputsSilence)
{
    OctaveShifter s;
    std::vector<float> in (16, 1.0f), out (16, 1.0f);
    s.process (in.data(), out.data(), 16);
    EXPECT_EQ (out, std::vector<float> (16, 0.0f));
    EXPECT_EQ (s.latencySamples(), 1536);
}
