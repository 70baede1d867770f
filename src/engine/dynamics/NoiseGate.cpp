/*
 * A peak envelope with an instant attack and exponential decay drives an open or closed state,
 * with hysteresis and a hold. A one-pole gain chases 1 or 0 from that state and scales both the DI
 * and the raw copy.
 */
#include "engine/dynamics/NoiseGate.h"

#include "engine/EngineMath.h"

#include <cmath>

void NoiseGate::prepare (double sampleRate) noexcept
{
    attack = engine::onePoleCoefficient (0.0005f, sampleRate);
    release = engine::onePoleCoefficient (0.12f, sampleRate);
    envelopeDecay = std::exp (-1.0f / (0.01f * (float) sampleRate));   // a multiplier, not a coefficient
    // At 48 kHz the hold is 2400 samples, and envelopeDecay shrinks the envelope by a factor of e
    // every 480 samples.
    holdSamples = (int) (0.05 * sampleRate);
    holdLeft = 0;
    envelope = 0.0f;
    gain = 1.0f;
    open = true;
    primed = false;
}

void NoiseGate::process (float* di, const float* raw, float* gatedRaw, int n, float thresholdDb) noexcept
{
    const float openThreshold = engine::dbToGain (thresholdDb);
    const float closeThreshold = engine::dbToGain (thresholdDb - 3.0f);   // hysteresis

    // The first block after prepare or reset starts open at unity with a full hold, so it cannot
    // close before 50 ms of quiet.
    if (! primed)
    {
        open = true;
        primed = true;
        envelope = 0.0f;
        gain = 1.0f;
        holdLeft = holdSamples;
    }

    for (int i = 0; i < n; ++i)
    {
        const float magnitude = std::abs (di[i]);
        envelope = magnitude > envelope ? magnitude : envelope * envelopeDecay;

        // Between the two thresholds neither branch runs: the state and the hold count stay as
        // they are.
        if (envelope > openThreshold)
        {
            open = true;
            holdLeft = holdSamples;
        }
        else if (envelope < closeThreshold)
        {
            if (holdLeft > 0)
                --holdLeft;
            else
                open = false;
        }

        if (open)
        {
            gain += (1.0f - gain) * attack;

            // Snapping to exactly 1 lets the unity branch below copy raw untouched and leave di
            // alone.
            if (gain > 0.9999f)
                gain = 1.0f;
        }
        else
        {
            gain -= gain * release;

            // Snapping to 0 ends the fade at true silence, instead of shrinking the gain forever.
            if (gain < 0.00001f)
                gain = 0.0f;
        }

        if (gain == 1.0f)
        {
            gatedRaw[i] = raw[i];
        }
        else
        {
            di[i] *= gain;
            gatedRaw[i] = raw[i] * gain;
        }
    }
}
