/*
 * Per sample, the shared gain recovers toward 1 and is cut if the loudest channel times it would
 * pass the ceiling. The channels are scaled only while the gain is below 1.
 */
#include "engine/dynamics/PeakLimiter.h"

#include "engine/EngineMath.h"

#include <algorithm>
#include <cmath>

void PeakLimiter::prepare (double sampleRate) noexcept
{
    recovery = engine::onePoleCoefficient (0.08f, sampleRate);
    reset();
}

void PeakLimiter::process (float* const* channels, int numChannels, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        gain += (1.0f - gain) * recovery;
        float peak = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            peak = std::max (peak, std::abs (channels[c][i]));

        // With a peak of 1.2 at a gain of 1, the gain becomes 0.9885531 / 1.2, about 0.824, and
        // that sample lands exactly on the ceiling.
        if (gain * peak > ceiling)
            gain = ceiling / peak;

        if (gain < 1.0f)
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= gain;
    }
}
