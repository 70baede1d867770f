/*
 * Runs the strip equaliser. setTargets takes settings through eqresponse::clamped and moves each
 * section into or out of the circuit. process walks the buffer in sub-blocks: each sub-block first
 * steps the in-circuit sections along their glides, recomputing coefficients where they moved,
 * then filters through only the sections in the circuit. Integrator states live in Section, are
 * copied into RunningSection locals for a sub-block, and are written back after it.
 */
#include "engine/eq/StripEQ.h"

#include "engine/eq/EqResponse.h"
#include "engine/eq/EqSectionPass.h"
#include "engine/eq/SvfSection.h"

#include <algorithm>
#include <cmath>

namespace
{
// Frequencies snap relative to the target and gains in absolute decibels: a 1000 Hz glide ends
// within 5 Hz.
constexpr float frequencySnap = 0.005f; // glides end within 0.5 % of the target
constexpr float gainSnapDb = 0.01f;

float glide (float current, float target, float coef) noexcept
{
    return current + (target - current) * coef;
}

float glideFrequency (float current, float target, float coef) noexcept
{
    const float next = glide (current, target, coef);
    // Without the snap the one-pole glide only approaches the target, so current would never equal
    // target and coefficients would be recomputed every sub-block.
    return std::abs (next - target) < frequencySnap * target ? target : next;
}

float glideGain (float current, float target, float coef) noexcept
{
    const float next = glide (current, target, coef);
    return std::abs (next - target) < gainSnapDb ? target : next;
}
} // namespace

void StripEQ::Section::clearState() noexcept
{
    ic1eq = ic2eq = 0.0f;
}

void StripEQ::Section::enter() noexcept
{
    inCircuit = true;
    prime = true;
    coefDirty = true;
}

void StripEQ::Section::leave() noexcept
{
    inCircuit = false;
    prime = false;
    coefDirty = true;
    clearState();
}

void StripEQ::Section::setCoefficients (float gain, float damping) noexcept
{
    g = gain;
    k = damping;
    // These are trapezoidal SVF coefficients. For g = 1 and k = sqrt 2, a1 = 1 / 3.414 ≈ 0.293,
    // and a2 and a3 are also ≈ 0.293.
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    coefDirty = false;
}

void StripEQ::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The glide coefficient per sub-block gives a 15 ms time constant. At 48 kHz that is 720
    // samples, so each step covers 1 - exp(-32/720) ≈ 0.0435 of the remaining distance.
    const float timeConstantSamples = (float) (0.015 * sampleRate);
    smoothCoef = 1.0f - std::exp (-(float) subBlock / timeConstantSamples);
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
    // reset leaves the current values alone; needsInit makes the next setTargets jump them to the
    // targets instead of gliding from stale values.
    needsInit = true;
}

void StripEQ::setTargets (float hpfHz, float lpfHz, float bellHz, float bellDb) noexcept
{
    const auto target = eqresponse::clamped ({ hpfHz, bellHz, bellDb, lpfHz });
    hpfTarget = target.hpfHz;
    lpfTarget = target.lpfHz;
    bellFreqTarget = target.bellHz;
    bellGainTarget = target.bellDb;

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
        // A section leaves only once its current setting has reached a neutral target, so a glide
        // towards neutral is heard to its end.
        if (eqresponse::highPassNeutral (hpfCurrent) && eqresponse::highPassNeutral (hpfTarget) && hpfTarget == hpfCurrent)
            highPass.leave();
    }
    else if (! eqresponse::highPassNeutral (hpfTarget))
    {
        highPass.enter();
    }

    if (lowPass.inCircuit)
    {
        if (eqresponse::lowPassNeutral (lpfCurrent) && lpfTarget == lpfCurrent && eqresponse::lowPassNeutral (lpfTarget))
            lowPass.leave();
    }
    else if (! eqresponse::lowPassNeutral (lpfTarget))
    {
        lowPass.enter();
    }

    if (bell.inCircuit)
    {
        if (eqresponse::bellNeutral (bellGainCurrent) && bellGainTarget == bellGainCurrent
            && eqresponse::bellNeutral (bellGainTarget))
            bell.leave();
    }
    else if (! eqresponse::bellNeutral (bellGainTarget))
    {
        bell.enter();
    }

    // A bell that has just entered or left starts from its new centre instead of sweeping there.
    if ((bell.inCircuit && bell.prime) || (! bell.inCircuit && bell.coefDirty))
        bellFreqCurrent = bellFreqTarget;
}

bool StripEQ::updateCorner (Section& section, float& current, float target) noexcept
{
    // A corner glides only while it differs from its target. Once settled, it recomputes only when
    // coefDirty was set by enter, leave or reset.
    if (target != current)
        current = glideFrequency (current, target, smoothCoef);
    else if (! section.coefDirty)
        return false;

    section.setCoefficients (eqresponse::prewarp (current, sampleRate), eqresponse::butterworthDamping);
    return true;
}

bool StripEQ::updateBell() noexcept
{
    const bool freqMoves = bellFreqCurrent != bellFreqTarget;
    const bool gainMoves = bellGainCurrent != bellGainTarget;

    if (! freqMoves && ! gainMoves && ! bell.coefDirty)
        return false;

    if (freqMoves)
        bellFreqCurrent = glideFrequency (bellFreqCurrent, bellFreqTarget, smoothCoef);
    if (gainMoves)
        bellGainCurrent = glideGain (bellGainCurrent, bellGainTarget, smoothCoef);

    const float amplitude = eqresponse::bellAmplitude (bellGainCurrent);
    // The bell's damping is 1/A and its mix is m = A - 1/A. With A = 2, k = 0.5 and m = 1.5; with
    // A = 1, m is 0 and the input passes unchanged.
    bell.setCoefficients (eqresponse::prewarp (bellFreqCurrent, sampleRate), 1.0f / amplitude);
    bell.m = amplitude - 1.0f / amplitude;
    return true;
}

namespace
{
// A section's coefficients and state in locals for one sub-block, so they stay in registers.
struct RunningSection
{
    float a1, a2, a3, k, m, ic1eq, ic2eq;
    bool prime;

    template <typename Section>
    explicit RunningSection (const Section& s) noexcept
        : a1 (s.a1), a2 (s.a2), a3 (s.a3), k (s.k), m (s.m), ic1eq (s.ic1eq), ic2eq (s.ic2eq), prime (s.prime)
    {
    }

    template <typename Section>
    void storeInto (Section& s) const noexcept
    {
        s.ic1eq = ic1eq;
        s.ic2eq = ic2eq;
        // The priming is used up by this sub-block's first sample, so later sub-blocks run from
        // the carried state.
        s.prime = false;
    }

    // A primed section seeds its state from its first input sample.
    SvfOutputs tick (float in, bool first) noexcept
    {
        // Seeding ic2eq with the input makes the first tick's d zero, so band-pass is 0 and
        // low-pass equals the input. A high-pass therefore starts at 0, while a bell or low-pass
        // starts at the input.
        if (first && prime)
        {
            ic1eq = 0.0f;
            ic2eq = in;
        }

        return svfTick (in, a1, a2, a3, ic1eq, ic2eq);
    }

    float highPass (float in, bool first) noexcept
    {
        const auto out = tick (in, first);
        return in - k * out.bandPass - out.lowPass;
    }

    float bell (float in, bool first) noexcept { return in + m * tick (in, first).bandPass; }
    float lowPass (float in, bool first) noexcept { return tick (in, first).lowPass; }
};
} // namespace

template <bool withHighPass, bool withBell, bool withLowPass>
void StripEQ::runSections (float* x, int n) noexcept
{
    RunningSection hp (highPass), bl (bell), lp (lowPass);
    runSectionPass<withHighPass, withBell, withLowPass> (
        hp, bl, lp, n, [x] (int i) { return x[i]; }, [x] (int i, float y) { x[i] = y; });

    if constexpr (withHighPass)
        hp.storeInto (highPass);
    if constexpr (withBell)
        bl.storeInto (bell);
    if constexpr (withLowPass)
        lp.storeInto (lowPass);
}

// numSamples is 1..subBlock.
void StripEQ::filterSubBlock (float* samples, int numSamples) noexcept
{
    using Run = void (StripEQ::*) (float*, int) noexcept;
    static constexpr Run runs[] = {
        &StripEQ::runSections<false, false, false>, &StripEQ::runSections<true, false, false>,
        &StripEQ::runSections<false, true, false>,  &StripEQ::runSections<true, true, false>,
        &StripEQ::runSections<false, false, true>,  &StripEQ::runSections<true, false, true>,
        &StripEQ::runSections<false, true, true>,   &StripEQ::runSections<true, true, true>,
    };
    // The route bits pick the template with only the in-circuit sections compiled in. High-pass
    // and low-pass in give 1 | 4 = 5, which selects runSections<true, false, true>.
    const int route = (highPass.inCircuit ? 1 : 0) | (bell.inCircuit ? 2 : 0) | (lowPass.inCircuit ? 4 : 0);
    (this->*runs[route]) (samples, numSamples);
}

bool StripEQ::advanceGlides() noexcept
{
    bool changed = false;
    if (highPass.inCircuit)
        changed = updateCorner (highPass, hpfCurrent, hpfTarget);
    if (lowPass.inCircuit)
        changed = updateCorner (lowPass, lpfCurrent, lpfTarget) || changed;
    if (bell.inCircuit)
        changed = updateBell() || changed;
    return changed;
}

void StripEQ::process (float* samples, int numSamples) noexcept
{
    if (numSamples <= 0 || ! anyInCircuit())
        return;

    for (int start = 0; start < numSamples; start += subBlock)
    {
        // Glides step once per sub-block, so 100 samples take four steps over sub-blocks of 32,
        // 32, 32 and 4.
        advanceGlides();
        filterSubBlock (samples + start, std::min (subBlock, numSamples - start));
    }
}
