// Sidechain ducking: each strip can be turned down while another strip, the RAW DI or the external
// sidechain is loud, either as a whole or only inside a band.
#include "engine/Engine.h"
#include "engine/EngineMath.h"

#include <array>
#include <cmath>

namespace
{
// The strips in the order of every source list: the fixed strips as displayed, then the user strips.
constexpr std::array<int, Engine::numStrips> sourceListOrder = []
{
    std::array<int, Engine::numStrips> order {};

    for (int i = 0; i < Engine::numFixedStrips; ++i)
        order[(size_t) i] = Engine::displayOrder[(size_t) i];

    for (int k = 0; k < Engine::numUserStrips; ++k)
        order[(size_t) (Engine::numFixedStrips + k)] = Engine::numFixedStrips + k;

    return order;
}();

constexpr int lastStripChoice = 13;
constexpr int rawChoice = 14;
constexpr int extChoice = 15;
constexpr float reductionPerDbOver = 0.7f;

// The duck gain for a detector envelope: 0.7 dB down per dB over the threshold, at most depth dB.
// Both flat ends of the curve are found by comparing the envelope with their linear levels, so
// only the slope between them costs a logarithm.
struct DuckCurve
{
    DuckCurve (float thresholdDb, float depthDb) noexcept
        : threshold (thresholdDb),
          depth (depthDb),
          unducked (engine::dbToGain (thresholdDb)),
          fullyDucked (engine::dbToGain (thresholdDb + depthDb / reductionPerDbOver)),
          fullGain (engine::dbToGain (-depthDb))
    {
    }

    float gainFor (float envelope) const noexcept
    {
        if (depth <= 0.0f || envelope <= unducked)
            return 1.0f;

        if (envelope >= fullyDucked)
            return fullGain;

        const float levelDb = juce::jmax (-100.0f, 20.0f * std::log10 (envelope));
        return engine::dbToGain (-reductionPerDbOver * (levelDb - threshold));
    }

    float threshold, depth, unducked, fullyDucked, fullGain;
};
} // namespace

//==============================================================================
int Engine::scSourceForChoice (int strip, int choice)
{
    if (choice <= 0)
        return scSourceOff;

    if (choice == rawChoice)
        return scSourceRaw;

    if (choice >= extChoice)
        return scSourceExt;

    int position = 0;

    for (int source : sourceListOrder)
        if (source != strip && ++position == choice)
            return source;

    return scSourceOff;
}

int Engine::scChoiceForSource (int strip, int source)
{
    if (source == scSourceExt)
        return extChoice;

    if (source == scSourceRaw)
        return rawChoice;

    int position = 0;

    for (int candidate : sourceListOrder)
    {
        if (candidate == strip)
            continue;

        ++position;

        if (candidate == source)
            return position <= lastStripChoice ? position : 0;
    }

    return 0;
}

//==============================================================================
void Engine::duckStrips (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    const bool externalAvailable = layout.sidechainInputs > 0;
    int sources[numStrips];
    bool anySource = false;

    // Formed in every block, so that its delayed history is whole when a strip starts using it.
    if (externalAvailable)
    {
        formExternalSidechain (buffer, ctx.n);
        sidechainDelay.process (extSidechain.getWritePointer (0), ctx.n, ctx.dryDelay);
    }

    for (int s = 0; s < numStrips; ++s)
    {
        int source = scSourceForChoice (s, ctx.values.strip[(size_t) s].duckSourceChoice);

        if ((source == scSourceExt && ! externalAvailable) || isSilent (s, ctx))
            source = scSourceOff;

        sources[s] = source;

        if (source == scSourceOff)
            duckEngaged[s] = false;

        anySource = anySource || source != scSourceOff;
    }

    if (! anySource)
        return;

    // Every detector hears its source before any strip is ducked, so ducking never cascades.
    for (int s = 0; s < numStrips; ++s)
        if (sources[s] != scSourceOff)
            detectDuck (s, sources[s], ctx);

    for (int s = 0; s < numStrips; ++s)
        if (sources[s] != scSourceOff)
            applyDuck (s, ctx);
}

void Engine::formExternalSidechain (const juce::AudioBuffer<float>& buffer, int n)
{
    averageBus (buffer, layout.mainInputs, layout.sidechainInputs, extSidechain.getWritePointer (0), n);
}

void Engine::detectDuck (int strip, int source, const BlockContext& ctx)
{
    if (! duckEngaged[strip])
    {
        duckEnv[strip] = 0.0f;
        duckBandFilters[strip].clear (-1.0f, -1.0f);
        duckBandFilters[strip].designed = false;
        duckEngaged[strip] = true;
    }

    const float* input = extSidechain.getReadPointer (0);
    float weight = 1.0f;

    if (source == scSourceRaw)
    {
        input = (ctx.gateOn ? gatedRaw : rawDI).getReadPointer (0);
        weight = ctx.rawGain;
    }
    else if (source >= 0)
    {
        input = stripOut.getReadPointer (stripOutChannel (source));
        weight = std::abs (ctx.stripGain[source]);
    }

    const auto& values = ctx.values.strip[(size_t) strip];
    const float attack = engine::onePoleCoefficient (juce::jmax (0.1f, values.duckAttackMs) * 0.001f, sampleRate);
    const float release = engine::onePoleCoefficient (juce::jmax (1.0f, values.duckReleaseMs) * 0.001f, sampleRate);
    const DuckCurve curve (values.duckThresholdDb, values.duckDepthDb);
    auto* gain = duckGain.getWritePointer (strip);
    float envelope = duckEnv[strip];

    for (int i = 0; i < ctx.n; ++i)
    {
        // A silent source weighs 0; its channel may hold stale samples, so it is not read.
        const float x = weight == 0.0f ? 0.0f : std::abs (input[i]) * weight;
        envelope += (x - envelope) * (x > envelope ? attack : release);
        gain[i] = curve.gainFor (envelope);
    }

    duckEnv[strip] = envelope;
}

void Engine::applyDuck (int strip, const BlockContext& ctx)
{
    const int n = ctx.n;
    const auto& values = ctx.values.strip[(size_t) strip];
    auto* data = stripOut.getWritePointer (stripOutChannel (strip));
    const auto* gain = duckGain.getReadPointer (strip);
    auto& band = duckBandFilters[strip];

    if (! values.duckBandOnly)
    {
        band.designed = false;

        for (int i = 0; i < n; ++i)
            if (gain[i] != 1.0f)
                data[i] *= gain[i];

        return;
    }

    if (! band.designed)
    {
        band.clear (-1.0f, -1.0f);
        band.designed = true;
    }

    band.design (values.duckLowHz, values.duckHighHz, sampleRate);

    for (int i = 0; i < n; ++i)
    {
        const float inBand = band.process (data[i]);

        if (gain[i] != 1.0f)
            data[i] += (gain[i] - 1.0f) * inBand;
    }
}
