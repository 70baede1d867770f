/*
 * The chain runs in a fixed order. The RAW strip is summed into both mix sides, glue compresses
 * the mix in place, and the gained mix is written to the host's main channels. Audition, band
 * listen and the limiter then work on those output channels. The audition and band-listen blends
 * fade per sample with a 10 ms one-pole. Each blend is set to exactly zero only once its fade
 * falls below fadeFloor, so switching a feature off fades it out rather than cutting it.
 */
#include "engine/dynamics/OutputStage.h"
#include "engine/EngineMath.h"

namespace
{
constexpr float centreGain = 0.70710677f;       // -3 dB, the RAW strip's place in the middle
constexpr float fadeFloor = 0.0001f;            // an audition fade below this has finished

// Pointers to the first (up to two) channels of the main output inside the host buffer.
int mainOutputChannels (juce::AudioBuffer<float>& buffer, int numMainOut, float* (&out)[2]) noexcept
{
    int count = 0;

    for (int c = 0; c < juce::jmin (numMainOut, 2); ++c)
    {
        const int index = c; // the main output leads the buffer's outputs

        if (index < buffer.getNumChannels())
            out[count++] = buffer.getWritePointer (index);
    }

    return count;
}
} // namespace

void OutputStage::prepare (double rate)
{
    sampleRate = rate;
    glue.prepare (rate);
    limiter.prepare (rate);
    rawStripGain.reset();
    gain.reset();
    auditionMix = 0.0f;
    // Computed with the same one-pole helper as the gates, from a 10 ms time constant; it is
    // shared by both blends.
    fadeCoefficient = engine::onePoleCoefficient (0.01f, rate);

    // The stored edges (0, -1) match no band that design is ever asked for, because its low edge
    // is at least 10. This forces the first active block to design the filters.
    for (auto& channel : bandListenFilters)
        channel.clear (0.0f, -1.0f);

    bandListenMix = 0.0f;
    bandListenActive = false;
}

float OutputStage::process (const Signals& signals, juce::AudioBuffer<float>& output, int numMainOutputs, int n,
                            const Settings& settings) noexcept
{
    // The RAW strip's level is taken before glue and the output gain, so neither affects its
    // meter.
    const float rawLevel = mixRawStrip (signals, n, settings);
    glue.process (signals.mixLeft, signals.mixRight, n, settings.glue);
    writeMainOutput (signals, output, numMainOutputs, n, settings);

    float* out[2] {};
    // Only the channels that exist in the buffer are collected, so numOut here may be 0, 1 or 2.
    const int numOut = mainOutputChannels (output, numMainOutputs, out);
    applyAudition (signals.rawDI, out, numOut, n, settings.audition);
    applyBandListen (out, numOut, n, settings.bandListenHz);

    if (settings.limiterOn)
        limiter.process (out, numOut, n);
    else
        limiter.reset();

    return rawLevel;
}

float OutputStage::mixRawStrip (const Signals& signals, int n, const Settings& settings) noexcept
{
    const float polarity = settings.rawPhaseInverted ? -1.0f : 1.0f;
    rawStripGain.moveTo (centreGain * settings.rawGain * polarity, n);

    // A silent gain would add nothing, so the strip is skipped and its meter reads 0.
    if (rawStripGain.isSilent())
        return 0.0f;

    rawStripGain.addTo (signals.mixLeft, signals.rawStrip);
    rawStripGain.addTo (signals.mixRight, signals.rawStrip);
    // The meter uses the strip's peak times rawGain only: the -3 dB centre gain and the polarity
    // do not enter it.
    return engine::peakMagnitude (signals.rawStrip, n) * settings.rawGain;
}

void OutputStage::writeMainOutput (const Signals& signals, juce::AudioBuffer<float>& buffer, int numOut, int n,
                                   const Settings& settings) noexcept
{
    gain.moveTo (engine::dbToGain (settings.gainDb), n);
    const float* mix[2] { signals.mixLeft, signals.mixRight };
    float* out[2] {};
    const int written = mainOutputChannels (buffer, numOut, out);

    // In the stereo case, a buffer with fewer channels than asked gets only those written. Host
    // channels beyond the first two are cleared.
    if (numOut >= 2)
    {
        for (int c = 0; c < written; ++c)
        {
            juce::FloatVectorOperations::copy (out[c], mix[c], n);
            gain.apply (out[c]);
        }

        for (int c = 2; c < numOut; ++c)
        {
            const int index = c;

            if (index < buffer.getNumChannels())
                buffer.clear (index, 0, n);
        }
    }
    else if (written == 1)
    {
        // Mono: the mean of the two sides.
        juce::FloatVectorOperations::add (out[0], mix[0], mix[1], n);
        // The gain ramp goes on the sum and the halving comes after. With sides of 0.4 and 0.2 at
        // unity gain, the output is 0.3.
        gain.apply (out[0]);
        juce::FloatVectorOperations::multiply (out[0], 0.5f, n);
    }
}

void OutputStage::applyAudition (const float* raw, float* const* out, int numOut, int n, bool auditioning) noexcept
{
    // Once the fade has finished there is nothing to do. Snapping to exactly 0 makes a later
    // audition fade in from the dry output.
    if (! auditioning && auditionMix <= fadeFloor)
    {
        auditionMix = 0.0f;
        return;
    }

    const float target = auditioning ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // One mix value per sample is shared by every channel, so all channels blend in step. At a
        // mix of 1 each output sample equals the raw DI.
        auditionMix += (target - auditionMix) * fadeCoefficient;

        for (int c = 0; c < numOut; ++c)
            out[c][i] += (raw[i] - out[c][i]) * auditionMix;
    }
}

void OutputStage::applyBandListen (float* const* out, int numOut, int n, float hz) noexcept
{
    const bool active = hz > 0.0f;

    if (! active && bandListenMix <= fadeFloor)
    {
        bandListenMix = 0.0f;
        bandListenActive = false;
        return;
    }

    // With no output channels only the flag is kept. bandListenMix stays where it was, so the fade
    // resumes from there once channels appear.
    if (numOut == 0)
    {
        bandListenActive = active;
        return;
    }

    const float target = active ? 1.0f : 0.0f;
    float endMix = bandListenMix;

    for (int c = 0; c < numOut; ++c)
    {
        auto& band = bandListenFilters[c];

        if (active)
        {
            // Filter states are cleared only on the block in which band listen turns on. While it
            // fades out, the filters keep running on the last band designed.
            if (! bandListenActive)
                band.clear (0.0f, -1.0f);

            // The band spans an octave either side of hz, with the low edge held at 10 Hz or
            // above. For example, hz 1000 gives 500 to 2000 Hz, and hz 15 gives 10 to 30 Hz.
            band.design (juce::jmax (10.0f, hz * 0.5f), 2.0f * hz, sampleRate);
        }

        // Each channel restarts its fade from the stored mix and takes the same n steps. Every
        // channel therefore ends on the same value, which is kept in endMix.
        float m = bandListenMix;
        auto* data = out[c];

        for (int i = 0; i < n; ++i)
        {
            m += (target - m) * fadeCoefficient;
            const float x = data[i];
            // A crossfade between dry and band-filtered. The filter runs on every sample even at a
            // small mix, so its state stays current.
            data[i] = x + (band.process (x) - x) * m;
        }

        endMix = m;
    }

    bandListenMix = endMix;
    bandListenActive = active;
}
