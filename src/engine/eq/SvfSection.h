#pragma once

// One trapezoidal (topology-preserving) state-variable step: advances the two integrator
// states by input x and returns the band-pass and low-pass outputs. Shared by SvfSection
// and the strip equaliser's sections.
struct SvfOutputs
{
    float bandPass;
    float lowPass;
};

inline SvfOutputs svfTick (float x, float a1, float a2, float a3, float& ic1eq, float& ic2eq) noexcept
{
    const float d = x - ic2eq;
    const float bp = a1 * ic1eq + a2 * d;
    const float lp = ic2eq + a2 * ic1eq + a3 * d;
    ic1eq = 2.0f * bp - ic1eq;
    ic2eq = 2.0f * lp - ic2eq;
    return { bp, lp };
}

// Second-order Butterworth state-variable section; the same design serves as a high-pass
// or a low-pass depending on which output is taken.
class SvfSection
{
public:
    static constexpr float K = 1.41421354f; // sqrt(2): Butterworth damping

    float g = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;

    // Cutoff limited to 0.49 of the sample rate so the prewarped tan() stays finite.
    void design (float cutoffHz, double sampleRate) noexcept;
    void clear() noexcept { ic1eq = ic2eq = 0.0f; }

    float processLowPass (float x) noexcept { return svfTick (x, a1, a2, a3, ic1eq, ic2eq).lowPass; }

    float processHighPass (float x) noexcept
    {
        const auto out = svfTick (x, a1, a2, a3, ic1eq, ic2eq);
        return x - K * out.bandPass - out.lowPass;
    }
};
