// Input and output stages of the block flow: the input stage, RAW strip, GLUE,
// output gain, A/B audition, band listen, output limiter and the analyser feed.
#include "engine/Engine.h"
#include "engine/EngineMath.h"

#include <cmath>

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

//==============================================================================
void Engine::prepareStages (double rate, int maxBlock)
{
    glue.prepare (rate, maxBlock);

    analyserTap.prepare (maxBlock);

    abMix = 0.0f;
    auditionFade = engine::onePoleCoefficient (0.01f, rate);

    inputStage.prepare (rate);
    outputLimiter.prepare (rate);

    for (auto* gain : { &rawStripGain, &outputGain })
        gain->reset();

    gatedRaw.setSize (1, maxBlock, false, true, true);
    ducker.prepare (rate, maxBlock);

    for (auto& channel : bandListenFilters)
        channel.clear (0.0f, -1.0f);

    hearBandMix = 0.0f;
    hearBandActive = false;
}

//==============================================================================
void Engine::formInput (const juce::AudioBuffer<float>& buffer, BlockContext& ctx)
{
    ctx.gateOn = ctx.values.gateOn;
    inputStage.process (buffer, ctx.numIn, ctx.n, ctx.values.inputStage(),   // the main input leads the buffer
                        { rawDI.getWritePointer (0), inDI.getWritePointer (0), gatedRaw.getWritePointer (0) });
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
    rawStripGain.addTo (mix.getWritePointer (0), source);
    rawStripGain.addTo (mix.getWritePointer (1), source);
    diLevel.store (engine::peakMagnitude (source, ctx.n) * ctx.rawGain, std::memory_order_relaxed);
}

void Engine::applyGlue (const BlockContext& ctx)
{
    glue.process (mix.getWritePointer (0), mix.getWritePointer (1), ctx.n, ctx.values.glue);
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
        outputLimiter.reset();
        return;
    }

    float* out[2] {};
    const int numOut = mainOutputChannels (buffer, numMainOutChannels.load (std::memory_order_relaxed), out);
    outputLimiter.process (out, numOut, ctx.n);
}

//==============================================================================
void Engine::feedAnalyser (const juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    if (ctx.values.analyserOn)
        analyserTap.feed (buffer, numMainOutChannels.load (std::memory_order_relaxed), rawDI.getReadPointer (0), ctx.n);
}
