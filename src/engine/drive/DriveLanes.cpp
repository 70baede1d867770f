/*
 * Runs the drive stage for groups of voices on SIMD lanes, with the pre- and post-cabinet kernels
 * of the instruction set chosen at construction. Each preCabinet or postCabinet call goes through
 * run. run splits the voices into banks of `lanes` and, for each bank, transposes its settings
 * rows into lane order (only when a voice or its stamp changed) and does the same for its running
 * state. It then interleaves the signals, runs the kernel and deinterleaves the results. A voice's
 * state may stay in a bank between blocks through VoiceState::heldBy; takeBack, copies, reset and
 * releaseStates each end that hold. prepare must come first: it sizes the buffers and points each
 * bank's held rows into `states`.
 */
#include "engine/drive/DriveLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace drivelanes;

namespace
{
// Sizes the stack arrays of row pointers so they fit either instruction set's lanes.
constexpr int maxWidth = avx2::width;

// The first call returns 1, so a stamp from setSettings never equals the zero that Bank::stamps
// start with.
std::uint64_t nextSettingsStamp() noexcept
{
    static std::atomic<std::uint64_t> last { 0 };
    return last.fetch_add (1, std::memory_order_relaxed) + 1;
}
} // namespace

void DriveVoice::prepare (int maxBlockSize)
{
    // A negative size gives an empty low band, which makes run clamp the whole call to nothing.
    lowBand.assign ((size_t) std::max (maxBlockSize, 0), 0.0f);
    reset();
}

void DriveVoice::reset() noexcept
{
    // With heldBy cleared, statesOfBank no longer matches this voice and takes its zeroed rows,
    // and releaseStates sends the bank's stale lane to `discarded`.
    state.heldBy = nullptr; // what a bank of lanes holds of it is stale from now on
    std::fill (std::begin (state.rows), std::end (state.rows), 0.0f);
    comp = compTarget;
}

namespace
{
// Gathers one lane: row r of that lane sits at r * width + lane.
void copyLane (const HeldStates& held, int lane, float* rows) noexcept
{
    for (int r = 0; r < numStateRows; ++r)
        rows[r] = held.rows[r * held.width + lane];
}
} // namespace

VoiceState& VoiceState::operator= (const VoiceState& other) noexcept
{
    if (this == &other)
        return *this;
    // A held source's own rows are stale, so the current values are read from its bank lane.
    if (other.heldBy != nullptr)
        copyLane (*other.heldBy, other.heldLane, rows);
    else
        std::copy (std::begin (other.rows), std::end (other.rows), rows);
    heldBy = nullptr;
    return *this;
}

void VoiceState::takeBack() noexcept
{
    if (heldBy == nullptr)
        return;
    copyLane (*heldBy, heldLane, rows);
    heldBy = nullptr;
}

// A fresh stamp makes every bank holding this voice transpose its settings again on its next
// block.
void DriveVoice::setSettings (const DriveVoiceSettings& s) noexcept
{
    compTarget = s.compTarget;
    settingsStamp = nextSettingsStamp();
    const auto put = [this] (int row, float value) { rows[row] = value; };

    put (driveGain, s.driveGain);
    put (asym, s.asym);
    // The clamp keeps the reciprocal finite: asym 0 gives 1 / 0.001 = 1000.
    put (asymReciprocal, 1.0f / std::max (0.001f, s.asym));
    put (softWeight, 1.0f - s.hard);
    put (hardWeight, s.hard);
    put (tame, s.tame);
    // low > 0 adds the low band, low < 0 switches on the low cut, and low == 0 does neither.
    put (lowAdd, s.low > 0.0f ? s.lowBandGain : 0.0f);
    put (lowCutOn, s.low < 0.0f ? 1.0f : 0.0f);
    put (makeup, s.makeup);
    put (envAttack, s.envAttack);
    put (envRelease, s.envRelease);
    put (tameFastCoef, s.tameFastCoef);
    put (tameSlowCoef, s.tameSlowCoef);
    for (int k = 0; k < numHarmonicBands; ++k)
    {
        put (firstHarmonicMix + k, s.cascPos * s.bandWeights[k]);
        // Only b0, a1 and a2 are stored, because the kernels take b1 as 0 and b2 as -b0.
        put (firstBandCoefficient + 3 * k, s.bands[k].b0);
        put (firstBandCoefficient + 3 * k + 1, s.bands[k].a1);
        put (firstBandCoefficient + 3 * k + 2, s.bands[k].a2);
    }
    for (int f = 0; f < numFilters; ++f)
    {
        const auto& c = s.filters[f];
        const int row = firstCoefficient + 5 * f;
        put (row, c.b0);
        put (row + 1, c.b1);
        put (row + 2, c.b2);
        put (row + 3, c.a1);
        put (row + 4, c.a2);
    }
}

// Any instruction set other than AVX2 falls back to the SSE2 kernels and a width of 4.
DriveLanes::DriveLanes (simd::Isa isa)
    : lanes (isa == simd::Isa::avx2 ? avx2::width : sse2::width),
      preKernel (isa == simd::Isa::avx2 ? &avx2::preCabinet : &sse2::preCabinet),
      postKernel (isa == simd::Isa::avx2 ? &avx2::postCabinet : &sse2::postCabinet),
      interleave (isa == simd::Isa::avx2 ? &avx2::interleave : &sse2::interleave),
      deinterleave (isa == simd::Isa::avx2 ? &avx2::deinterleave : &sse2::deinterleave)
{
}

namespace
{
// The framework's polyphase IIR half-band design, split into its direct and delayed allpass
// paths exactly as its oversampler splits it (the delayed path's first element is the delay).
void designHalfBand (SharedCoefficients& shared, int stage, float transitionWidth, float stopbandDb)
{
    const auto design = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    std::vector<float> alpha;
    for (int i = 0; i < design.directPath.size(); ++i)
        alpha.push_back (design.directPath.getObjectPointer (i)->coefficients[0]);
    // Starts at 1 because the delayed path's first element is the delay, which has no coefficient
    // to keep.
    for (int i = 1; i < design.delayedPath.size(); ++i)
        alpha.push_back (design.delayedPath.getObjectPointer (i)->coefficients[0]);

    jassert ((int) alpha.size() == allpassSections[stage] && (int) design.directPath.size() == directSections (stage));
    // If the design's count differs, copy_n is still bounded by the stage's section count, so the
    // row is not overrun.
    std::copy_n (alpha.begin(), std::min ((int) alpha.size(), allpassSections[stage]), shared.allpass[stage]);
}
} // namespace

void DriveLanes::prepare (double sampleRate, int maxBlockSize, int maxVoices)
{
    // The drive stage's 4x oversampler at its highest quality: two stages, up and down.
    designHalfBand (shared, upFirst, 0.05f, -90.0f);
    designHalfBand (shared, downFirst, 0.06f, -75.0f);
    designHalfBand (shared, upSecond, 0.10f, -80.0f);
    designHalfBand (shared, downSecond, 0.12f, -65.0f);

    // The 200 Hz Linkwitz-Riley low-pass, as the framework designs it.
    shared.splitG = (float) std::tan (juce::MathConstants<double>::pi * 200.0f / sampleRate);
    shared.splitR2 = (float) std::sqrt (2.0);
    shared.splitH = (float) (1.0 / (1.0 + shared.splitR2 * shared.splitG + shared.splitG * shared.splitG));

    // Gives held voices their state back while the old banks and `states` are still intact, before
    // both are reassigned below.
    for (auto& bank : banks)
        releaseStates (bank);

    maxBlock = std::max (maxBlockSize, 0);
    const auto laneSamples = (size_t) (maxBlock * lanes);
    signal.assign (laneSamples, 0.0f);
    lowBand.assign (laneSamples, 0.0f);
    gain.assign (laneSamples, 0.0f);
    oversampled.assign (4 * laneSamples, 0.0f);
    // Rounds up, with at least one bank: 10 voices on 8 lanes give 2 banks.
    const int numBanks = std::max (1, (maxVoices + lanes - 1) / lanes);
    banks.assign ((size_t) numBanks, {});
    settings.assign ((size_t) (numSettingRows * lanes * numBanks), 0.0f);
    states.assign ((size_t) (numStateRows * lanes * numBanks), 0.0f);
    discarded.assign ((size_t) numStateRows, 0.0f);
    for (int b = 0; b < numBanks; ++b)
        banks[(size_t) b].held = { states.data() + (size_t) (b * numStateRows * lanes), lanes };
}

void DriveLanes::preCabinet (DriveVoice* const* voices, float* const* signals, int count, int numSamples) noexcept
{
    run (preKernel, true, voices, signals, count, numSamples);
}

void DriveLanes::postCabinet (DriveVoice* const* voices, float* const* signals, int count, int numSamples) noexcept
{
    run (postKernel, false, voices, signals, count, numSamples);
    // The kernel ramps the gain to compTarget across the block, so the next block starts from
    // there.
    for (int v = 0; v < count; ++v)
        voices[v]->comp = voices[v]->compTarget;
}

void DriveLanes::run (Kernel kernel, bool preCab, DriveVoice* const* voices, float* const* signals, int count, int numSamples) noexcept
{
    // Voices prepared for shorter blocks than the lanes would be overrun: process what fits.
    numSamples = std::min (numSamples, maxBlock);
    for (int v = 0; v < count; ++v)
        numSamples = std::min (numSamples, (int) voices[v]->lowBand.size());
    if (numSamples <= 0)
        return;

    LaneBlock block;
    block.numSamples = numSamples;
    block.signal = signal.data();
    block.lowBand = lowBand.data();
    block.gain = gain.data();
    block.oversampled = oversampled.data();
    block.shared = &shared;

    // Banks beyond the prepared voices share the last one, which then keeps nothing.
    for (int first = 0, index = 0; first < count; first += lanes, ++index)
    {
        const int used = std::min (lanes, count - first);
        const bool own = index < (int) banks.size();
        Bank& bank = own ? banks[(size_t) index] : banks.back();
        // A borrowed bank's settings are written untrusted, so its own voices cannot reuse them
        // next block.
        block.settings = settingsOfBank (bank, own, voices + first, used, numSamples);
        block.state = statesOfBank (bank, voices + first, used);
        // Post-cabinet reads the low band that pre-cabinet left, and only pre-cabinet writes it
        // back.
        pack (voices + first, signals + first, used, numSamples, ! preCab);
        block.lanesInUse = used;
        kernel (block);
        unpack (voices + first, signals + first, used, numSamples, preCab);
        // Releasing at once keeps the borrowed bank from holding voices that its owner's next
        // block would overwrite.
        if (! own)
            releaseStates (bank);
    }
}

// A bank's settings are transposed again only when its voices or their settings changed; the
// auto-gain's two rows move every block and are written in place. Lanes beyond `count` hold
// all-zero settings (their filters pass nothing).
float* DriveLanes::settingsOfBank (Bank& bank, bool trusted, DriveVoice* const* voices, int count, int numSamples) noexcept
{
    // The bank's index, taken from its address, picks its own slice of `settings`.
    float* rows = settings.data() + (size_t) ((&bank - banks.data()) * numSettingRows * lanes);

    // Stamps are compared only when the bank's rows are trusted and the same number of voices
    // came.
    bool same = trusted && bank.settingsCount == count;
    for (int v = 0; v < count && same; ++v)
        same = bank.stamps[v] == voices[v]->settingsStamp;
    if (! same)
    {
        const float* settingRows[maxWidth];
        for (int v = 0; v < count; ++v)
        {
            settingRows[v] = voices[v]->rows;
            bank.stamps[v] = voices[v]->settingsStamp;
        }
        // Lanes beyond `count` are left silent, so their settings rows are all zero.
        interleave (settingRows, count, rows, numSettingRows);
        bank.settingsCount = trusted ? count : -1;
    }

    for (int v = 0; v < count; ++v)
    {
        const DriveVoice& voice = *voices[v];
        rows[compStart * lanes + v] = voice.comp;
        // For example, comp 0.8 and target 1.0 over 64 samples give a step of 0.003125; the max
        // guards against dividing by zero.
        rows[compStep * lanes + v] = (voice.compTarget - voice.comp) / (float) std::max (1, numSamples);
    }
    return rows;
}

// The bank keeps its members' state while the same voices come in the same lanes and none of
// them woke; otherwise it puts back what it holds and takes the voices' own.
float* DriveLanes::statesOfBank (Bank& bank, DriveVoice* const* voices, int count) noexcept
{
    bool same = bank.count == count;
    for (int v = 0; v < count && same; ++v)
        same = bank.members[v] == voices[v] && voices[v]->state.heldBy == &bank.held && voices[v]->state.heldLane == v;
    if (same)
        return bank.held.rows;

    // Puts back the old members first, so a voice that moved lanes within this bank has current
    // rows before they are read again.
    releaseStates (bank);
    const float* stateRows[maxWidth];
    for (int v = 0; v < count; ++v)
    {
        DriveVoice& voice = *voices[v];
        // Collects the state from any other bank that still holds this voice.
        voice.state.takeBack();
        stateRows[v] = voice.state.rows;
        voice.state.heldBy = &bank.held;
        voice.state.heldLane = v;
        bank.members[v] = &voice;
    }
    // Lanes beyond `count` start from zero state.
    interleave (stateRows, count, bank.held.rows, numStateRows);
    bank.count = count;
    return bank.held.rows;
}

// Each member still held here gets its state back; a lane whose voice woke or went elsewhere
// is put back nowhere.
void DriveLanes::releaseStates (Bank& bank) noexcept
{
    float* stateRows[maxWidth];
    for (int v = 0; v < bank.count; ++v)
    {
        VoiceState& member = bank.members[v]->state;
        // A member that was reset, copied away or taken by another bank no longer points here.
        const bool held = member.heldBy == &bank.held && member.heldLane == v;
        // Such a voice's own rows are newer than this lane, so the lane is written to `discarded`
        // rather than over them.
        stateRows[v] = held ? member.rows : discarded.data();
        if (held)
            member.heldBy = nullptr;
    }
    deinterleave (bank.held.rows, stateRows, bank.count, numStateRows);
    bank.count = 0;
}

// Lanes beyond `count` run on silence; nothing of theirs is kept.
void DriveLanes::pack (DriveVoice* const* voices, float* const* signals, int count, int numSamples, bool withLowBand) noexcept
{
    interleave (signals, count, signal.data(), numSamples);
    // Only post-cabinet needs the low band as input to its kernel.
    if (withLowBand)
    {
        const float* bands[maxWidth];
        for (int v = 0; v < count; ++v)
            bands[v] = voices[v]->lowBand.data();
        interleave (bands, count, lowBand.data(), numSamples);
    }
}

void DriveLanes::unpack (DriveVoice* const* voices, float* const* signals, int count, int numSamples, bool keepLowBand) noexcept
{
    deinterleave (signal.data(), signals, count, numSamples);
    if (keepLowBand)
    {
        float* bands[maxWidth];
        for (int v = 0; v < count; ++v)
            bands[v] = voices[v]->lowBand.data();
        deinterleave (lowBand.data(), bands, count, numSamples);
    }
}
