#pragma once

// A fourth-order Linkwitz-Riley low-pass on one channel, a block at a time: two second-order
// state-variable stages, computed sample for sample as the framework's LinkwitzRileyFilter
// computes its low-pass output, but with the state in registers instead of per-channel arrays.
// Allocation-free.
class LinkwitzRileyLowPass
{
public:
    // Designs the cutoff for the rate and clears the state.
    void prepare (float cutoffHz, double sampleRate) noexcept;
    void reset() noexcept { s1 = s2 = s3 = s4 = 0.0f; }
    // Filters n samples in place; a state that has decayed below the framework's snap level becomes 0.
    void process (float* samples, int n) noexcept;

private:
    float g = 0.0f, r2 = 0.0f, h = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
};
