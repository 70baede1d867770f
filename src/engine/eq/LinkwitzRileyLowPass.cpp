/*
 * Runs a fourth-order low-pass as two second-order state-variable stages in series that share one
 * coefficient set. prepare must run first, and process carries the four integrator states across
 * blocks in the members.
 */
#include "engine/eq/LinkwitzRileyLowPass.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

void LinkwitzRileyLowPass::prepare (float cutoffHz, double sampleRate) noexcept
{
    g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    r2 = (float) std::sqrt (2.0);
    h = (float) (1.0 / (1.0 + r2 * g + g * g));
    reset();
}

void LinkwitzRileyLowPass::process (float* x, int n) noexcept
{
    // damping folds the feedback terms into one factor, r2 + g; for g = 1 it is about 2.414.
    const float gain = g, damping = r2 + g, norm = h;
    float a = s1, b = s2, c = s3, d = s4;

    for (int i = 0; i < n; ++i)
    {
        const float yH = (x[i] - damping * a - b) * norm;
        const float yB = gain * yH + a;
        a = gain * yH + yB;
        const float yL = gain * yB + b;
        b = gain * yB + yL;

        const float yH2 = (yL - damping * c - d) * norm;
        const float yB2 = gain * yH2 + c;
        c = gain * yH2 + yB2;
        const float yL2 = gain * yB2 + d;
        d = gain * yB2 + yL2;
        x[i] = yL2;
    }

    // After the block, states decayed to near zero are flushed, so silence does not linger as tiny
    // values.
    for (auto* state : { &a, &b, &c, &d })
        juce::dsp::util::snapToZero (*state);

    s1 = a;
    s2 = b;
    s3 = c;
    s4 = d;
}
