#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

// Drive stage of one drive slot or user strip: an envelope-normalised waveshaper. The input is
// divided by its own envelope, tone-shaped, driven through a 4x-oversampled asymmetric
// soft/hard clipper, enriched by a band-filtered harmonic stage, multiplied back by the
// envelope and optionally tamed on transients. The post-cabinet filters and gains live here
// too; the strip chain runs them after the cabinet.
//
// Filters are redesigned by writing new coefficients into their existing coefficient objects,
// so a redesign on the audio thread allocates nothing.
class FuzzChain
{
public:
    static constexpr int NUM_BANDS = 8;
    static constexpr float CENTRES[NUM_BANDS] = { 100.0f, 250.0f, 470.0f, 780.0f, 1300.0f, 2300.0f, 3800.0f, 6000.0f };

    using Filter = juce::dsp::IIR::Filter<float>;

    FuzzChain();

    double sampleRate = 0.0; // 0 until the first prepare
    // Character values last applied, in character::PARAM_SPECS order.
    float applied[10] = { 1.0f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float hiShelfAmount = 0.0f, lowMidAmount = 0.0f, makeupDb = 0.0f;
    float bandWeights[NUM_BANDS] = {};
    bool specLoaded = false;
    float driveGain = 64.0f;
    float asym = 0.2f, hard = 0.7f;
    float cascPos = 1.0f;
    float tame = 0.0f;
    float low = 0.0f;
    float lowBandGain = 0.0f;
    float makeup = 1.0f;
    float comp = 1.0f, compTarget = 1.0f;
    float env = 0.0f;
    float envAttack = 0.0f, envRelease = 0.0f;
    float tameFast = 0.0f, tameSlow = 0.0f;
    float tameFastCoef = 0.0f, tameSlowCoef = 0.0f;
    std::vector<float> gainBuf, lowBandBuf;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<Filter, NUM_BANDS> harmonicBands;
    Filter tightShelf, biteShelf, cascShelf, hiShelf, presenceShelf, bodyPeak, lowMidPeak75, lowMidPeak205, lowCut;
    juce::dsp::LinkwitzRileyFilter<float> lowSplit;

    // Sizes buffers, builds the oversampler and designs every filter from the stored values.
    void prepare (double newSampleRate, int maxBlockSize);
    // Pre-cabinet processing of numSamples (<= the prepared block size) in place.
    void processPreCab (float* samples, int numSamples) noexcept;
    // Wake reset: clears every filter, follower and the oversampler; settings stay.
    void reset() noexcept;

    // Single-filter designs from a character value or spec column (only valid once prepared).
    void designTightShelf (float tightness) noexcept;
    void designBiteShelf (float bite) noexcept;
    void designCascShelf (float casc) noexcept;
    void designPresenceShelf (float presence) noexcept;
    void designBodyPeak (float body) noexcept;
    void designLowCut (float lowValue) noexcept;
    void designHiShelf (float amount) noexcept;
    void designLowMidPeaks (float amount) noexcept;

    // The shaper law: a blend of an asymmetric soft clipper and a hard clamp.
    static float shape (float u, float asymmetry, float hardness) noexcept;

private:
    std::vector<float> harmonicBuf, bandBuf, bandSumBuf; // harmonic-stage scratch, one block each

    float designFrequency (float frequencyHz) const noexcept;
    void normaliseAndPreTone (float* samples, int numSamples) noexcept;
    void driveOversampled (float* samples, int numSamples) noexcept;
    void addHarmonicsAndRestoreLevel (float* samples, int numSamples) noexcept;
    void tameTransients (float* samples, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE (FuzzChain)
};
