#pragma once

#include "engine/BandPass.h"
#include "engine/ParameterSnapshot.h"

// One strip's ducking: an envelope follower on the strip's sidechain source, and the gain curve
// that turns the strip down 0.7 dB per dB the envelope passes the threshold, at most by the depth,
// over the whole strip or only inside a band. Plain buffers; allocation-free.
class StripDucker
{
public:
    void prepare (double sampleRate) noexcept;
    // Stops ducking: the next detect() starts from a silent envelope and a fresh band.
    void disengage() noexcept { engaged = false; }
    bool isEngaged() const noexcept { return engaged; }
    float envelope() const noexcept { return followed; }

    // Follows n samples of the source, scaled by `weight` (0: a silent source, not read), and
    // writes the strip's gain for each into `gains`.
    void detect (const float* source, float weight, int n, const ParameterSnapshot::Strip& settings, float* gains) noexcept;
    // Ducks n samples of the strip in place by the gains detect() wrote.
    void apply (float* samples, const float* gains, int n, const ParameterSnapshot::Strip& settings) noexcept;

private:
    double sampleRate = 48000.0;
    float followed = 0.0f;
    bool engaged = false;
    BandPass band;
};
