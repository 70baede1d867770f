#pragma once

// What happens to the main input before the strips: the channels averaged into one DI (non-finite
// samples count as silence), the input gain, the input limiter and the gate. It hands on three
// signals: the raw DI (before the gain), the DI the strips play, and the raw DI under the gate's
// gain for the RAW strip. Plain buffers; allocation-free.

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/SmoothedGain.h"
#include "engine/dynamics/NoiseGate.h"
#include "engine/dynamics/PeakLimiter.h"

class InputStage
{
public:
    struct Settings
    {
        float gainDb = 0.0f;
        bool limiterOn = false;
        bool gateOn = false;
        float gateThresholdDb = 0.0f;
    };

    // Where one block's signals go, each at least n samples long. `gatedRaw` is written only
    // while the gate is on.
    struct Output
    {
        float* raw;
        float* di;
        float* gatedRaw;
    };

    void prepare (double sampleRate) noexcept;
    // The next block starts at its gain without a ramp, with the limiter and gate at rest.
    void reset() noexcept;
    // Forms n samples from the first `numChannels` channels of `input`.
    void process (const juce::AudioBuffer<float>& input, int numChannels, int n, const Settings&,
                  const Output&) noexcept;

private:
    SmoothedGain gain;
    PeakLimiter limiter;
    NoiseGate gate;
};
