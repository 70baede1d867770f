#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "engine/octave/LagCorrelation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The sums as the octave shifter's alignment defines them.
void directSums (const std::vector<double>& t, const std::vector<double>& x, int lags, std::vector<double>& c, std::vector<double>& e)
{
    const int m = (int) t.size();
    c.assign ((size_t) lags, 0.0);
    e.assign ((size_t) lags, 0.0);
    for (int l = 0; l < lags; ++l)
        for (int i = 0; i < m; ++i)
        {
            c[(size_t) l] += t[(size_t) i] * x[(size_t) (l + i)];
            e[(size_t) l] += x[(size_t) (l + i)] * x[(size_t) (l + i)];
        }
}

// The first lag whose normalised score beats every earlier one.
int bestLag (const std::vector<double>& c, const std::vector<double>& e)
{
    int best = 0;
    double bestScore = c[0] / (std::sqrt (e[0]) + 1.0e-9);
    for (size_t l = 1; l < c.size(); ++l)
    {
        const double score = c[l] / (std::sqrt (e[l]) + 1.0e-9);
        if (score > bestScore)
        {
            bestScore = score;
            best = (int) l;
        }
    }
    return best;
}

std::vector<double> bassRun (int n, double f0, unsigned seed)
{
    const auto hiss = dsptest::noise (n, 0.01f, seed);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double s = std::sin (2.0 * dsptest::pi * f0 * i / 48000.0);
        x[(size_t) i] = std::exp (-2.0 * i / n) * (0.6 * s + 0.3 * s * s * s) + hiss[(size_t) i];
    }
    return x;
}
} // namespace

// The octave shifter's sizes at 44.1, 48 and 192 kHz, searched in its three steps, on a bass-like
// run and on one that falls silent halfway (a running energy must not go below zero there). The
// templates match the run exactly near the first lag, halfway and at the last lag (the ends of the
// sums), or carry hiss of their own or another pitch, so that the best lag is a close call between
// periods that any error in the sums tips. The lag chosen is the one the direct sums choose, and
// the search allocates nothing.
TEST (LagCorrelation, PicksTheLagTheDirectSumsPick)
{
    struct Size
    {
        int m, lags;
    };
    for (const auto& size : { Size { 352, 1412 }, Size { 384, 1537 }, Size { 1536, 6145 } })
    {
        LagCorrelation correlation;
        ASSERT_TRUE (correlation.prepare (size.m, size.lags));
        const int runLength = size.lags + size.m - 1;
        for (unsigned seed = 1; seed <= 6; ++seed)
        {
            const double f0 = 41.2 * seed;
            auto x = bassRun (runLength, f0, seed);
            if (seed == 6)
                std::fill (x.begin() + runLength / 2, x.end(), 0.0);
            const auto hiss = dsptest::noise (size.m, 0.05f, seed + 20);
            const auto otherPitch = bassRun (runLength, f0 * 1.01, seed + 40);

            struct Template
            {
                const char* kind;
                const std::vector<double>& source;
                int offset;
                bool hissy;
            };
            const int early = 100 + 7 * (int) seed, halfway = size.lags / 2 - 11 * (int) seed, last = size.lags - 1;
            const Template templates[] = {
                { "exact, early", x, early, false },     { "exact, halfway", x, halfway, false }, { "exact, last lag", x, last, false },
                { "hiss, early", x, early, true },       { "hiss, halfway", x, halfway, true },   { "hiss, last lag", x, last, true },
                { "other pitch", otherPitch, 300, false },
            };
            for (const auto& t : templates)
            {
                SCOPED_TRACE (testing::Message() << size.m << " / " << seed << ", " << t.kind);
                std::vector<double> tmpl (t.source.begin() + t.offset, t.source.begin() + t.offset + size.m);
                if (t.hissy)
                    for (int i = 0; i < size.m; ++i)
                        tmpl[(size_t) i] += hiss[(size_t) i];

                int chosen = 0;
                {
                    AllocationCounter::Scope scope;
                    correlation.takeTemplate (tmpl.data());
                    correlation.takeCandidates (x.data());
                    chosen = correlation.bestLagOfTaken();
                    EXPECT_EQ (scope.allocations(), 0);
                }
                std::vector<double> c, e;
                directSums (tmpl, x, size.lags, c, e);
                EXPECT_EQ (chosen, bestLag (c, e));
            }
        }
    }
}

// A window that falls silent after a loud sample: the running energy's rounding leaves it a hair
// below zero (1 + 9e-16 - 1 - 9e-16) unless it is held at zero. Its score is then 0, not a NaN
// that never wins, and beats the other lags, which the template scores below zero.
TEST (LagCorrelation, ASilentWindowAfterALoudOneScoresZero)
{
    const std::vector<double> x { 1.0, 3.0e-8, 0.0, 0.0 }, t { -1.0, -1.0 };
    LagCorrelation correlation;
    correlation.prepare (2, 3);
    correlation.takeTemplate (t.data());
    correlation.takeCandidates (x.data());
    EXPECT_EQ (correlation.bestLagOfTaken(), 2);
}

// Sums where passing over lags without scoring them could go wrong: scores that tie or differ in
// the last bit, negative and zero correlations, silent windows, squares that underflow and a
// best score that is negative or zero. The choice must be the one that scores every lag.
TEST (LagCorrelation, ChoosesAsScoringEveryLagWouldOnEdgeCases)
{
    const double justBelow = std::nextafter (2.0, 0.0);
    struct Case
    {
        const char* name;
        std::vector<double> correlation, energy;
    };
    const Case cases[] = {
        { "tie keeps the first", { 1.0, 2.0, 2.0, 1.0 }, { 1.0, 1.0, 1.0, 1.0 } },
        { "last bit decides", { 1.0, justBelow, 2.0 }, { 1.0, 1.0, 1.0 } },
        { "last bit of the energy", { 1.0, 2.0, 2.0 }, { 1.0, 1.0, std::nextafter (1.0, 0.0) } },
        { "all negative", { -3.0, -2.0, -2.5, -1.0 }, { 1.0, 1.0, 1.0, 4.0 } },
        { "zeros and negative zero", { -1.0, 0.0, -0.0, 0.0 }, { 1.0, 1.0, 1.0, 0.0 } },
        { "silent window", { 1.0, 1.0e-12, 0.5 }, { 1.0, 0.0, 0.2 } },
        { "tiny sums", { 1.0e-170, 2.0e-170, 1.0e-200 }, { 1.0e-300, 1.0e-300, 1.0e-320 } },
        { "tiny best, large later", { 1.0e-160, 1.0e-150, 3.0 }, { 1.0, 1.0, 4.0 } },
        { "huge sums", { 1.0e200, 3.0e200, 2.0e200 }, { 1.0e300, 8.0e300, 1.0e300 } },
        { "zero best", { 0.0, -1.0, 1.0e-30 }, { 1.0, 1.0, 1.0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LagCorrelation::firstBestLag (c.correlation.data(), c.energy.data(), (int) c.correlation.size()),
                   bestLag (c.correlation, c.energy))
            << c.name;
}
