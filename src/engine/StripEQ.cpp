/*
 * A per-strip equaliser of three state-variable sections in series: high-pass, bell, then
 * low-pass. Their corner, centre and gain glide toward the targets that setTargets sets. A section
 * joins the circuit as soon as its target leaves neutral. It leaves only once both the glide and
 * the target sit at neutral, and leaving clears its state. process() recomputes coefficients once
 * per SUB_BLOCK samples, and only for glides that move or coefficients that are dirty. prepare
 * must run first: it sets the smoothing rate and resets, so the first setTargets jumps straight to
 * its targets.
 */
#include "engine/StripEQ.h"

#include "engine/SvfSection.h"

#include <algorithm>
#include <cmath>

namespace
{
// A high-pass corner at or below this counts as flat; 20 Hz is its clamp floor.
constexpr float hpfNeutralMax = 20.01f;
constexpr float lpfNeutralMin = 19995.0f;
constexpr float bellNeutralDb = 0.05f;
constexpr float frequencySnap = 0.005f; // glides end within 0.5 % of the target
constexpr float gainSnapDb = 0.01f;

// One-pole step: with coef 0.5, going from 100 toward 200 gives 150.
float glide (float current, float target, float coef) noexcept
{
    return current + (target - current) * coef;
}

float glideFrequency (float current, float target, float coef) noexcept
{
    const float next = glide (current, target, coef);
    // Snaps onto the target once within 0.5 % of it: target 1000, next 996, |4| < 5, so it returns
    // 1000. Glides thus end exactly equal, and the `target != current` tests stop firing.
    return std::abs (next - target) < frequencySnap * target ? target : next;
}

float glideGain (float current, float target, float coef) noexcept
{
    const float next = glide (current, target, coef);
    // Gain snaps by an absolute margin of 0.01 dB, not a relative one, so a glide toward 0 dB
    // still ends.
    return std::abs (next - target) < gainSnapDb ? target : next;
}
} // namespace

void StripEQ::Section::clearState() noexcept
{
    ic1eq = ic2eq = bpOut = lpOut = 0.0f;
}

void StripEQ::Section::enter() noexcept
{
    // Priming makes runSection seed the state from the first input sample. The dirty flag forces
    // coefficients to be computed even when no glide moves.
    inCircuit = true;
    prime = true;
    coefDirty = true;
}

void StripEQ::Section::leave() noexcept
{
    inCircuit = false;
    prime = false;
    coefDirty = true;
    // Cleared state means a later re-entry starts fresh rather than from old energy.
    clearState();
}

void StripEQ::Section::setCoefficients (float gain, float damping) noexcept
{
    g = gain;
    k = damping;
    // Coefficients for svfTick are derived from the prewarped gain g and damping k once per
    // change, so the per-sample loop only multiplies.
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    coefDirty = false;
}

void StripEQ::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The glide step runs once per SUB_BLOCK samples, and 1 − exp(−SUB_BLOCK/τ) gives it a 15 ms
    // time constant whatever the sub-block length. At 48 kHz, τ is 720 samples.
    const float timeConstantSamples = (float) (0.015 * sampleRate);
    smoothCoef = 1.0f - std::exp (-(float) SUB_BLOCK / timeConstantSamples);
    reset();
}

void StripEQ::reset() noexcept
{
    for (auto* section : { &highPass, &lowPass, &bell })
    {
        section->inCircuit = false;
        section->prime = false;
        section->coefDirty = true;
        section->clearState();
    }
    needsInit = true;
}

void StripEQ::setTargets (float hpfHz, float lpfHz, float bellHz, float bellDb) noexcept
{
    // Decided from the raw value: below 20 counts as at floor, above 1000 does not, and in between
    // only up to 20.01. This matches testing the clamped target against hpfNeutralMax.
    const bool hpfAtFloor = hpfHz < 20.0f ? true : (hpfHz > 1000.0f ? false : hpfHz <= hpfNeutralMax);

    hpfTarget = std::clamp (hpfHz, 20.0f, 1000.0f);
    lpfTarget = std::clamp (lpfHz, 200.0f, 20000.0f);
    bellFreqTarget = std::clamp (bellHz, 80.0f, 8000.0f);
    bellGainTarget = std::clamp (bellDb, -12.0f, 12.0f);

    // The first call after reset sets each current value to its target, so nothing glides from
    // stale values.
    if (needsInit)
    {
        hpfCurrent = hpfTarget;
        lpfCurrent = lpfTarget;
        bellFreqCurrent = bellFreqTarget;
        bellGainCurrent = bellGainTarget;
        needsInit = false;
    }

    if (highPass.inCircuit)
    {
        // The section leaves only after the glide has reached a neutral target. A corner still
        // sweeping down to 20 Hz keeps filtering until it arrives.
        if (hpfCurrent <= hpfNeutralMax && hpfAtFloor && hpfTarget == hpfCurrent)
            highPass.leave();
    }
    else if (hpfTarget > hpfNeutralMax)
    {
        highPass.enter();
    }

    if (lowPass.inCircuit)
    {
        // Same rule as the high-pass, mirrored at the top of the range.
        if (lpfCurrent >= lpfNeutralMin && lpfTarget == lpfCurrent && lpfTarget >= lpfNeutralMin)
            lowPass.leave();
    }
    else if (lpfTarget < lpfNeutralMin)
    {
        lowPass.enter();
    }

    if (bell.inCircuit)
    {
        // The bell leaves only when both the glided gain and its target are within 0.05 dB of
        // flat.
        if (std::abs (bellGainCurrent) < bellNeutralDb && bellGainTarget == bellGainCurrent
            && std::abs (bellGainTarget) < bellNeutralDb)
            bell.leave();
    }
    else if (std::abs (bellGainTarget) >= bellNeutralDb)
    {
        bell.enter();
    }

    // A bell that has just entered or left starts from its new centre instead of sweeping there.
    if ((bell.inCircuit && bell.prime) || (! bell.inCircuit && bell.coefDirty))
        bellFreqCurrent = bellFreqTarget;
}

float StripEQ::prewarp (float frequencyHz) const noexcept
{
    // Capped at 0.49 fs so the tangent stays finite: 23520 Hz at 48 kHz. At 48 kHz, prewarp(1000)
    // = tan(π·1000/48000) ≈ 0.0655.
    const float limit = (float) (0.49 * sampleRate);
    return std::tan (std::min (limit, frequencyHz) * 3.1415927f / (float) sampleRate);
}

void StripEQ::updateCorner (Section& section, float& current, float target) noexcept
{
    // A settled corner with clean coefficients returns early and skips the tangent. One just
    // entered still recomputes at its settled value.
    if (target != current)
        current = glideFrequency (current, target, smoothCoef);
    else if (! section.coefDirty)
        return;

    section.setCoefficients (prewarp (current), SvfSection::K);
}

void StripEQ::updateBell() noexcept
{
    const bool freqMoves = bellFreqCurrent != bellFreqTarget;
    const bool gainMoves = bellGainCurrent != bellGainTarget;

    if (! freqMoves && ! gainMoves && ! bell.coefDirty)
        return;

    if (freqMoves)
        bellFreqCurrent = glideFrequency (bellFreqCurrent, bellFreqTarget, smoothCoef);
    if (gainMoves)
        bellGainCurrent = glideGain (bellGainCurrent, bellGainTarget, smoothCoef);

    // A is 10^(dB/40), the square root of the linear gain: +12 dB gives A ≈ 1.995, so m = A − 1/A
    // ≈ 1.494. At 0 dB m is 0, and the bell passes its input unchanged.
    const float amplitude = std::pow (10.0f, bellGainCurrent / 40.0f);
    bell.setCoefficients (prewarp (bellFreqCurrent), 1.0f / amplitude);
    bell.m = amplitude - 1.0f / amplitude;
}

namespace
{
enum class SectionOutput { highPass, bell, lowPass };

// The output tap is a template argument, so it is chosen at compile time rather than per sample.
template <SectionOutput output>
void runSection (StripEQ::Section& s, float* x, int n) noexcept
{
    if (! s.inCircuit)
        return;

    // The second state is seeded with the first sample, so a section entering mid-signal starts
    // near that sample's level rather than from zero.
    if (s.prime)
    {
        s.ic1eq = 0.0f;
        s.ic2eq = x[0];
        s.prime = false;
    }

    float ic1eq = s.ic1eq, ic2eq = s.ic2eq;
    SvfOutputs out { s.bpOut, s.lpOut };

    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        out = svfTick (in, s.a1, s.a2, s.a3, ic1eq, ic2eq);

        // High-pass is the input minus k·band minus low. At settled DC, low equals the input and
        // band is 0, so the output is 0.
        if constexpr (output == SectionOutput::highPass)
            x[i] = in - s.k * out.bandPass - out.lowPass;
        else if constexpr (output == SectionOutput::bell)
            x[i] = in + s.m * out.bandPass;
        else
            x[i] = out.lowPass;
    }

    s.ic1eq = ic1eq;
    s.ic2eq = ic2eq;
    s.bpOut = out.bandPass;
    s.lpOut = out.lowPass;
}
} // namespace

void StripEQ::filterSubBlock (float* samples, int numSamples) noexcept
{
    runSection<SectionOutput::highPass> (highPass, samples, numSamples);
    runSection<SectionOutput::bell> (bell, samples, numSamples);
    runSection<SectionOutput::lowPass> (lowPass, samples, numSamples);
}

void StripEQ::process (float* samples, int numSamples) noexcept
{
    // With nothing in circuit, no glide advances either; per-section updates are gated the same
    // way below.
    if (numSamples <= 0 || ! anyInCircuit())
        return;

    // Coefficients change only at sub-block starts, and the last piece may be short. With a
    // sub-block of 32, for example, 100 samples run as 32, 32, 32 and 4.
    for (int start = 0; start < numSamples; start += SUB_BLOCK)
    {
        if (highPass.inCircuit)
            updateCorner (highPass, hpfCurrent, hpfTarget);
        if (lowPass.inCircuit)
            updateCorner (lowPass, lpfCurrent, lpfTarget);
        if (bell.inCircuit)
            updateBell();

        filterSubBlock (samples + start, std::min (SUB_BLOCK, numSamples - start));
    }
}
