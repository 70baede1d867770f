/*
 * A stereo peak compressor. Each channel's rectified signal drives its own one-pole envelope, and
 * samples whose envelope reaches the threshold are scaled by a gain computed from the envelope
 * over the threshold. prepare sets the attack and release coefficients and zeroes both envelopes;
 * setThresholdAndRatio sets the levels used by process. Both envelopes carry over from block to
 * block.
 */
#include "engine/PeakCompressor.h"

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
    // A time under a microsecond gives 0, so the envelope follows the input at once. At 48 kHz, 10
    // ms gives exp(-2π·1000/480000) ≈ 0.987.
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
    // Chunks keep the stack arrays in processChannel at most chunk samples long, however large n
    // is.
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        processChannel (left + start, count, envelope[0]);
        processChannel (right + start, count, envelope[1]);
    }
}

// The envelopes first, a serial chain; then the gains of those over the threshold, at once.
void PeakCompressor::processChannel (float* samples, int n, float& channelEnvelope) const noexcept
{
    float envelopes[chunk], relative[chunk];
    float y = channelEnvelope;
    bool anyOver = false;

    for (int i = 0; i < n; ++i)
    {
        const float x = std::abs (samples[i]);
        // Attack applies while the input rises above the envelope, release otherwise; a
        // coefficient of 0 makes y equal x.
        y = x + (x > y ? attack : release) * (y - x);
        envelopes[i] = y;
        relative[i] = y * thresholdInverse;
        anyOver = anyOver || ! (y < threshold);
    }

    channelEnvelope = y;
    if (! anyOver)
        return;

    float gain[chunk];
    // The exponent passed is 1/ratio − 1, for example −0.75 for a ratio of 4.
    engine::powerCurve (relative, gain, n, (double) (ratioInverse - 1.0f), 0.0);

    for (int i = 0; i < n; ++i)
        samples[i] *= envelopes[i] < threshold ? 1.0f : gain[i];
}
