/*
 * Runs the fuzz stage around a cabinet. The pre-cabinet pass stores a 200 Hz low band of the raw
 * input, then divides the signal by its envelope and shelves it. It drives the signal through a 4x
 * oversampled shaper, adds band-filtered harmonics, multiplies the envelope back and optionally
 * tames transients. The post-cabinet pass must run on the same block, because it re-adds that
 * stored low band before tone filtering, makeup and an auto-gain ramp. applyCharacter tracks the
 * last-applied values so only changed filters are redesigned, and it bumps settingsRevision
 * whenever settings or coefficients change.
 */
#include "engine/drive/FuzzChain.h"

#include "engine/EngineMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<float>;
using Biquad = std::array<float, 6>;

// In the six-value {b0, b1, b2, a0, a1, a2} layout, this passes the signal through unchanged.
constexpr Biquad identity { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
constexpr float shelfQ = 0.7f;
// Floors the envelope divisor, so quiet input is boosted at most 1 / 0.03 ≈ 33x, about 30 dB.
constexpr float normaliserFloor = 0.03f;

using engine::dbToGain;
using engine::onePoleCoefficient;

// Runs a filter over a block in place (the framework's block loop keeps the coefficients and
// state in registers; per-sample calls would reload them every time).
void filterBlock (juce::dsp::IIR::Filter<float>& filter, float* x, int n) noexcept
{
    juce::dsp::AudioBlock<float> block (&x, 1, (size_t) n);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// Writes the coefficients into the filter's existing coefficient object: every filter is kept
// second order, so neither the coefficient storage nor the filter state is reallocated.
void assign (juce::dsp::IIR::Filter<float>& filter, const Biquad& coefficients) noexcept
{
    *filter.coefficients = coefficients;
}

bool differs (float a, float b) noexcept
{
    return ! (a == b); // NaN counts as different
}
} // namespace

// Visits the eight harmonic band-passes and the nine tone filters; lowSplit and the oversampler
// are handled separately.
template <typename Fn>
void FuzzChain::forEachFilter (Fn&& fn)
{
    for (auto& band : harmonicBands)
        fn (band);
    for (auto* f : { &tightShelf, &biteShelf, &cascShelf, &hiShelf, &presenceShelf, &bodyPeak, &lowMidPeak75, &lowMidPeak205, &lowCut })
        fn (*f);
}

float FuzzChain::oversamplingLatency() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

// Every filter starts as identity, so the coefficient getters return defined values before the
// first prepare.
FuzzChain::FuzzChain()
{
    forEachFilter ([] (Filter& f) {
        assign (f, identity);
        f.reset();
    });
}

float FuzzChain::shape (float u, float asymmetry, float hardness) noexcept
{
    const float soft = u >= 0.0f ? std::tanh (u) : asymmetry * std::tanh (u / std::max (0.001f, asymmetry));
    return (1.0f - hardness) * soft + hardness * std::clamp (u, -1.0f, 1.0f);
}

// Centres at or above Nyquist would give unstable designs at low rates, so every design is
// limited to 0.45 of the sample rate; nothing changes at 44.1 kHz and above.
float FuzzChain::designFrequency (float frequencyHz) const noexcept
{
    return std::min (frequencyHz, (float) (0.45 * sampleRate));
}

void FuzzChain::designTightShelf (float tightness) noexcept
{
    // Tightness 1 bypasses the shelf. Otherwise the 240 Hz low-shelf gain is floored at 0.0316,
    // about -30 dB.
    assign (tightShelf, tightness == 1.0f ? identity
                                          : Design::makeLowShelf (sampleRate, designFrequency (240.0f), shelfQ,
                                                                  std::max (0.0316f, tightness)));
}

void FuzzChain::designBiteShelf (float bite) noexcept
{
    // Only a positive bite boosts 1600 Hz, by 3 dB per unit.
    assign (biteShelf, bite <= 0.0f ? identity
                                    : Design::makeHighShelf (sampleRate, designFrequency (1600.0f), shelfQ,
                                                             dbToGain (3.0f * bite)));
}

void FuzzChain::designCascShelf (float casc) noexcept
{
    // Only a negative casc acts, cutting 1200 Hz by 4 dB per unit, e.g. -4 dB at -1.
    assign (cascShelf, casc >= 0.0f ? identity
                                    : Design::makeHighShelf (sampleRate, designFrequency (1200.0f), shelfQ,
                                                             dbToGain (4.0f * casc)));
}

void FuzzChain::designPresenceShelf (float presence) noexcept
{
    assign (presenceShelf, presence <= 0.0f ? identity
                                            : Design::makeHighShelf (sampleRate, designFrequency (3500.0f), shelfQ,
                                                                     dbToGain (presence)));
}

void FuzzChain::designBodyPeak (float body) noexcept
{
    assign (bodyPeak, Design::makePeakFilter (sampleRate, designFrequency (140.0f), 1.2f, dbToGain (4.0f * body)));
}

void FuzzChain::designLowCut (float lowValue) noexcept
{
    // A negative value raises the high-pass corner, e.g. -1 gives 55 Hz. processPostCab runs
    // lowCut only when low is negative.
    const float corner = lowValue < 0.0f ? 20.0f - 35.0f * lowValue : 20.0f;
    assign (lowCut, Design::makeHighPass (sampleRate, designFrequency (corner)));
}

void FuzzChain::designHiShelf (float amount) noexcept
{
    assign (hiShelf, Design::makeHighShelf (sampleRate, designFrequency (7000.0f), shelfQ, dbToGain (-13.0f * amount)));
}

void FuzzChain::designLowMidPeaks (float amount) noexcept
{
    assign (lowMidPeak75, Design::makePeakFilter (sampleRate, designFrequency (75.0f), 0.5f, dbToGain (4.0f * amount)));
    assign (lowMidPeak205, Design::makePeakFilter (sampleRate, designFrequency (205.0f), 1.3f, dbToGain (3.5f * amount)));
}

void FuzzChain::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    env = 0.0f;
    current.envAttack = onePoleCoefficient (0.005f, sampleRate);
    current.envRelease = onePoleCoefficient (0.25f, sampleRate);

    // A negative block size leaves the scratch buffers empty, while the oversampler and low split
    // are still sized for at least one sample.
    const auto blockSize = (size_t) std::max (maxBlockSize, 0);
    gainBuf.assign (blockSize, 0.0f);
    lowBandBuf.assign (blockSize, 0.0f);
    harmonicBuf.assign (blockSize, 0.0f);
    bandBuf.assign (blockSize, 0.0f);
    bandSumBuf.assign (blockSize, 0.0f);

    // One channel and two 2x stages give 4x oversampling, using half-band polyphase IIR filters.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        1, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) std::max (maxBlockSize, 1));

    // Above roughly 13.3 kHz sample rate the 6000 Hz centre is pulled down to 0.45 of the rate.
    for (int k = 0; k < NUM_BANDS; ++k)
        assign (harmonicBands[(size_t) k], Design::makeBandPass (sampleRate, designFrequency (CENTRES[k]), 1.4f));

    lowSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    lowSplit.setCutoffFrequency (200.0f);
    lowSplit.prepare ({ sampleRate, (juce::uint32) std::max (maxBlockSize, 1), 1 });
    lowSplit.reset();

    // Designs from the last-applied values, because applyCharacter skips redesigns while
    // sampleRate is still 0.
    designTightShelf (applied[1]);
    designBiteShelf (applied[2]);
    designCascShelf (applied[5]);
    designPresenceShelf (applied[6]);
    designBodyPeak (applied[9]);
    designLowCut (applied[7]);
    designHiShelf (hiShelfAmount);
    designLowMidPeaks (lowMidAmount);
    // Clears filter state after the redesigns so that no history from an earlier rate remains.
    forEachFilter ([] (Filter& f) { f.reset(); });

    tameFast = tameSlow = 0.0f;
    current.tameFastCoef = onePoleCoefficient (0.002f, sampleRate);
    current.tameSlowCoef = onePoleCoefficient (0.055f, sampleRate);

    // Starts the auto-gain at its target so the first post-cabinet block does not ramp, and bumps
    // the revision because coefficients changed.
    comp = current.compTarget;
    ++settingsRevision;
}

void FuzzChain::reset() noexcept
{
    forEachFilter ([] (Filter& f) { f.reset(); });
    lowSplit.reset();
    if (oversampler != nullptr)
        oversampler->reset();
    env = tameFast = tameSlow = 0.0f;
    comp = current.compTarget;
}

void FuzzChain::processPreCab (float* samples, int numSamples) noexcept
{
    jassert (numSamples <= (int) gainBuf.size());
    // Before prepare there is no oversampler, so the block passes through untouched.
    if (numSamples <= 0 || oversampler == nullptr)
        return;

    // Takes the low band from the raw input, before normalising; processPostCab indexes it by the
    // same sample positions.
    for (int i = 0; i < numSamples; ++i)
        lowBandBuf[(size_t) i] = lowSplit.processSample (0, samples[i]);

    normaliseAndPreTone (samples, numSamples);
    driveOversampled (samples, numSamples);
    addHarmonicsAndRestoreLevel (samples, numSamples);

    if (current.tame > 0.0f)
        tameTransients (samples, numSamples);
}

void FuzzChain::normaliseAndPreTone (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        // A one-pole follower that uses the attack coefficient while the level rises and the
        // release coefficient while it falls.
        env += (a - env) * (a > env ? current.envAttack : current.envRelease);
        const float g = std::max (normaliserFloor, env);
        gainBuf[(size_t) i] = g;
        // Dividing by the envelope holds the shaper's input level roughly constant whatever the
        // input level; addHarmonicsAndRestoreLevel multiplies gainBuf back.
        x[i] /= g;
    }
    filterBlock (tightShelf, x, n);
    filterBlock (biteShelf, x, n);
}

void FuzzChain::driveOversampled (float* x, int n) noexcept
{
    juce::dsp::AudioBlock<float> block (&x, 1, (size_t) n);
    // The upsampled block holds 4n samples in the oversampler's own buffer, and processSamplesDown
    // writes n samples back into x.
    auto up = oversampler->processSamplesUp (block);
    auto* s = up.getChannelPointer (0);
    for (size_t i = 0; i < up.getNumSamples(); ++i)
        s[i] = shape (current.driveGain * s[i], current.asym, current.hard);
    oversampler->processSamplesDown (block);
}

void FuzzChain::addHarmonicsAndRestoreLevel (float* x, int n) noexcept
{
    float* d = harmonicBuf.data();
    float* band = bandBuf.data();
    float* t = bandSumBuf.data();

    for (int i = 0; i < n; ++i)
        d[i] = shape (3.0f * x[i], current.asym, current.hard) - x[i];
    std::fill (t, t + n, 0.0f);

    // Every band runs on every sample, also at weight 0, so its state stays current.
    for (int k = 0; k < NUM_BANDS; ++k)
    {
        // The weights come from the voicing row, scaled by cascPos, which applyCharacter floors at
        // 0.
        const float mix = current.cascPos * current.bandWeights[k];
        std::copy (d, d + n, band);
        filterBlock (harmonicBands[(size_t) k], band, n);
        for (int i = 0; i < n; ++i)
            t[i] += band[i] * mix;
    }

    for (int i = 0; i < n; ++i)
        x[i] += t[i];
    // The casc shelf acts on the signal with its harmonics already added.
    filterBlock (cascShelf, x, n);
    // Multiplying by the stored envelope returns the block to its input level.
    for (int i = 0; i < n; ++i)
        x[i] *= gainBuf[(size_t) i];
}

void FuzzChain::tameTransients (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (x[i]);
        tameFast += (a - tameFast) * current.tameFastCoef;
        tameSlow += (a - tameSlow) * current.tameSlowCoef;
        // Cuts by tame times the share of the fast envelope above the slow one. For example, fast
        // 0.8, slow 0.4 and tame 0.5 give 1 - 0.5 * 0.4 / 0.8 = 0.75. The 1e-9 keeps silence from
        // dividing by zero.
        const float g = 1.0f - std::max (tameFast - tameSlow, 0.0f) * current.tame / (tameFast + 1.0e-9f);
        x[i] *= std::clamp (g, 0.0f, 1.0f);
    }
}

void FuzzChain::processPostCab (float* x, int n) noexcept
{
    jassert (n <= (int) lowBandBuf.size());
    if (n <= 0 || oversampler == nullptr)
        return;

    const auto& s = current;
    // When both the current and target gain are unity, the per-sample multiply is skipped.
    const bool ramp = ! (comp == 1.0f && s.compTarget == 1.0f);
    // The ramp ends on the target at sample n. For example, comp 1, target 0.5 and n 4 give 0.875,
    // 0.75, 0.625 and 0.5.
    const float step = (s.compTarget - comp) / (float) n;
    for (int i = 0; i < n; ++i)
    {
        float y = hiShelf.processSample (x[i]);
        // The low band is re-added only for a positive low value, scaled by 0.125 * low.
        if (s.low > 0.0f)
            y += lowBandBuf[(size_t) i] * s.lowBandGain;
        y = lowMidPeak205.processSample (lowMidPeak75.processSample (bodyPeak.processSample (presenceShelf.processSample (y))));
        if (s.low < 0.0f)
            y = lowCut.processSample (y);
        y *= s.makeup;
        if (ramp)
            y *= comp + step * (float) (i + 1);
        x[i] = y;
    }
    comp = s.compTarget;
}

void FuzzChain::applyCharacter (const float* e, const float* voicingRow, float autoGainTarget) noexcept
{
    using namespace character;
    const bool voicingChanged = loadVoicingColumns (voicingRow); // always loads the columns
    // This is computed before applied and compTarget are overwritten below.
    const bool changed = voicingChanged || ! std::equal (e, e + NUM_PARAMS, applied)
                         || differs (autoGainTarget, current.compTarget);

    current.driveGain = 64.0f * e[AMOUNT];
    current.asym = e[ASYM];
    current.hard = e[HARD];
    current.cascPos = std::max (e[CASC], 0.0f);
    current.tame = e[TAME];
    current.low = e[LOW];
    current.lowBandGain = 0.125f * e[LOW];

    // Before prepare, prepare itself designs every filter from applied.
    if (sampleRate > 0.0)
        redesignChangedFilters (e);

    // The copy must follow the redesign, because redesignChangedFilters compares e with applied.
    std::copy (e, e + NUM_PARAMS, applied);
    current.compTarget = autoGainTarget;
    if (changed)
        ++settingsRevision;
}

// Copies voicing columns 10..20 when they changed; redesigns what depends on them.
bool FuzzChain::loadVoicingColumns (const float* s) noexcept
{
    using namespace character;
    // On the first call everything counts as changed.
    const bool hiChanged = ! voicingLoaded || differs (s[COL_HI_SHELF], hiShelfAmount);
    const bool lowMidChanged = ! voicingLoaded || differs (s[COL_LOW_MID], lowMidAmount);
    const bool bandsChanged = ! voicingLoaded || ! std::equal (s + COL_BANDS, s + VOICING_COLUMNS, current.bandWeights);

    // A makeup-only change still returns true, bumping the revision, but redesigns no filter.
    if (! hiChanged && ! lowMidChanged && ! bandsChanged && ! differs (s[COL_MAKEUP], makeupDb))
        return false;

    hiShelfAmount = s[COL_HI_SHELF];
    lowMidAmount = s[COL_LOW_MID];
    makeupDb = s[COL_MAKEUP];
    std::copy (s + COL_BANDS, s + VOICING_COLUMNS, current.bandWeights);
    voicingLoaded = true;
    current.makeup = dbToGain (makeupDb);

    if (sampleRate > 0.0)
    {
        if (hiChanged)
            designHiShelf (hiShelfAmount);
        if (lowMidChanged)
            designLowMidPeaks (lowMidAmount);
    }
    return true;
}

void FuzzChain::redesignChangedFilters (const float* e) noexcept
{
    using namespace character;
    // Pairs each character index with the member that designs its filter, so only filters whose
    // value changed are rebuilt.
    struct Redesign
    {
        int param;
        void (FuzzChain::*design) (float) noexcept;
    };
    static constexpr Redesign redesigns[] = {
        { TIGHTNESS, &FuzzChain::designTightShelf }, { BITE, &FuzzChain::designBiteShelf },
        { CASC, &FuzzChain::designCascShelf },       { PRESENCE, &FuzzChain::designPresenceShelf },
        { BODY, &FuzzChain::designBodyPeak },        { LOW, &FuzzChain::designLowCut },
    };
    for (const auto& r : redesigns)
        if (differs (e[r.param], applied[r.param]))
            (this->*r.design) (e[r.param]);
}
