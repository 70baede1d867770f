#pragma once

// Sidechain ducking: each strip can be turned down while its source is loud, either as a whole
// or only inside a band. The ducker keeps every strip's detector and band filters; the engine
// picks the sources and hands it plain buffers, first a detect for every ducked strip, then an
// apply, so that no strip hears another's ducked output.

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/StripLayout.h"
#include "engine/dynamics/DuckSettings.h"
#include "engine/eq/BandPass.h"

#include <vector>

class Ducker
{
public:
    static constexpr int numStrips = strips::numStrips;

    // Sidechain sources: a strip index 0..13, or one of these.
    static constexpr int scSourceOff = -2, scSourceRaw = -1, scSourceExt = -3;
    // A choice of strip `strip`'s source list and the source it names, both ways; pure.
    static int scSourceForChoice (int strip, int choice);
    static int scChoiceForSource (int strip, int source);

    // Sizes the buffers for blocks up to maxBlock and disengages every strip.
    void prepare (double sampleRate, int maxBlock);

    // The external sidechain in mono, a block of up to the prepared size: the caller fills and
    // aligns it, then names it as a strip's source.
    float* externalSidechain() noexcept { return extSidechain.getWritePointer (0); }
    const float* externalSidechain() const noexcept { return extSidechain.getReadPointer (0); }

    // The strip has no source this block: its next detect starts from a zero envelope and clear filters.
    void disengage (int strip) noexcept;
    // Runs the strip's detector over n samples of its source, each weighted by `weight` (0: the
    // source is silent and is not read), and keeps the gains for apply.
    void detect (int strip, const float* source, float weight, const DuckSettings&, int n) noexcept;
    // Turns the strip's n samples down by the gains of its last detect.
    void apply (int strip, float* samples, const DuckSettings&, int n) noexcept;

    float envelope (int strip) const noexcept { return duckEnv[strip]; }
    bool isEngaged (int strip) const noexcept { return duckEngaged[strip]; }

private:
    double sampleRate = 48000.0;
    float duckEnv[numStrips] {};
    bool duckEngaged[numStrips] {};
    BandPass duckBandFilters[numStrips];
    juce::AudioBuffer<float> duckGain, extSidechain;
    std::vector<float> slopeGain; // the curve's slope for a block, before the flat ends are chosen
};
