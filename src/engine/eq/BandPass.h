#pragma once

#include "engine/eq/SvfSection.h"

// Two high-pass sections then two low-pass sections: a band with 24 dB/octave edges, used by the
// band listen and the sidechain band mode. It remembers the edges it was designed for, so a
// block that asks for the same band designs nothing.
struct BandPass
{
    SvfSection sections[4];
    float lowCut = -1.0f, highCut = -1.0f;
    bool designed = false;

    // Zeroes the states and sets the remembered edges (a pair no real band has forces the next design).
    void clear (float storedLow, float storedHigh) noexcept
    {
        for (auto& section : sections)
            section.clear();

        lowCut = storedLow;
        highCut = storedHigh;
    }

    void design (float low, float high, double sampleRate) noexcept
    {
        if (low == lowCut && high == highCut)
            return;

        sections[0].design (low, sampleRate);
        sections[1].design (low, sampleRate);
        sections[2].design (high, sampleRate);
        sections[3].design (high, sampleRate);
        lowCut = low;
        highCut = high;
    }

    float process (float x) noexcept
    {
        x = sections[0].processHighPass (x);
        x = sections[1].processHighPass (x);
        x = sections[2].processLowPass (x);
        return sections[3].processLowPass (x);
    }
};
