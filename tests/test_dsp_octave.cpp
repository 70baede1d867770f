/*
 * Checks OctaveShifter's sizing, pitch shifting, grain alignment and recovery. The helper shift()
 * feeds processChunk in fixed-size chunks into a double output. The shifter runs two heads,
 * indexed 0 and 1, whose restart times start one period and half a period ahead. At each restart a
 * head takes an offset chosen by a correlation search between templateBuf and candidateBuf. The
 * tests read these fields directly and compare the chosen offset with a plain search written in
 * the test.
 */
#include "engine/OctaveShifter.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
std::vector<double> shift (OctaveShifter& shifter, const std::vector<double>& input, int chunk)
{
    // The output is preallocated, so processChunk writes into place. The last chunk may be shorter
    // than chunk.
    std::vector<double> out (input.size());
    for (size_t start = 0; start < input.size(); start += (size_t) chunk)
    {
        const int count = (int) std::min<size_t> ((size_t) chunk, input.size() - start);
        shifter.processChunk (input.data() + start, out.data() + start, count);
    }
    return out;
}

std::vector<double> toDouble (const std::vector<float>& x)
{
    return { x.begin(), x.end() };
}

// The alignment rule written plainly: first lag whose normalised correlation is strictly best.
int plainBestLag (const OctaveShifter& s)
{
    // Lags run from 0 to lagCount inclusive, so candidateBuf must hold lagCount + templateLength
    // samples. Only the candidate's energy divides the score, because the template is the same for
    // every lag. The 1e-9 term keeps a silent candidate from dividing by zero.
    const int n = s.lagCount, m = s.templateLength;
    int best = 0;
    double bestScore = 0.0;
    for (int lag = 0; lag <= n; ++lag)
    {
        double c = 0.0, e = 0.0;
        for (int i = 0; i < m; ++i)
        {
            c += s.templateBuf[(size_t) i] * s.candidateBuf[(size_t) (lag + i)];
            e += s.candidateBuf[(size_t) (lag + i)] * s.candidateBuf[(size_t) (lag + i)];
        }
        const double score = c / (std::sqrt (e) + 1.0e-9);
        // Lag 0 always sets the first best, even when its score is negative. The strict comparison
        // keeps the earliest lag when scores tie.
        if (lag == 0 || score > bestScore)
        {
            best = lag;
            bestScore = score;
        }
    }
    return best;
}
} // namespace

TEST (OctaveShifter, SizesFollowTheSampleRate)
{
    struct Case
    {
        // grain is in samples. It equals 0.032 times the rate unless that falls below 8. At 48000
        // Hz this gives 1536 samples.
        double rate, grain;
        int lags, templateLength;
        size_t ringSize;
        int latency;
    };
    // At 44100 Hz the grain is 1411.2 samples, so the lag count and latency round down to 1411,
    // and the template (a quarter grain) to 352. The ring grows from 16384 to 32768 only at 192
    // kHz.
    const Case cases[] = {
        { 44100.0, 1411.2, 1411, 352, 16384, 1411 },
        { 48000.0, 1536.0, 1536, 384, 16384, 1536 },
        { 96000.0, 3072.0, 3072, 768, 16384, 3072 },
        { 192000.0, 6144.0, 6144, 1536, 32768, 6144 },
        { 200.0, 8.0, 6, 1, 16384, 7 },       // 0.032 * sr = 6.4 < 8: the grain stays 8 samples
    };

    for (const auto& c : cases)
    {
        OctaveShifter s;
        s.prepare (c.rate);
        SCOPED_TRACE (c.rate);
        EXPECT_DOUBLE_EQ (s.grainLength, c.grain);
        EXPECT_DOUBLE_EQ (s.period, c.grain);
        EXPECT_EQ (s.lagCount, c.lags);
        EXPECT_EQ (s.templateLength, c.templateLength);
        EXPECT_EQ (s.ring.size(), c.ringSize);
        // A mask of size - 1 means the ring length must be a power of two, so indices wrap with a
        // bitwise AND.
        EXPECT_EQ (s.ringMask, (int64_t) c.ringSize - 1);
        EXPECT_EQ (s.latencySamples(), c.latency);
        EXPECT_EQ (s.restartTime[0], c.grain);
        // The second head starts half a period later, so the two heads' grains overlap.
        EXPECT_EQ (s.restartTime[1], c.grain / 2.0);
    }
}

TEST (OctaveShifter, SineComesOutAnOctaveUp)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        OctaveShifter s;
        s.prepare (rate);
        const auto out = shift (s, toDouble (dsptest::sine (110.0, rate, (int) (2 * rate), 0.5f)), 512);
        // The first second of output is dropped, so start-up and latency do not affect the
        // measured tones.
        const std::vector<double> settled (out.begin() + (long) rate, out.end());

        const double octave = dsptest::toneAmplitude (settled, 220.0, rate);
        const double fundamental = dsptest::toneAmplitude (settled, 110.0, rate);
        EXPECT_GT (octave, 0.25);
        // The fundamental must sit at least 30 dB below the octave.
        EXPECT_LT (20.0 * std::log10 (fundamental / octave), -30.0) << rate;
    }
}

TEST (OctaveShifter, SilenceStaysSilentAndEveryRestartTakesOffsetZero)
{
    OctaveShifter s;
    s.prepare (48000.0);
    // out starts at 1.0, so the check shows that processChunk really writes zeros.
    std::vector<double> silence (64, 0.0), out (64, 1.0);
    int restarts = 0;
    for (int chunk = 0; chunk < 1000; ++chunk)
    {
        const double before = s.restartTime[0] + s.restartTime[1];
        s.processChunk (silence.data(), out.data(), 64);
        // A change in the sum of the restart times marks a chunk in which some head restarted.
        restarts += s.restartTime[0] + s.restartTime[1] != before;
        ASSERT_EQ (s.offset[0], 0.0);
        ASSERT_EQ (s.offset[1], 0.0);
        for (double y : out)
            ASSERT_EQ (y, 0.0);
    }
    // 64000 samples with a 1536-sample period give about 41 restarts per head, roughly 83 in
    // total, so 50 leaves margin.
    EXPECT_GT (restarts, 50);
}

TEST (OctaveShifter, AlignmentPicksTheSameLagAsThePlainSearch)
{
    OctaveShifter s;
    s.prepare (48000.0);
    const auto input = toDouble (dsptest::noise (24000, 0.3f, 11));
    // The 87 Hz tone gives the search a periodic structure, so different lags really compete.
    const auto tone = dsptest::sine (87.0, 48000.0, 24000, 0.5f);
    int checked = 0;

    for (size_t i = 0; i < input.size(); ++i)
    {
        const double x = input[i] + tone[i];
        double y = 0.0;
        // The restart times are recorded before each single-sample call. A change afterwards shows
        // which head restarted on this sample, while the search buffers still hold the data it
        // used.
        const double r0 = s.restartTime[0], r1 = s.restartTime[1];
        s.processChunk (&x, &y, 1);
        for (int h = 0; h < 2; ++h)
        {
            double templateEnergy = 0.0;
            for (double v : s.templateBuf)
                templateEnergy += v * v;
            // Silent templates are skipped, because every lag then scores about zero.
            if ((h == 0 ? r0 : r1) != s.restartTime[h] && templateEnergy >= 1.0e-12)
            {
                // The offset counts back from the far end: offset = lagCount - best lag.
                ASSERT_EQ (s.offset[h], (double) (s.lagCount - plainBestLag (s))) << "sample " << i;
                ++checked;
            }
        }
    }
    EXPECT_GT (checked, 20);
}

TEST (OctaveShifter, ChunkingDoesNotChangeTheOutput)
{
    const auto input = toDouble (dsptest::sine (73.0, 48000.0, 20000, 0.7f));
    OctaveShifter a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    // The two chunk sizes share no common block, yet the outputs must be bit-identical. No state
    // may depend on where chunk boundaries fall.
    EXPECT_EQ (shift (a, input, 4096), shift (b, input, 37));
}

TEST (OctaveShifter, RestartEmptiesTheHistoryAndRecoversFromNonFiniteInput)
{
    OctaveShifter s;
    s.prepare (48000.0);
    auto poisoned = toDouble (dsptest::noise (3000));
    poisoned[100] = std::numeric_limits<double>::quiet_NaN();
    poisoned[200] = -std::numeric_limits<double>::infinity();
    // Both bad samples fall in the first of three 1000-sample chunks.
    shift (s, poisoned, 1000);

    s.restart();
    EXPECT_EQ (s.written, 0);
    // restart() returns the heads to the same staggered times that prepare sets.
    EXPECT_EQ (s.restartTime[0], s.period);
    EXPECT_EQ (s.restartTime[1], 0.5 * s.period);
    const auto input = toDouble (dsptest::sine (110.0, 48000.0, 9000));
    OctaveShifter fresh;
    fresh.prepare (48000.0);
    // Comparing with a newly prepared shifter proves that restart leaves no history that changes
    // later output.
    EXPECT_EQ (shift (s, input, 512), shift (fresh, input, 512));

    auto huge = toDouble (dsptest::noise (20000, 1.0e6f, 5));
    EXPECT_TRUE (dsptest::allFinite (shift (s, huge, 4096)));
}

TEST (OctaveShifter, UnpreparedShifterOutputsSilence)
{
    OctaveShifter s;
    std::vector<double> in (16, 1.0), out (16, 1.0);
    s.processChunk (in.data(), out.data(), 16);
    // Without prepare, processChunk outputs zeros rather than reading from an empty ring.
    EXPECT_EQ (out, std::vector<double> (16, 0.0));
    // The latency reported unprepared equals the 48 kHz figure.
    EXPECT_EQ (s.latencySamples(), 1536);
}
