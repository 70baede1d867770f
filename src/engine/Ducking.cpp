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
            duckers[s].disengage();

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
            duckers[s].apply (stripOut.getWritePointer (stripOutChannel (s)), duckGain.getReadPointer (s), ctx.n,
                              ctx.values.strip[(size_t) s]);
}

void Engine::formExternalSidechain (const juce::AudioBuffer<float>& buffer, int n)
{
    averageBus (buffer, layout.mainInputs, layout.sidechainInputs, extSidechain.getWritePointer (0), n);
}

void Engine::detectDuck (int strip, int source, const BlockContext& ctx)
{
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

    duckers[strip].detect (input, weight, ctx.n, ctx.values.strip[(size_t) strip], duckGain.getWritePointer (strip));
}
