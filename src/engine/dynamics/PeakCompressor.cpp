#include "engine/dynamics/PeakCompressor.h"

#include "engine/EngineMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
// exp(-2 pi 1000 / (rate * ms)), in the framework's order of operations; 0 below a microsecond.
float ballisticsCoefficient (double sampleRate, float timeMs)
{
    const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
}
} // namespace

void PeakCompressor::prepare (double sampleRate, float attackMs, float releaseMs) noexcept
{
    attack = ballisticsCoefficient (sampleRate, attackMs);
    release = ballisticsCoefficient (sampleRate, releaseMs);
    envelope[0] = envelope[1] = 0.0f;
}

void PeakCompressor::setThresholdAndRatio (float thresholdDb, float ratio) noexcept
{
    threshold = thresholdDb > -200.0f ? std::pow (10.0f, thresholdDb * 0.05f) : 0.0f;
    thresholdInverse = 1.0f / threshold;
    ratioInverse = 1.0f / ratio;
}

void PeakCompressor::process (float* left, float* right, int n) noexcept
{
    for (int start = 0; start < n; start += chunk)
        processChunk (left + start, right + start, std::min (chunk, n - start));
}

// The envelopes first, the two channels' chains side by side; then the gains of those over the
// threshold, at once.
void PeakCompressor::processChunk (float* left, float* right, int n) noexcept
{
    float* channels[] { left, right };
    float envelopes[2][chunk], relative[2][chunk];
    // Locals, which the samples cannot alias: else each sample would store and reload them.
    float y[2] { envelope[0], envelope[1] };
    const float attackCoefficient = attack, releaseCoefficient = release, knee = threshold, scale = thresholdInverse;
    bool anyOver = false;

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float x = std::abs (channels[c][i]);
            y[c] = x + (x > y[c] ? attackCoefficient : releaseCoefficient) * (y[c] - x);
            envelopes[c][i] = y[c];
            relative[c][i] = y[c] * scale;
            anyOver = anyOver || ! (y[c] < knee);
        }

    envelope[0] = y[0];
    envelope[1] = y[1];
    if (! anyOver)
        return;

    for (int c = 0; c < 2; ++c)
    {
        float gain[chunk];
        engine::powerCurve (relative[c], gain, n, (double) (ratioInverse - 1.0f), 0.0);

        for (int i = 0; i < n; ++i)
            channels[c][i] *= envelopes[c][i] < threshold ? 1.0f : gain[i];
    }
}
