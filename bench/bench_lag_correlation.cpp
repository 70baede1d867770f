// The octave shifter's alignment search at 48 kHz (384-sample template, 1537 lags), its three
// steps back to back: the template's transform, the candidates' energies and transform, then the
// correlations and the choice of lag. The shifter spreads them over the last three eighths of a
// period before a grain starts; two searches run per 1536 samples.

#include "engine/octave/LagCorrelation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void lagCorrelation (benchmark::State& state)
{
    constexpr int m = 384, lags = 1537;
    std::vector<double> x (lags + m - 1);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.01 * (double) i) + 0.3 * std::sin (0.037 * (double) i);
    LagCorrelation search;
    search.prepare (m, lags);
    for (auto _ : state)
    {
        search.takeTemplate (x.data() + 500);
        search.takeCandidates (x.data());
        benchmark::DoNotOptimize (search.bestLagOfTaken());
    }
}
} // namespace

BENCHMARK (lagCorrelation)->Unit (benchmark::kMicrosecond);
