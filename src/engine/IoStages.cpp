// Input and output stages of the block flow: DI, input gain and limiter, gate, RAW strip, GLUE,
// output gain, A/B audition, band listen, output limiter and the analyser hand-over.
#include "engine/Engine.h"
#include "engine/EngineMath.h"

#include <cmath>

namespace
{
constexpr float limiterCeiling = 0.9885531f;   // -0.1 dBFS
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

//==============================================================================
void Engine::prepareStages (double rate, int maxBlock)
{
    glueComp.prepare ({ rate, (juce::uint32) maxBlock, 2 });
    glueComp.setAttack (12.0f);
    glueComp.setRelease (160.0f);

    for (auto& fifo : analyserFifos)   // the editor may be reading: it drops the stale samples itself
        fifo.requestReset();

    abMix = 0.0f;
    auditionFade = engine::onePoleCoefficient (0.01f, rate);

    inLimiterGain = outLimiterGain = 1.0f;
    limiterRecovery = engine::onePoleCoefficient (0.08f, rate);

    gateAttack = engine::onePoleCoefficient (0.0005f, rate);
    gateRelease = engine::onePoleCoefficient (0.12f, rate);
    gateEnvDecay = std::exp (-1.0f / (0.01f * (float) rate));   // a multiplier, not a coefficient
    gateHoldLeft = 0;
    gateHoldSamples = (int) (0.05 * rate);
    gateEnv = 0.0f;
    gateGain = 1.0f;
    gateOpen = true;
    gatePrimed = false;

    for (auto* gain : { &inputGain, &rawStripGain, &glueMakeup, &outputGain })
        gain->reset();

    gatedRaw.setSize (1, maxBlock, false, true, true);
    duckGain.setSize (numStrips, maxBlock, false, true, true);
    extSidechain.setSize (1, maxBlock, false, true, true);

    for (int s = 0; s < numStrips; ++s)
    {
        duckEnv[s] = 0.0f;
        duckEngaged[s] = false;
        duckBandFilters[s].clear (-1.0f, -1.0f);
        duckBandFilters[s].designed = false;
    }

    for (auto& channel : bandListenFilters)
        channel.clear (0.0f, -1.0f);

    hearBandMix = 0.0f;
    hearBandActive = false;
}

//==============================================================================
// A host can hand us NaN or inf; one such sample must not poison every filter downstream.
void Engine::averageBus (const juce::AudioBuffer<float>& buffer, int first, int count, float* out, int n) noexcept
{
    juce::FloatVectorOperations::clear (out, n);

    for (int index = first; index < first + count && index < buffer.getNumChannels(); ++index)
    {
        const auto* in = buffer.getReadPointer (index);

        for (int i = 0; i < n; ++i)
            out[i] += std::isfinite (in[i]) ? in[i] : 0.0f;
    }

    if (count > 1)
        juce::FloatVectorOperations::multiply (out, 1.0f / (float) count, n);
}

void Engine::formDI (const juce::AudioBuffer<float>& buffer, BlockContext& ctx)
{
    const int n = ctx.n;
    auto* raw = rawDI.getWritePointer (0);
    averageBus (buffer, 0, ctx.numIn, raw, n);   // the main input leads the buffer's inputs

    inputGain.moveTo (engine::dbToGain (ctx.values.inGainDb), n);
    auto* in = inDI.getWritePointer (0);
    juce::FloatVectorOperations::copy (in, raw, n);
    inputGain.apply (in);
}

void Engine::limitInput (const BlockContext& ctx)
{
    if (! ctx.values.inLimiterOn)
    {
        inLimiterGain = 1.0f;
        return;
    }

    auto* in = inDI.getWritePointer (0);

    for (int i = 0; i < ctx.n; ++i)
    {
        inLimiterGain += (1.0f - inLimiterGain) * limiterRecovery;
        const float magnitude = std::abs (in[i]);

        if (inLimiterGain * magnitude > limiterCeiling)
            inLimiterGain = limiterCeiling / magnitude;

        if (inLimiterGain < 1.0f)
            in[i] *= inLimiterGain;
    }
}

void Engine::gateInput (BlockContext& ctx)
{
    ctx.gateOn = ctx.values.gateOn;

    if (! ctx.gateOn)
    {
        gatePrimed = false;
        return;
    }

    const float thresholdDb = ctx.values.gateThresholdDb;
    const float openThreshold = engine::dbToGain (thresholdDb);
    const float closeThreshold = engine::dbToGain (thresholdDb - 3.0f);   // hysteresis

    if (! gatePrimed)
    {
        gateOpen = true;
        gatePrimed = true;
        gateEnv = 0.0f;
        gateGain = 1.0f;
        gateHoldLeft = gateHoldSamples;
    }

    auto* in = inDI.getWritePointer (0);
    const auto* raw = rawDI.getReadPointer (0);
    auto* gated = gatedRaw.getWritePointer (0);

    for (int i = 0; i < ctx.n; ++i)
    {
        const float magnitude = std::abs (in[i]);
        gateEnv = magnitude > gateEnv ? magnitude : gateEnv * gateEnvDecay;

        if (gateEnv > openThreshold)
        {
            gateOpen = true;
            gateHoldLeft = gateHoldSamples;
        }
        else if (gateEnv < closeThreshold)
        {
            if (gateHoldLeft > 0)
                --gateHoldLeft;
            else
                gateOpen = false;
        }

        if (gateOpen)
        {
            gateGain += (1.0f - gateGain) * gateAttack;

            if (gateGain > 0.9999f)
                gateGain = 1.0f;
        }
        else
        {
            gateGain -= gateGain * gateRelease;

            if (gateGain < 0.00001f)
                gateGain = 0.0f;
        }

        if (gateGain == 1.0f)
        {
            gated[i] = raw[i];
        }
        else
        {
            in[i] *= gateGain;
            gated[i] = raw[i] * gateGain;
        }
    }
}

//==============================================================================
void Engine::mixRawStrip (const BlockContext& ctx)
{
    const float polarity = ctx.values.rawPhaseInverted ? -1.0f : 1.0f;
    rawStripGain.moveTo (centreGain * ctx.rawGain * polarity, ctx.n);

    if (rawStripGain.isSilent())
    {
        diLevel.store (0.0f, std::memory_order_relaxed);
        return;
    }

    const auto* source = (ctx.gateOn ? gatedRaw : rawDI).getReadPointer (0);
    auto* left = mix.getWritePointer (0);
    auto* right = mix.getWritePointer (1);
    float peak = 0.0f;

    for (int i = 0; i < ctx.n; ++i)
    {
        const float x = source[i];
        const float sample = rawStripGain.at (i) * x;
        left[i] += sample;
        right[i] += sample;
        peak = juce::jmax (peak, std::abs (x));
    }

    diLevel.store (peak * ctx.rawGain, std::memory_order_relaxed);
}

void Engine::applyGlue (const BlockContext& ctx)
{
    const float amount = ctx.values.glue;
    float makeup = 1.0f;

    if (amount > 0.0001f)
    {
        glueComp.setThreshold (-3.0f - 21.0f * amount);
        glueComp.setRatio (1.0f + 5.0f * amount);

        for (int c = 0; c < 2; ++c)
        {
            auto* data = mix.getWritePointer (c);

            for (int i = 0; i < ctx.n; ++i)
                data[i] = glueComp.processSample (c, data[i]);
        }

        makeup = engine::dbToGain (4.0f * amount);
    }

    glueMakeup.moveTo (makeup, ctx.n);
    for (int c = 0; c < 2; ++c)
        glueMakeup.apply (mix.getWritePointer (c));
}

void Engine::writeMainOutput (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    const int n = ctx.n;
    const int numOut = numMainOutChannels.load (std::memory_order_relaxed);
    outputGain.moveTo (engine::dbToGain (ctx.values.outGainDb), n);
    float* out[2] {};
    const int written = mainOutputChannels (buffer, numOut, out);

    if (numOut >= 2)
    {
        for (int c = 0; c < written; ++c)
        {
            juce::FloatVectorOperations::copy (out[c], mix.getReadPointer (c), n);
            outputGain.apply (out[c]);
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
        juce::FloatVectorOperations::add (out[0], mix.getReadPointer (0), mix.getReadPointer (1), n);
        outputGain.apply (out[0]);
        juce::FloatVectorOperations::multiply (out[0], 0.5f, n);
    }
}

//==============================================================================
void Engine::applyAudition (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    const bool auditioning = abAudition.load (std::memory_order_relaxed);

    if (! auditioning && abMix <= fadeFloor)
    {
        abMix = 0.0f;
        return;
    }

    const float target = auditioning ? 1.0f : 0.0f;
    const auto* raw = rawDI.getReadPointer (0);
    float* out[2] {};
    const int numOut = mainOutputChannels (buffer, numMainOutChannels.load (std::memory_order_relaxed), out);

    for (int i = 0; i < ctx.n; ++i)
    {
        abMix += (target - abMix) * auditionFade;

        for (int c = 0; c < numOut; ++c)
            out[c][i] += (raw[i] - out[c][i]) * abMix;
    }
}

void Engine::applyBandListen (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    const float hz = hearBandHz.load (std::memory_order_relaxed);
    const bool active = hz > 0.0f;

    if (! active && hearBandMix <= fadeFloor)
    {
        hearBandMix = 0.0f;
        hearBandActive = false;
        return;
    }

    float* out[2] {};
    const int numOut = mainOutputChannels (buffer, numMainOutChannels.load (std::memory_order_relaxed), out);

    if (numOut == 0)
    {
        hearBandActive = active;
        return;
    }

    const float target = active ? 1.0f : 0.0f;
    float endMix = hearBandMix;

    for (int c = 0; c < numOut; ++c)
    {
        auto& band = bandListenFilters[c];

        if (active)
        {
            if (! hearBandActive)
                band.clear (0.0f, -1.0f);

            band.design (juce::jmax (10.0f, hz * 0.5f), 2.0f * hz, sampleRate);
        }

        float m = hearBandMix;
        auto* data = out[c];

        for (int i = 0; i < ctx.n; ++i)
        {
            m += (target - m) * auditionFade;
            const float x = data[i];
            data[i] = x + (band.process (x) - x) * m;
        }

        endMix = m;
    }

    hearBandMix = endMix;
    hearBandActive = active;
}

void Engine::limitOutput (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    if (! ctx.values.outLimiterOn)
    {
        outLimiterGain = 1.0f;
        return;
    }

    float* out[2] {};
    const int numOut = mainOutputChannels (buffer, numMainOutChannels.load (std::memory_order_relaxed), out);

    for (int i = 0; i < ctx.n; ++i)
    {
        outLimiterGain += (1.0f - outLimiterGain) * limiterRecovery;
        float peak = 0.0f;

        for (int c = 0; c < numOut; ++c)
            peak = juce::jmax (peak, std::abs (out[c][i]));

        if (outLimiterGain * peak > limiterCeiling)
            outLimiterGain = limiterCeiling / peak;

        if (outLimiterGain < 1.0f)
            for (int c = 0; c < numOut; ++c)
                out[c][i] *= outLimiterGain;   // linked: both sides take the same gain
    }
}

//==============================================================================
void Engine::feedAnalyser (const juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    if (! ctx.values.analyserOn)
        return;

    const int n = ctx.n;
    auto* post = scratch.getWritePointer (0);
    const int numOut = numMainOutChannels.load (std::memory_order_relaxed);
    const int first = 0, second = 1; // the main output's channels

    if (numOut >= 2 && second < buffer.getNumChannels())
    {
        juce::FloatVectorOperations::add (post, buffer.getReadPointer (first), buffer.getReadPointer (second), n);
        juce::FloatVectorOperations::multiply (post, 0.5f, n);
    }
    else if (numOut == 1 && first < buffer.getNumChannels())
    {
        juce::FloatVectorOperations::copy (post, buffer.getReadPointer (first), n);
    }
    else
    {
        juce::FloatVectorOperations::clear (post, n);   // no main output: the post tap is silent
    }

    writeAnalyzer (0, post, n);
    writeAnalyzer (1, rawDI.getReadPointer (0), n);
}

void Engine::writeAnalyzer (int channel, const float* src, int n)
{
    if (juce::isPositiveAndBelow (channel, 2))
        analyserFifos[channel].write (src, n);
}

int Engine::readAnalyzer (int channel, float* dst, int maxSamples)
{
    return juce::isPositiveAndBelow (channel, 2) ? analyserFifos[channel].read (dst, maxSamples) : 0;
}
