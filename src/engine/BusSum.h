#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace engine
{
// The mean of `count` channels of a buffer from `first` into `out`: a sample that is not a finite
// number, or a channel the buffer lacks, counts as silence.
inline void averageChannels (const juce::AudioBuffer<float>& buffer, int first, int count, float* out, int n) noexcept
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
} // namespace engine
