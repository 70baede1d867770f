// Costs around the impulse-response loaders: what a parameter change that needs no reload costs
// on the message thread, and what decoding a DIST 2 average costs there.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void prepared (TundrelProcessor& p)
{
    p.engine.prepareImpulseResponses ({ 48000.0, 512, 1 });
}

void refreshWithNothingToReload (benchmark::State& state)
{
    TundrelProcessor p;
    prepared (p);
    for (auto _ : state)
    {
        p.engine.refreshAmpFamily();
        p.engine.refreshUserIRs();
    }
}

void decodeDist2Average (benchmark::State& state)
{
    for (auto _ : state)
    {
        double rate = 0.0;
        auto blend = dtBlendIr (1, rate);
        benchmark::DoNotOptimize (blend.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (refreshWithNothingToReload);
BENCHMARK (decodeDist2Average)->Unit (benchmark::kMicrosecond);
