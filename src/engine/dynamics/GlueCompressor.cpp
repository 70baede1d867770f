/*
 * Each block sets the threshold and ratio from the amount, compresses, then ramps the makeup
 * toward its target over the block. An amount near zero skips the compressor and ramps the makeup
 * back to unity.
 */
#include "engine/dynamics/GlueCompressor.h"

#include "engine/EngineMath.h"

void GlueCompressor::prepare (double sampleRate)
{
    compressor.prepare (sampleRate, 12.0f, 160.0f);
    makeup.reset();
}

void GlueCompressor::process (float* left, float* right, int n, float amount) noexcept
{
    float target = 1.0f;

    if (amount > 0.0001f)
    {
        compressor.setThresholdAndRatio (-3.0f - 21.0f * amount, 1.0f + 5.0f * amount);
        compressor.process (left, right, n);
        target = engine::dbToGain (4.0f * amount);
    }

    makeup.moveTo (target, n);
    for (auto* channel : { left, right })
        makeup.apply (channel);
}
