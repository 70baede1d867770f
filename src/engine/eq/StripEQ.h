#pragma once

#include "engine/eq/EqResponse.h"

// Three-section strip equaliser (high-pass, bell, low-pass), each a trapezoidal
// state-variable filter. Settings glide every 32 samples with a 15 ms smoother; a section at
// its neutral setting leaves the circuit and costs nothing, and re-enters from a state primed
// on the signal so it comes in without a click.
class StripEQ
{
public:
    // Sets the rate and the glide coefficient, then resets.
    void prepare (double newSampleRate) noexcept;
    // All sections out and cleared; the next setTargets snaps the current values.
    void reset() noexcept;

    void setTargets (float hpfHz, float lpfHz, float bellHz, float bellDb) noexcept;
    void process (float* samples, int numSamples) noexcept;
    // Whether process() would touch the signal at all.
    bool anyInCircuit() const noexcept { return highPass.inCircuit || bell.inCircuit || lowPass.inCircuit; }

    // The settings the sections run at now, on their glide towards the targets.
    eqresponse::Settings current() const noexcept { return { hpfCurrent, bellFreqCurrent, bellGainCurrent, lpfCurrent }; }

private:
    friend class StripEqLanes; // runs the sections of several equalisers in SIMD lanes
    static constexpr int subBlock = 32;

    struct Section
    {
        bool inCircuit = false;
        bool prime = false;      // seed the state from the next input sample
        bool coefDirty = true;   // recompute the coefficients at the next sub-block
        float ic1eq = 0.0f, ic2eq = 0.0f;
        float g = 0.0f, k = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float m = 0.0f;          // bell only: A - 1/A

        void enter() noexcept;
        void leave() noexcept;
        void clearState() noexcept;
        void setCoefficients (float gain, float damping) noexcept;
    };

    double sampleRate = 48000.0;
    float smoothCoef = 1.0f;
    bool needsInit = true;

    Section highPass, lowPass, bell;

    float hpfCurrent = 20.0f, hpfTarget = 20.0f;
    float lpfCurrent = 20000.0f, lpfTarget = 20000.0f;
    float bellFreqCurrent = 800.0f, bellFreqTarget = 800.0f;
    float bellGainCurrent = 0.0f, bellGainTarget = 0.0f;

    // Each sub-block's step of the sections' settings along their glides; true when it changed
    // a section's coefficients.
    bool advanceGlides() noexcept;
    bool updateCorner (Section& section, float& current, float target) noexcept;
    bool updateBell() noexcept;
    void filterSubBlock (float* samples, int numSamples) noexcept;
    template <bool withHighPass, bool withBell, bool withLowPass>
    void runSections (float* samples, int numSamples) noexcept;
};
