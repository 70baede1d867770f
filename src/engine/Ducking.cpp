// The ducking step: picks each strip's source for the block and hands the ducker its signal.
#include "engine/Engine.h"
#include "engine/BusSum.h"

void Engine::duckStrips (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    const bool externalAvailable = layout.sidechainInputs > 0;
    int sources[numStrips];
    bool anySource = false;

    // Formed in every block, so that its delayed history is whole when a strip starts using it.
    if (externalAvailable)
    {
        auto* side = ducker.externalSidechain();
        engine::averageChannels (buffer, layout.mainInputs, layout.sidechainInputs, side, ctx.n);
        sidechainDelay.process (side, ctx.n, ctx.dryDelay);
    }

    for (int s = 0; s < numStrips; ++s)
    {
        int source = Ducker::scSourceForChoice (s, ctx.values.strip[(size_t) s].duck.sourceChoice);

        if ((source == Ducker::scSourceExt && ! externalAvailable) || isSilent (s, ctx))
            source = Ducker::scSourceOff;

        sources[s] = source;

        if (source == Ducker::scSourceOff)
            ducker.disengage (s);

        anySource = anySource || source != Ducker::scSourceOff;
    }

    if (! anySource)
        return;

    // Every detector hears its source before any strip is ducked, so ducking never cascades.
    for (int s = 0; s < numStrips; ++s)
        if (sources[s] != Ducker::scSourceOff)
        {
            const auto signal = duckSourceSignal (sources[s], ctx);
            ducker.detect (s, signal.samples, signal.weight, ctx.values.strip[(size_t) s].duck, ctx.n);
        }

    for (int s = 0; s < numStrips; ++s)
        if (sources[s] != Ducker::scSourceOff)
            ducker.apply (s, stripOut.getWritePointer (stripOutChannel (s)), ctx.values.strip[(size_t) s].duck, ctx.n);
}

Engine::DuckSource Engine::duckSourceSignal (int source, const BlockContext& ctx) const
{
    if (source == Ducker::scSourceRaw)
        return { (ctx.gateOn ? gatedRaw : rawDI).getReadPointer (0), ctx.rawGain };

    if (source >= 0)
        return { stripOut.getReadPointer (stripOutChannel (source)), std::abs (ctx.stripGain[source]) };

    return { ducker.externalSidechain(), 1.0f };
}
