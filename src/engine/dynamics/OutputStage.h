#pragma once

// What happens to the strips' mix on its way to the main output: the RAW strip added in the
// middle, GLUE, the output gain (a mono output gets the mean of the two sides), the A/B audition
// fade to the raw DI, band listen and the output limiter. Plain buffers; allocation-free.

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/SmoothedGain.h"
#include "engine/dynamics/GlueCompressor.h"
#include "engine/dynamics/PeakLimiter.h"
#include "engine/eq/BandPass.h"

class OutputStage
{
public:
    struct Settings
    {
        float rawGain = 0.0f;           // the RAW strip's linear gain; 0 while it is not heard
        bool rawPhaseInverted = false;
        float glue = 0.0f;
        float gainDb = 0.0f;
        bool limiterOn = false;
        bool audition = false;          // fade the main output over to the raw DI
        float bandListenHz = 0.0f;      // above 0: hear only the band around it
    };

    // One block's signals, each n samples: the strips' mix (worked on in place), what the RAW
    // strip plays and the raw DI the audition fades to.
    struct Signals
    {
        float* mixLeft;
        float* mixRight;
        const float* rawStrip;
        const float* rawDI;
    };

    void prepare (double sampleRate);
    // Writes n samples of the main output into the first `numMainOutputs` channels of `output`;
    // returns the RAW strip's peak level for its meter (0 while it is silent).
    float process (const Signals&, juce::AudioBuffer<float>& output, int numMainOutputs, int n,
                   const Settings&) noexcept;

private:
    SmoothedGain rawStripGain, gain;
    GlueCompressor glue;
    PeakLimiter limiter;
    double sampleRate = 48000.0;
    float auditionMix = 0.0f, fadeCoefficient = 0.0f, bandListenMix = 0.0f;
    bool bandListenActive = false;
    BandPass bandListenFilters[2];

    float mixRawStrip (const Signals&, int n, const Settings&) noexcept;
    void writeMainOutput (const Signals&, juce::AudioBuffer<float>& output, int numMainOutputs, int n,
                          const Settings&) noexcept;
    void applyAudition (const float* rawDI, float* const* out, int numOut, int n, bool auditioning) noexcept;
    void applyBandListen (float* const* out, int numOut, int n, float hz) noexcept;
};
