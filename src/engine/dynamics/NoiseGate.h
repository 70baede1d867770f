#pragma once

// The input gate: it opens when the DI's envelope passes the threshold, and closes 3 dB below it
// once a 50 ms hold has run out, fading in over 0.5 ms and out over 120 ms. The RAW strip's copy
// of the DI takes the same gain. Plain buffers; allocation-free.
class NoiseGate
{
public:
    void prepare (double sampleRate) noexcept;
    // Forgets its state: the next block it gates starts open.
    void reset() noexcept { primed = false; }
    // Gates n samples of `di` in place by their own level and writes `raw` under the same gain
    // into `gatedRaw`.
    void process (float* di, const float* raw, float* gatedRaw, int n, float thresholdDb) noexcept;

private:
    float envelope = 0.0f, gain = 1.0f;
    bool open = true, primed = false;
    int holdLeft = 0, holdSamples = 0;
    float attack = 0.0f, release = 0.0f, envelopeDecay = 0.0f;
};
