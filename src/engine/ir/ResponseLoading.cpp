/*
 * Conforms a load in three steps. It takes the first channel of the WAV bytes or decoded buffer,
 * resamples it to the processing rate, and scales it to a fixed energy, then builds a
 * ConvolverResponse for the partitioning. At each step, a buffer with no channels means the load
 * did not decode, and prepareResponse then returns null.
 */
#include "engine/ir/ResponseLoading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <numeric>

namespace
{
// The first channel of the request and the rate it was made at; no channels when undecodable.
juce::AudioBuffer<float> firstChannel (const IrLoad& load, double& sourceRate)
{
    juce::AudioBuffer<float> samples (0, 0);
    sourceRate = load.bufferRate;

    if (load.data != nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (load.data, load.size, false), true));
        // Headers claiming more than 1 << 22 frames, or a non-positive rate, are rejected before
        // any buffer is allocated.
        if (reader == nullptr || reader->lengthInSamples > (1 << 22) || reader->sampleRate <= 0.0)
            return samples;
        samples.setSize (1, (int) reader->lengthInSamples);
        if (! reader->read (&samples, 0, samples.getNumSamples(), 0, true, false))
            return juce::AudioBuffer<float> (0, 0);
        sourceRate = reader->sampleRate;
    }
    else if (load.buffer.getNumChannels() > 0)
    {
        samples.makeCopyOf (load.buffer);
        // Keeping the existing samples while shrinking to one channel drops every channel after
        // the first.
        samples.setSize (1, samples.getNumSamples(), true);
    }
    else
    {
        return samples;
    }

    // A zero-length response becomes a unit impulse, so the signal passes through unchanged.
    if (samples.getNumSamples() == 0)
    {
        samples.setSize (1, 1);
        samples.setSample (0, 0, 1.0f);
    }
    return samples;
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate)
{
    // A decoded buffer whose rate is 0 is returned as it is rather than divided by zero.
    if (sourceRate == targetRate || sourceRate <= 0.0)
        return source;

    // For example, 44100 to 48000 gives a ratio of 0.91875, so 1000 samples become 1088.
    const double ratio = sourceRate / targetRate;
    juce::AudioBuffer<float> original (source);
    // The memory source refers to the buffer without copying it and needs a non-const one, hence
    // the local copy of `source`.
    juce::MemoryAudioSource memory (original, false);
    juce::ResamplingAudioSource resampler (&memory, false, 1);
    const int length = juce::roundToInt (juce::jmax (1.0, source.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, sourceRate);

    juce::AudioBuffer<float> result (1, length);
    resampler.getNextAudioBlock ({ &result, 0, length });
    return result;
}

void normalise (juce::AudioBuffer<float>& response)
{
    const float* x = response.getReadPointer (0);
    const float energy = std::accumulate (x, x + response.getNumSamples(), 0.0f, [] (float sum, float v) { return sum + v * v; });
    // Near-silent responses are left unscaled rather than boosted by a huge gain. Otherwise the
    // energy becomes 0.015625 (0.125 squared): a unit impulse gets gain 0.125, and a response of
    // energy 4 gets gain 0.0625.
    if (energy >= 1.0e-8f)
        response.applyGain (0.125f / std::sqrt (energy));
}

// The first channel at the processing rate, normalised; no channels when undecodable.
juce::AudioBuffer<float> conformResponse (const IrLoad& load, double sampleRate)
{
    double sourceRate = 0.0;
    auto samples = firstChannel (load, sourceRate);
    if (samples.getNumChannels() == 0)
        return samples;

    auto response = resample (samples, sourceRate, sampleRate);
    normalise (response);
    return response;
}
} // namespace

std::unique_ptr<ConvolverResponse> prepareResponse (const IrLoad& load, double sampleRate, Partitioning partitioning)
{
    const auto response = conformResponse (load, sampleRate);
    if (response.getNumChannels() == 0)
        return nullptr;
    return ConvolverResponse::make (response.getReadPointer (0), response.getNumSamples(), partitioning);
}
