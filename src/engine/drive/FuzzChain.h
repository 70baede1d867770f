#pragma once

#include "engine/Character.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Drive stage of one drive slot or user strip: an envelope-normalised waveshaper. The input is
// divided by its own envelope, tone-shaped, driven through a 4x-oversampled asymmetric
// soft/hard clipper, enriched by a band-filtered harmonic stage, multiplied back by the
// envelope and optionally tamed on transients. After the cabinet it shapes the tone again,
// brings the low band back and applies makeup and auto-gain.
//
// Filters are redesigned by writing new coefficients into their existing coefficient objects,
// so a redesign on the audio thread allocates nothing.
class FuzzChain
{
public:
    static constexpr int NUM_BANDS = 8;
    static constexpr float CENTRES[NUM_BANDS] = { 100.0f, 250.0f, 470.0f, 780.0f, 1300.0f, 2300.0f, 3800.0f, 6000.0f };

    // The tone filters around the shaper, before and after the cabinet.
    enum class Tone { tightShelf, biteShelf, cascShelf, hiShelf, presenceShelf, bodyPeak, lowMidPeak75, lowMidPeak205, lowCut };
    static constexpr int numTones = 9;
    using Coefficients = std::array<float, 5>; // b0, b1, b2, a1, a2 with a0 = 1

    // What the stage runs with: the applied character and the rate's follower coefficients.
    struct Settings
    {
        float driveGain = 64.0f, asym = 0.2f, hard = 0.7f, cascPos = 1.0f, tame = 0.0f;
        float low = 0.0f, lowBandGain = 0.0f, makeup = 1.0f, compTarget = 1.0f;
        float envAttack = 0.0f, envRelease = 0.0f, tameFastCoef = 0.0f, tameSlowCoef = 0.0f;
        float bandWeights[NUM_BANDS] = {};
    };

    FuzzChain();

    // Sizes buffers, builds the oversampler and designs every filter from the applied character.
    void prepare (double newSampleRate, int maxBlockSize);
    // Pre-cabinet processing of numSamples (<= the prepared block size) in place.
    void processPreCab (float* samples, int numSamples) noexcept;
    // Post-cabinet processing of the block the pre-cabinet stage ran last, in place; the auto-gain
    // ramps to its target over the block.
    void processPostCab (float* samples, int numSamples) noexcept;
    // Wake reset: clears every filter, follower and the oversampler; settings stay.
    void reset() noexcept;

    // Takes the effective character values (character::PARAM_SPECS order), the voicing's
    // row (its columns after the character values) and the auto-gain target. Only filters whose
    // value changed are redesigned; before the first prepare the values wait for it.
    void applyCharacter (const float* values, const float* voicingRow, float autoGainTarget) noexcept;

    // Read for every voice in every block: kept inline.
    const Settings& settings() const noexcept { return current; }
    Coefficients coefficients (Tone tone) const noexcept { return coefficientsOf (toneFilter (tone)); }
    Coefficients bandCoefficients (int band) const noexcept
    {
        return coefficientsOf (harmonicBands[(size_t) std::clamp (band, 0, NUM_BANDS - 1)]);
    }
    // Changes whenever the settings or a filter's coefficients do, so a copy of them is refreshed
    // only then.
    std::uint64_t revision() const noexcept { return settingsRevision; }
    // The auto-gain reached at the end of the last post-cabinet block.
    float autoGain() const noexcept { return comp; }
    // The oversampler's latency in samples at the base rate (0 before the first prepare).
    float oversamplingLatency() const noexcept;

    // The shaper law: a blend of an asymmetric soft clipper and a hard clamp.
    static float shape (float u, float asymmetry, float hardness) noexcept;

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    double sampleRate = 0.0; // 0 until the first prepare
    Settings current;
    // Character values last applied, in character::PARAM_SPECS order.
    float applied[character::NUM_PARAMS] = { 1.0f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float hiShelfAmount = 0.0f, lowMidAmount = 0.0f, makeupDb = 0.0f;
    bool voicingLoaded = false;
    std::uint64_t settingsRevision = 0;

    float comp = 1.0f;
    float env = 0.0f;
    float tameFast = 0.0f, tameSlow = 0.0f;
    std::vector<float> gainBuf, lowBandBuf;
    std::vector<float> harmonicBuf, bandBuf, bandSumBuf; // harmonic-stage scratch, one block each
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<Filter, NUM_BANDS> harmonicBands;
    Filter tightShelf, biteShelf, cascShelf, hiShelf, presenceShelf, bodyPeak, lowMidPeak75, lowMidPeak205, lowCut;
    juce::dsp::LinkwitzRileyFilter<float> lowSplit;

    const Filter& toneFilter (Tone tone) const noexcept
    {
        static constexpr Filter FuzzChain::*filters[numTones] = {
            &FuzzChain::tightShelf, &FuzzChain::biteShelf,    &FuzzChain::cascShelf,     &FuzzChain::hiShelf, &FuzzChain::presenceShelf,
            &FuzzChain::bodyPeak,   &FuzzChain::lowMidPeak75, &FuzzChain::lowMidPeak205, &FuzzChain::lowCut,
        };
        return this->*filters[(int) tone];
    }
    static Coefficients coefficientsOf (const Filter& filter) noexcept
    {
        const float* c = filter.coefficients->getRawCoefficients();
        return { c[0], c[1], c[2], c[3], c[4] };
    }
    template <typename Fn>
    void forEachFilter (Fn&& fn);

    float designFrequency (float frequencyHz) const noexcept;
    void designTightShelf (float tightness) noexcept;
    void designBiteShelf (float bite) noexcept;
    void designCascShelf (float casc) noexcept;
    void designPresenceShelf (float presence) noexcept;
    void designBodyPeak (float body) noexcept;
    void designLowCut (float lowValue) noexcept;
    void designHiShelf (float amount) noexcept;
    void designLowMidPeaks (float amount) noexcept;
    bool loadVoicingColumns (const float* voicingRow) noexcept;
    void redesignChangedFilters (const float* values) noexcept;

    void normaliseAndPreTone (float* samples, int numSamples) noexcept;
    void driveOversampled (float* samples, int numSamples) noexcept;
    void addHarmonicsAndRestoreLevel (float* samples, int numSamples) noexcept;
    void tameTransients (float* samples, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE (FuzzChain)
};
