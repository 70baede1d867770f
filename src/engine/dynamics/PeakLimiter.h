#pragma once

// A peak limiter without look-ahead: one gain for every channel, cut at once to keep each sample
// under the ceiling and recovering with an 80 ms time constant. Plain buffers; allocation-free.
class PeakLimiter
{
public:
    static constexpr float ceiling = 0.9885531f;   // -0.1 dBFS

    void prepare (double sampleRate) noexcept;
    // Forgets the gain reduction.
    void reset() noexcept { gain = 1.0f; }
    // Limits n samples of each channel in place, linked: all channels take the same gain.
    void process (float* const* channels, int numChannels, int n) noexcept;

private:
    float gain = 1.0f, recovery = 0.0f;
};
