/*
 * A wait-free single-producer, single-consumer hand-over on juce::AbstractFifo, with a running
 * counter on each side: `written` for the producer and `taken` for the reader. requestReset
 * records how much had been written. The reader's next read drops whatever of that it has not yet
 * taken, so the producer never touches the read index.
 */
#include "engine/analyser/AnalyserFifo.h"

void AnalyserFifo::write (const float* src, int n) noexcept
{
    const int count = juce::jmin (n, fifo.getFreeSpace());

    if (count < 1)
        return;

    // Two regions, because a copy may wrap past the end of the buffer.
    int start1, size1, start2, size2;
    fifo.prepareToWrite (count, start1, size1, start2, size2);
    juce::FloatVectorOperations::copy (samples + start1, src, size1);
    juce::FloatVectorOperations::copy (samples + start2, src + size1, size2);
    fifo.finishedWrite (size1 + size2);
    // Only the producer writes `written`, so a plain load and store suffice. Release publishes the
    // count after the data.
    written.store (written.load (std::memory_order_relaxed) + (std::uint32_t) (size1 + size2), std::memory_order_release);
}

void AnalyserFifo::requestReset() noexcept
{
    // staleUpTo is stored before the flag, and the reader's acquire on the flag makes it visible.
    staleUpTo.store (written.load (std::memory_order_relaxed), std::memory_order_relaxed);
    resetRequested.store (true, std::memory_order_release);
}

void AnalyserFifo::honourResetRequest() noexcept
{
    if (! resetRequested.exchange (false, std::memory_order_acquire))
        return;

    // Counters wrap; the difference taken as signed is what is still stale (none when negative).
    const auto stale = (std::int32_t) (staleUpTo.load (std::memory_order_relaxed) - taken);
    // With staleUpTo 1000 and taken 900, 100 are dropped. If the reader has taken 1100, the
    // difference is −100 and nothing is dropped. Either way, at most what is ready is dropped.
    const int drop = juce::jlimit (0, fifo.getNumReady(), (int) stale);
    fifo.finishedRead (drop);
    taken += (std::uint32_t) drop;
}

int AnalyserFifo::read (float* dst, int maxSamples) noexcept
{
    // A pending reset is handled even when maxSamples is zero or negative.
    honourResetRequest();

    if (maxSamples <= 0)
        return 0;

    const int count = juce::jmin (maxSamples, fifo.getNumReady());

    if (count < 1)
        return 0;

    int start1, size1, start2, size2;
    fifo.prepareToRead (count, start1, size1, start2, size2);
    juce::FloatVectorOperations::copy (dst, samples + start1, size1);
    juce::FloatVectorOperations::copy (dst + size1, samples + start2, size2);
    fifo.finishedRead (size1 + size2);
    taken += (std::uint32_t) (size1 + size2);
    return size1 + size2;
}
