#pragma once

#include "engine/analyser/AnalyserFifo.h"

// The analyser's two taps: channel 0 carries the main output's mono sum, channel 1 the raw DI.
// The audio thread feeds them; the editor reads them on the message thread; neither waits.
class AnalyserTap
{
public:
    static constexpr int numChannels = 2;
    static constexpr int capacity = AnalyserFifo::capacity;   // samples each channel holds unread

    // Sizes the mono sum for blocks up to maxBlock and drops what the editor has not read yet
    // (while nothing processes; the editor may be reading).
    void prepare (int maxBlock);

    // Audio thread: taps n samples of the main output (its first `numMainOutputs` channels of
    // `output`, at most two) and of the raw DI. Blocks beyond the prepared size are not tapped.
    void feed (const juce::AudioBuffer<float>& output, int numMainOutputs, const float* rawDI, int n) noexcept;

    // Audio thread: appends to one channel what fits; the rest of the block is dropped.
    void writeAnalyzer (int channel, const float* src, int n) noexcept;
    // Message thread: the oldest unread samples of a channel, up to maxSamples; returns the count.
    int readAnalyzer (int channel, float* dst, int maxSamples) noexcept;

private:
    AnalyserFifo fifos[numChannels];
    juce::HeapBlock<float> monoSum;
    int preparedBlock = 0;
};
