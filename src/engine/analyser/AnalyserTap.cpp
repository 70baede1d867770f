/*
 * Taps the audio callback into the two analyser FIFOs. The main output is averaged to mono in a
 * buffer sized by prepare, then written alongside the raw DI. prepare asks each FIFO to reset
 * instead of clearing it, since the editor may be reading at that moment.
 */
#include "engine/analyser/AnalyserTap.h"

#include "engine/BusSum.h"

void AnalyserTap::prepare (int maxBlock)
{
    // At least one sample is allocated, so the buffer exists even when maxBlock is 0.
    monoSum.calloc ((size_t) juce::jmax (1, maxBlock));
    preparedBlock = maxBlock;

    for (auto& fifo : fifos)   // the editor may be reading: it drops the stale samples itself
        fifo.requestReset();
}

void AnalyserTap::feed (const juce::AudioBuffer<float>& output, int numMainOutputs, const float* rawDI, int n) noexcept
{
    // A block larger than preparedBlock would overrun monoSum. Zero or negative n is skipped too.
    if (! juce::isPositiveAndNotGreaterThan (n, preparedBlock))
        return;

    auto* post = monoSum.get();
    engine::averageChannels (output, 0, juce::jmin (numMainOutputs, 2), post, n);

    writeAnalyzer (0, post, n);
    writeAnalyzer (1, rawDI, n);
}

void AnalyserTap::writeAnalyzer (int channel, const float* src, int n) noexcept
{
    // An out-of-range channel is ignored; reading one returns 0.
    if (juce::isPositiveAndBelow (channel, numChannels))
        fifos[channel].write (src, n);
}

int AnalyserTap::readAnalyzer (int channel, float* dst, int maxSamples) noexcept
{
    return juce::isPositiveAndBelow (channel, numChannels) ? fifos[channel].read (dst, maxSamples) : 0;
}
