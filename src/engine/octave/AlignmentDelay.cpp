/*
 * Keeps a power-of-two ring of past input and replaces each block with the signal read `current`
 * samples back. When the target delay changes, it fades linearly from the `previous` read position
 * to the new one over fadeLength samples. prepare must run first: with an empty ring, process
 * leaves the samples alone.
 */
#include "engine/octave/AlignmentDelay.h"

#include <algorithm>

void AlignmentDelay::prepare (int maxDelay, int fadeSamples)
{
    maximum = std::max (0, maxDelay);
    std::int64_t size = 1;
    // The ring is the smallest power of two above maximum, so written - maximum never lands on the
    // slot just written; maximum 100 gives 128 slots and mask 127.
    while (size <= maximum)
        size *= 2;
    history.assign ((std::size_t) size, 0.0f);
    mask = size - 1;
    written = 0;
    fadeLength = std::max (1, fadeSamples);
    setDelay (0);
}

void AlignmentDelay::setDelay (int samples) noexcept
{
    current = previous = std::clamp (samples, 0, maximum);
    fadeLeft = 0;
}

void AlignmentDelay::process (float* samples, int n, int targetDelay) noexcept
{
    if (history.empty())
        return;

    const int target = std::clamp (targetDelay, 0, maximum);
    if (target != current && fadeLeft == 0)
    {
        previous = current;
        current = target;
        fadeLeft = fadeLength;
    }

    if (current == 0 && fadeLeft == 0)
    {
        // Undelayed: the samples stay as they are; only the history moves on.
        remember (samples, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        history[(std::size_t) (written & mask)] = samples[i];
        float out = at (written - current);

        if (fadeLeft > 0)
        {
            // The new delay's weight climbs to exactly 1 on the fade's last sample: with
            // fadeLength 4 it takes 0.25, 0.5, 0.75, 1.
            const float toNew = 1.0f - (float) --fadeLeft / (float) fadeLength;
            const float old = at (written - previous);
            out = old + (out - old) * toNew;
        }

        samples[i] = out;
        ++written;
    }
}

void AlignmentDelay::remember (const float* samples, int n) noexcept
{
    const auto size = (int) history.size();
    const int kept = std::min (n, size);
    const float* newest = samples + (n - kept);
    const auto start = (int) ((written + n - kept) & mask);
    const int beforeWrap = std::min (kept, size - start);

    std::copy (newest, newest + beforeWrap, history.begin() + start);
    std::copy (newest + beforeWrap, newest + kept, history.begin());
    written += n;
}
