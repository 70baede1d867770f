/*
 * Each block averages the input channels into the raw DI and copies it under a ramped gain into
 * the DI. The limiter and gate then work on that copy in place, so the raw DI stays before the
 * gain and the limiter.
 */
#include "engine/dynamics/InputStage.h"
#include "engine/BusSum.h"
#include "engine/EngineMath.h"

void InputStage::prepare (double sampleRate) noexcept
{
    limiter.prepare (sampleRate);
    gate.prepare (sampleRate);
    reset();
}

void InputStage::reset() noexcept
{
    gain.reset();
    limiter.reset();
    gate.reset();
}

// A host can hand us NaN or inf; one such sample must not poison every filter downstream.
void InputStage::process (const juce::AudioBuffer<float>& input, int numChannels, int n,
                          const Settings& settings, const Output& out) noexcept
{
    engine::averageChannels (input, 0, numChannels, out.raw, n);

    gain.moveTo (engine::dbToGain (settings.gainDb), n);
    juce::FloatVectorOperations::copy (out.di, out.raw, n);
    gain.apply (out.di);

    if (settings.limiterOn)
    {
        float* channels[] { out.di };
        limiter.process (channels, 1, n);
    }
    else
    {
        // Reset while off, so switching the limiter back on starts with no leftover gain
        // reduction. The gate below is reset the same way.
        limiter.reset();
    }

    if (settings.gateOn)
        gate.process (out.di, out.raw, out.gatedRaw, n, settings.gateThresholdDb);
    else
        gate.reset();
}
