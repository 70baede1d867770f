#pragma once

// A stereo hard-knee compressor on a peak envelope, with the framework compressor's arithmetic:
// the same attack and release coefficients, envelope and threshold, so the envelopes match it
// sample for sample. Its gain above the threshold comes a block at a time from a vectorised
// power, within 2.4e-7 (two float steps) of the framework's per-sample pow. Plain buffers;
// allocation-free after prepare.
class PeakCompressor
{
public:
    // Times in milliseconds; clears the envelopes.
    void prepare (double sampleRate, float attackMs, float releaseMs) noexcept;
    void setThresholdAndRatio (float thresholdDb, float ratio) noexcept;
    void process (float* left, float* right, int n) noexcept;

private:
    static constexpr int chunk = 256;

    float attack = 0.0f, release = 0.0f;
    float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
    float envelope[2] {};

    void processChunk (float* left, float* right, int n) noexcept;
};
