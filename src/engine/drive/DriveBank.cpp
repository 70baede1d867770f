/*
 * Keeps each voice's lane settings in step with its FuzzChain and runs voices through the SIMD
 * lanes in batches. follow rebuilds a voice's settings only when its chain object or that chain's
 * revision changes. add copies a source into the voice's own buffer and queues it, drivePending
 * runs the queue and marks those voices ready, and takePreCabinet returns a ready result or drives
 * an unqueued voice alone. Post-cabinet buffers are queued by pointer and finished in place by
 * drivePostCabinet.
 */
#include "engine/drive/DriveBank.h"

#include <algorithm>
#include <utility>

namespace
{
DriveBiquad biquadOf (const FuzzChain::Coefficients& c) noexcept
{
    return { c[0], c[1], c[2], c[3], c[4] };
}

// The harmonic bands are designed as band-pass filters: b1 is 0 and b2 is -b0.
DriveBandPass bandPassOf (const FuzzChain::Coefficients& c) noexcept
{
    // The kernel's BandPass rebuilds b1 = 0 and b2 = -b0 from these, so c[1] and c[2] go unread.
    return { c[0], c[3], c[4] };
}
} // namespace

DriveVoiceSettings driveSettingsOf (const FuzzChain& f) noexcept
{
    using S = DriveVoiceSettings;
    using F = FuzzChain::Settings;
    // Member-pointer pairs copy each scalar by name; a field added to both structs is carried over
    // only once it has an entry here.
    static constexpr std::pair<float S::*, float F::*> values[] {
        { &S::driveGain, &F::driveGain },     { &S::asym, &F::asym },             { &S::hard, &F::hard },
        { &S::cascPos, &F::cascPos },         { &S::tame, &F::tame },             { &S::low, &F::low },
        { &S::lowBandGain, &F::lowBandGain }, { &S::makeup, &F::makeup },         { &S::compTarget, &F::compTarget },
        { &S::envAttack, &F::envAttack },     { &S::envRelease, &F::envRelease }, { &S::tameFastCoef, &F::tameFastCoef },
        { &S::tameSlowCoef, &F::tameSlowCoef },
    };
    const F& settings = f.settings();
    S s;
    for (const auto& [to, from] : values)
        s.*to = settings.*from;
    std::copy (std::begin (settings.bandWeights), std::end (settings.bandWeights), s.bandWeights);

    using namespace drivelanes;
    using Tone = FuzzChain::Tone;
    // Each lane filter slot gets the chain's filter of the matching tone; a slot missing here is
    // not filled from the chain.
    const std::pair<int, Tone> filters[] {
        { tightShelf, Tone::tightShelf },     { biteShelf, Tone::biteShelf },         { cascShelf, Tone::cascShelf },
        { hiShelf, Tone::hiShelf },           { presenceShelf, Tone::presenceShelf }, { bodyPeak, Tone::bodyPeak },
        { lowMidPeak75, Tone::lowMidPeak75 }, { lowMidPeak205, Tone::lowMidPeak205 }, { lowCut, Tone::lowCut },
    };
    for (const auto& [index, tone] : filters)
        s.filters[index] = biquadOf (f.coefficients (tone));
    for (int k = 0; k < numHarmonicBands; ++k)
        s.bands[k] = bandPassOf (f.bandCoefficients (k));
    return s;
}

void DriveBank::prepare (double sampleRate, int maxBlockSize, int numVoices)
{
    lanes.prepare (sampleRate, maxBlockSize, numVoices);
    voices.assign ((size_t) numVoices, DriveVoice());
    // Every source starts with a null chain, so each voice's first follow always loads settings.
    sources.assign ((size_t) numVoices, {});
    for (auto& voice : voices)
        voice.prepare (maxBlockSize);
    driven.assign ((size_t) numVoices, std::vector<float> ((size_t) std::max (maxBlockSize, 0)));
    ready.assign ((size_t) numVoices, false);
    pendingVoices.clear();
    // One slot per voice keeps the later push_backs from allocating while each voice is queued at
    // most once per batch.
    pendingVoices.reserve ((size_t) numVoices);
    pendingSignals.clear();
    pendingSignals.reserve ((size_t) numVoices);
    pendingIndices.clear();
    pendingIndices.reserve ((size_t) numVoices);
    postVoices.clear();
    postVoices.reserve ((size_t) numVoices);
    postSignals.clear();
    postSignals.reserve ((size_t) numVoices);
}

void DriveBank::follow (int voice, const FuzzChain& chain) noexcept
{
    auto& source = sources[(size_t) voice];
    // Both must match to skip the rebuild: a stored revision of 7 against a current 7 on the same
    // chain keeps the settings.
    if (source.chain == &chain && source.revision == chain.revision())
        return;
    voices[(size_t) voice].setSettings (driveSettingsOf (chain));
    source = { &chain, chain.revision() };
}

void DriveBank::reset (int voice, const FuzzChain& chain) noexcept
{
    follow (voice, chain);
    voices[(size_t) voice].reset();
}

void DriveBank::add (int voice, const FuzzChain& chain, const float* source, int numSamples) noexcept
{
    auto& v = voices[(size_t) voice];
    follow (voice, chain);
    float* signal = driven[(size_t) voice].data();
    // numSamples must not exceed the prepared block size, the length of this buffer.
    std::copy (source, source + numSamples, signal);
    pendingVoices.push_back (&v);
    pendingSignals.push_back (signal);
    pendingIndices.push_back (voice);
}

void DriveBank::drivePending (int numSamples) noexcept
{
    std::fill (ready.begin(), ready.end(), false); // what an earlier batch left untaken is stale
    lanes.preCabinet (pendingVoices.data(), pendingSignals.data(), (int) pendingVoices.size(), numSamples);
    for (int voice : pendingIndices)
        ready[(size_t) voice] = true;
    pendingVoices.clear();
    pendingSignals.clear();
    pendingIndices.clear();
}

void DriveBank::takePreCabinet (int voice, const FuzzChain& chain, float* samples, int numSamples) noexcept
{
    // An unqueued voice becomes a batch of its own, with samples as its source.
    if (! ready[(size_t) voice])
    {
        add (voice, chain, samples, numSamples);
        drivePending (numSamples);
    }
    const float* signal = driven[(size_t) voice].data();
    std::copy (signal, signal + numSamples, samples);
    // Cleared once taken, so a second take in the same block drives the voice again.
    ready[(size_t) voice] = false;
}

void DriveBank::addPostCabinet (int voice, float* samples) noexcept
{
    postVoices.push_back (&voices[(size_t) voice]);
    postSignals.push_back (samples);
}

void DriveBank::drivePostCabinet (int numSamples) noexcept
{
    // The queued pointers must stay valid until this call writes into them.
    lanes.postCabinet (postVoices.data(), postSignals.data(), (int) postVoices.size(), numSamples);
    postVoices.clear();
    postSignals.clear();
}
