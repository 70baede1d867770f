// The ducker's detectors, gain curve and band filters, and the source lists' mapping.
#include "engine/dynamics/Ducker.h"
#include "engine/EngineMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// The strips in the order of every source list: the fixed strips as displayed, then the user strips.
constexpr std::array<int, strips::numStrips> sourceListOrder = []
{
    std::array<int, strips::numStrips> order {};

    for (int i = 0; i < strips::numFixedStrips; ++i)
        order[(size_t) i] = strips::displayOrder[(size_t) i];

    for (int k = 0; k < strips::numUserStrips; ++k)
        order[(size_t) (strips::numFixedStrips + k)] = strips::numFixedStrips + k;

    return order;
}();

constexpr int lastStripChoice = 13;
constexpr int rawChoice = 14;
constexpr int extChoice = 15;
constexpr double reductionPerDbOver = 0.7;

// The duck gain for a detector envelope: 0.7 dB down per dB over the threshold, at most depth dB.
// Both flat ends of the curve are found by comparing the envelope with their linear levels; on
// the slope between them the gain is envelope^-0.7 * 10^(0.035 * threshold), taken for a whole
// block at once.
struct DuckCurve
{
    DuckCurve (float thresholdDb, float depthDb) noexcept
        : depth (depthDb),
          unducked (engine::dbToGain (thresholdDb)),
          fullyDucked (engine::dbToGain (thresholdDb + depthDb / (float) reductionPerDbOver)),
          fullGain (engine::dbToGain (-depthDb)),
          log2SlopeScale (reductionPerDbOver / 20.0 * thresholdDb * std::log2 (10.0))
    {
    }

    bool isOnSlope (float envelope) const noexcept { return envelope > unducked && envelope < fullyDucked; }

    // Turns n envelopes into gains in place; slope: n samples of scratch.
    void gainsFor (float* envelopes, float* slope, int n, bool anyOnSlope) const noexcept
    {
        if (depth <= 0.0f)
        {
            std::fill (envelopes, envelopes + n, 1.0f);
            return;
        }

        if (! anyOnSlope)
        {
            for (int i = 0; i < n; ++i)
                envelopes[i] = envelopes[i] <= unducked ? 1.0f : fullGain;
            return;
        }

        engine::powerCurve (envelopes, slope, n, -reductionPerDbOver, log2SlopeScale);
        for (int i = 0; i < n; ++i)
        {
            const float envelope = envelopes[i];
            envelopes[i] = envelope <= unducked ? 1.0f : (envelope >= fullyDucked ? fullGain : slope[i]);
        }
    }

    float depth, unducked, fullyDucked, fullGain;
    double log2SlopeScale;
};
} // namespace

//==============================================================================
int Ducker::scSourceForChoice (int strip, int choice)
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

int Ducker::scChoiceForSource (int strip, int source)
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
void Ducker::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    duckGain.setSize (numStrips, maxBlock, false, true, true);
    slopeGain.assign ((size_t) std::max (maxBlock, 0), 0.0f);
    extSidechain.setSize (1, maxBlock, false, true, true);

    for (int s = 0; s < numStrips; ++s)
    {
        duckEnv[s] = 0.0f;
        disengage (s);
        duckBandFilters[s].clear (-1.0f, -1.0f);
        duckBandFilters[s].designed = false;
    }
}

void Ducker::disengage (int strip) noexcept
{
    duckEngaged[strip] = false;
}

void Ducker::detect (int strip, const float* source, float weight, const DuckSettings& settings, int n) noexcept
{
    if (! duckEngaged[strip])
    {
        duckEnv[strip] = 0.0f;
        duckBandFilters[strip].clear (-1.0f, -1.0f);
        duckBandFilters[strip].designed = false;
        duckEngaged[strip] = true;
    }

    const float attack = engine::onePoleCoefficient (juce::jmax (0.1f, settings.attackMs) * 0.001f, sampleRate);
    const float release = engine::onePoleCoefficient (juce::jmax (1.0f, settings.releaseMs) * 0.001f, sampleRate);
    const DuckCurve curve (settings.thresholdDb, settings.depthDb);
    auto* gain = duckGain.getWritePointer (strip);
    float envelope = duckEnv[strip];
    bool anyOnSlope = false;

    for (int i = 0; i < n; ++i)
    {
        // A silent source weighs 0; its channel may hold stale samples, so it is not read.
        const float x = weight == 0.0f ? 0.0f : std::abs (source[i]) * weight;
        envelope += (x - envelope) * (x > envelope ? attack : release);
        gain[i] = envelope;
        anyOnSlope = anyOnSlope || curve.isOnSlope (envelope);
    }

    duckEnv[strip] = envelope;
    curve.gainsFor (gain, slopeGain.data(), n, anyOnSlope);
}

void Ducker::apply (int strip, float* samples, const DuckSettings& settings, int n) noexcept
{
    const auto* gain = duckGain.getReadPointer (strip);
    auto& band = duckBandFilters[strip];

    if (! settings.bandOnly)
    {
        band.designed = false;

        for (int i = 0; i < n; ++i)
            if (gain[i] != 1.0f)
                samples[i] *= gain[i];

        return;
    }

    if (! band.designed)
    {
        band.clear (-1.0f, -1.0f);
        band.designed = true;
    }

    band.design (settings.lowHz, settings.highHz, sampleRate);

    for (int i = 0; i < n; ++i)
    {
        const float inBand = band.process (samples[i]);

        if (gain[i] != 1.0f)
            samples[i] += (gain[i] - 1.0f) * inBand;
    }
}
