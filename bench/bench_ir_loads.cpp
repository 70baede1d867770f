// Costs around the impulse-response loaders: what a parameter change that needs no reload costs
// on the message thread, and what decoding a DIST 2 average costs there.
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

namespace
{
void refreshWithNothingToReload (benchmark::State& state)
{
    const EngineParameters unbound;
    Engine engine (unbound);
    engine.prepare (48000.0, 512, {});
    for (auto _ : state)
        engine.refresh();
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
