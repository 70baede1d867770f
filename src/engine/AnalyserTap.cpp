/*
 * Collects the two signals the analyser shows, from the audio thread into one FIFO per channel.
 * Channel 0 gets the main output folded to mono; channel 1 gets the raw DI. `prepare` has to run
 * before `feed`, because it sizes the scratch buffer and sets the block limit. The editor reads
 * samples back through `readAnalyzer`.
 */
#include "engine/AnalyserTap.h"

void AnalyserTap::prepare (int maxBlock)
{
    // At least one sample, so the pointer is valid even when `maxBlock` is 0 or negative.
    monoSum.calloc ((size_t) juce::jmax (1, maxBlock));
    preparedBlock = maxBlock;

    for (auto& fifo : fifos)   // the editor may be reading: it drops the stale samples itself
        fifo.requestReset();
}

void AnalyserTap::feed (const juce::AudioBuffer<float>& output, int numMainOutputs, const float* rawDI, int n) noexcept
{
    // Blocks larger than the prepared size would overrun `monoSum`, so they are dropped whole; n =
    // 0 passes and writes nothing.
    if (! juce::isPositiveAndNotGreaterThan (n, preparedBlock))
        return;

    auto* post = monoSum.get();
    const int first = 0, second = 1; // the main output's channels

    if (numMainOutputs >= 2 && second < output.getNumChannels())
    {
        juce::FloatVectorOperations::add (post, output.getReadPointer (first), output.getReadPointer (second), n);
        // Stereo is averaged, not summed: with L = R = 1 the post tap reads 1.
        juce::FloatVectorOperations::multiply (post, 0.5f, n);
    }
    else if (numMainOutputs == 1 && first < output.getNumChannels())
    {
        juce::FloatVectorOperations::copy (post, output.getReadPointer (first), n);
    }
    else
    {
        juce::FloatVectorOperations::clear (post, n);   // no main output: the post tap is silent
    }

    writeAnalyzer (0, post, n);
    writeAnalyzer (1, rawDI, n);
}

void AnalyserTap::writeAnalyzer (int channel, const float* src, int n) noexcept
{
    if (juce::isPositiveAndBelow (channel, numChannels))
        fifos[channel].write (src, n);
}

int AnalyserTap::readAnalyzer (int channel, float* dst, int maxSamples) noexcept
{
    // An unknown channel yields 0 samples rather than an error.
    return juce::isPositiveAndBelow (channel, numChannels) ? fifos[channel].read (dst, maxSamples) : 0;
}
