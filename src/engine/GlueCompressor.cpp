/*
 * Stereo bus compression whose threshold, ratio and makeup all follow one amount. At 1 the
 * threshold is -24 dB, the ratio 6 and the makeup 4 dB; at 0.5 they are -13.5 dB, 3.5 and 2 dB. At
 * 0.0001 or less the compressor is skipped and makeup moves back to unity.
 */
#include "engine/GlueCompressor.h"

#include "engine/EngineMath.h"

void GlueCompressor::prepare (double sampleRate, int maximumBlockSize)
{
    compressor.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 2 });
    compressor.setAttack (12.0f);
    compressor.setRelease (160.0f);
    makeup.reset();
}

void GlueCompressor::process (float* left, float* right, int n, float amount) noexcept
{
    float* channels[] { left, right };
    float target = 1.0f;

    if (amount > 0.0001f)
    {
        compressor.setThreshold (-3.0f - 21.0f * amount);
        compressor.setRatio (1.0f + 5.0f * amount);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                channels[c][i] = compressor.processSample (c, channels[c][i]);

        target = engine::dbToGain (4.0f * amount);
    }

    makeup.moveTo (target, n);
    for (auto* channel : channels)
        makeup.apply (channel);
}
