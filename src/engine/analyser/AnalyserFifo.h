#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// One channel of the analyser hand-over: the audio thread writes, the editor reads, neither
// waits. Preparation may run on the host's thread while the editor is reading, so it does not
// touch the indices itself: it asks for a reset, and the reader drops what was written before
// the request at its next read. The read index thus has one writer, the reader.
class AnalyserFifo
{
public:
    static constexpr int capacity = 16384;

    // Audio thread (or preparation, while nothing processes). Writes the first
    // min(n, free space) samples; the rest is dropped.
    void write (const float* src, int n) noexcept;

    // Reader thread. Copies up to maxSamples of the oldest samples; returns the count (0 when none).
    int read (float* dst, int maxSamples) noexcept;

    // Producer side (preparation, while nothing processes): everything written so far is stale.
    void requestReset() noexcept;

private:
    void honourResetRequest() noexcept;

    juce::AbstractFifo fifo { capacity };
    juce::HeapBlock<float> samples { (size_t) capacity, true };

    std::atomic<std::uint32_t> written { 0 };     // samples that entered the FIFO; producer only
    std::atomic<std::uint32_t> staleUpTo { 0 };   // `written` when the last reset was asked for
    std::atomic<bool> resetRequested { false };
    std::uint32_t taken = 0;                      // samples the reader took or dropped; reader only
};
