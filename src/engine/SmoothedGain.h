#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A gain that moves to each block's target along a straight line, so that no change clicks:
// sample i of an n-sample block gets start + (target - start)(i + 1)/n, the last sample the target
// itself. The first block after reset() starts at its target.
class SmoothedGain
{
public:
    // Forgets the gain reached: the next block starts at its target, and until then the gain is 0.
    void reset() noexcept
    {
        start = target = 0.0f;
        started = false;
    }

    // Takes the target of the next block of n samples (n > 0), which starts where the last one ended.
    void moveTo (float newTarget, int n) noexcept
    {
        start = started ? target : newTarget;
        target = newTarget;
        started = true;
        last = n - 1;
        inverseLength = 1.0f / (float) n;
    }

    // Takes a new gain at once, for a block without samples.
    void jumpTo (float gain) noexcept
    {
        start = target = gain;
        started = true;
    }

    float targetGain() const noexcept { return target; }
    bool isSilent() const noexcept { return start == 0.0f && target == 0.0f; }

    // The gain of sample i of the block.
    float at (int i) const noexcept
    {
        return i == last ? target : start + (target - start) * ((float) (i + 1) * inverseLength);
    }

    // Multiplies the block's samples by their gains; a steady gain of 1 leaves them as they are.
    void apply (float* samples) const noexcept
    {
        if (start == target && target == 1.0f)
            return;

        forEachGain ([samples] (int i, float gain) { samples[i] *= gain; });
    }

    // Adds each source sample times its gain to the destination.
    void addTo (float* destination, const float* source) const noexcept
    {
        forEachGain ([destination, source] (int i, float gain) { destination[i] += gain * source[i]; });
    }

    // Writes each source sample times its gain to the destination.
    void writeTo (float* destination, const float* source) const noexcept
    {
        forEachGain ([destination, source] (int i, float gain) { destination[i] = gain * source[i]; });
    }

private:
    // Calls step (i, gain of sample i) for the block, the gain held in locals so that the loops
    // vectorise; the values are those of at().
    template <typename Step>
    void forEachGain (Step&& step) const noexcept
    {
        const float from = start, to = target;

        if (from == to)
        {
            for (int i = 0; i <= last; ++i)
                step (i, to);

            return;
        }

        const float span = to - from, inverse = inverseLength;
        const int end = last;

        for (int i = 0; i < end; ++i)
            step (i, from + span * ((float) (i + 1) * inverse));

        step (end, to);
    }

    float start = 0.0f, target = 0.0f, inverseLength = 1.0f;
    int last = 0;
    bool started = false;
};
