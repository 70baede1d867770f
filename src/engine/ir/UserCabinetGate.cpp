#include "engine/ir/UserCabinetGate.h"

#include <algorithm>

void UserCabinetGate::prepare (double sampleRate) noexcept
{
    fadeStep = (float) (1.0 / (fadeSeconds * sampleRate));
    settleSamples = (int) (settleSeconds * sampleRate);
}

void UserCabinetGate::reset (int profile, bool installed) noexcept
{
    ready = installed ? profile : -1;
    pending = -1;
    heard = 0;
    fade = installed ? 1.0f : 0.0f;
}

void UserCabinetGate::wake (int profile) noexcept
{
    if (profile != ready)
        fade = 0.0f;
}

int UserCabinetGate::profileToPlay (int wanted) const noexcept
{
    return wanted != ready && fade > 0.0f ? ready : wanted;
}

void UserCabinetGate::process (float* samples, int n, int wanted, const Cabinet& cabinet) noexcept
{
    if (wanted != ready && fade > 0.0f)
    {
        rampTo (samples, n, 0.0f);   // the old profile fades out first
        return;
    }

    if (wanted != ready)
    {
        if (pending != wanted)
        {
            pending = wanted;
            heard = 0;
        }

        // A response just handed over is built and swapped in by the convolution within moments,
        // and starts from an empty history: it must hear a whole response length.
        heard = cabinet.delivered ? heard + n : 0;
        const bool settled = ! cabinet.needed || (cabinet.delivered && cabinet.length > 0 && heard >= settleSamples + cabinet.length);

        if (! settled)
        {
            std::fill (samples, samples + n, 0.0f);
            return;
        }

        ready = wanted;
        pending = -1;

        if (cabinet.needed) // the block that ends the wait stays silent; the fade starts next
        {
            std::fill (samples, samples + n, 0.0f);
            return;
        }
    }

    if (fade < 1.0f)
        rampTo (samples, n, 1.0f);
}

// Linear gain from the current fade toward target at fadeStep per sample.
void UserCabinetGate::rampTo (float* samples, int n, float target) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        fade = target > fade ? std::min (target, fade + fadeStep) : std::max (target, fade - fadeStep);
        samples[i] *= fade;
    }
}
