#include "engine/StripDucker.h"

#include "engine/EngineMath.h"

#include <algorithm>
#include <cmath>

namespace
{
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

        const float levelDb = std::max (-100.0f, 20.0f * std::log10 (envelope));
        return engine::dbToGain (-reductionPerDbOver * (levelDb - threshold));
    }

    float threshold, depth, unducked, fullyDucked, fullGain;
};
} // namespace

void StripDucker::prepare (double rate) noexcept
{
    sampleRate = rate;
    followed = 0.0f;
    engaged = false;
    band.clear (-1.0f, -1.0f);
    band.designed = false;
}

void StripDucker::detect (const float* source, float weight, int n, const ParameterSnapshot::Strip& settings, float* gains) noexcept
{
    if (! engaged)
    {
        followed = 0.0f;
        band.clear (-1.0f, -1.0f);
        band.designed = false;
        engaged = true;
    }

    const float attack = engine::onePoleCoefficient (std::max (0.1f, settings.duckAttackMs) * 0.001f, sampleRate);
    const float release = engine::onePoleCoefficient (std::max (1.0f, settings.duckReleaseMs) * 0.001f, sampleRate);
    const DuckCurve curve (settings.duckThresholdDb, settings.duckDepthDb);
    float envelope = followed;

    for (int i = 0; i < n; ++i)
    {
        // A silent source weighs 0; its channel may hold stale samples, so it is not read.
        const float x = weight == 0.0f ? 0.0f : std::abs (source[i]) * weight;
        envelope += (x - envelope) * (x > envelope ? attack : release);
        gains[i] = curve.gainFor (envelope);
    }

    followed = envelope;
}

void StripDucker::apply (float* samples, const float* gains, int n, const ParameterSnapshot::Strip& settings) noexcept
{
    if (! settings.duckBandOnly)
    {
        band.designed = false;

        for (int i = 0; i < n; ++i)
            if (gains[i] != 1.0f)
                samples[i] *= gains[i];

        return;
    }

    if (! band.designed)
    {
        band.clear (-1.0f, -1.0f);
        band.designed = true;
    }

    band.design (settings.duckLowHz, settings.duckHighHz, sampleRate);

    for (int i = 0; i < n; ++i)
    {
        const float inBand = band.process (samples[i]);

        if (gains[i] != 1.0f)
            samples[i] += (gains[i] - 1.0f) * inBand;
    }
}
