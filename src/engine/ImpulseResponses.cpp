/*
 * Chooses cabinet impulse responses and hands them over. Lookup functions map strips, mic slots,
 * amp families and user profiles to embedded WAV files, giving null and size 0 when out of range;
 * dtBlendIr averages one mic's DT captures. The Engine loaders wrap each choice in an IrLoad, send
 * it through requestIrLoad to a convolution slot, and record it in atomics (currentAmpFamily,
 * blendLoaded, userIrCab, userIrType). The refresh calls compare these records with the parameters
 * and reload only what differs, all under irLoadLock.
 */
#include "engine/ImpulseResponses.h"

#include "BinaryData.h"
#include "engine/Engine.h"
#include "engine/EngineMath.h"


namespace
{
struct EmbeddedIr
{
    const char* data;
    int size;
};

#define TUNDREL_IR(name) EmbeddedIr { BinaryData::name##_wav, BinaryData::name##_wavSize }

// Fixed strips 1..9 (index strip - 1).
const EmbeddedIr fixedStripIrs[] {
    TUNDREL_IR (ir_lowcln1), TUNDREL_IR (ir_lowcln2), TUNDREL_IR (ir_lofx57_clean), TUNDREL_IR (ir_lofx421_clean),
    TUNDREL_IR (ir_lofxtwt_clean), TUNDREL_IR (ir_roomnear), TUNDREL_IR (ir_roomfar), TUNDREL_IR (ir_hioct),
    TUNDREL_IR (ir_hih)
};

// The MID cabinets behind the drive, by mic slot.
const EmbeddedIr midDriveIrs[] { TUNDREL_IR (ir_lofx57_fuzz), TUNDREL_IR (ir_lofx421_fuzz), TUNDREL_IR (ir_lofxtwt_fuzz) };

// DT captures at index 3 * (family - 1) + mic slot.
const EmbeddedIr dtIrs[] {
    TUNDREL_IR (ir_dt_fat_t50g50_57),  TUNDREL_IR (ir_dt_fat_t50g50_at),  TUNDREL_IR (ir_dt_fat_t50g50_ox),
    TUNDREL_IR (ir_dt_fat_t0g50_57),   TUNDREL_IR (ir_dt_fat_t0g50_at),   TUNDREL_IR (ir_dt_fat_t0g50_ox),
    TUNDREL_IR (ir_dt_fat_t100g50_57), TUNDREL_IR (ir_dt_fat_t100g50_at), TUNDREL_IR (ir_dt_fat_t100g50_ox),
    TUNDREL_IR (ir_dt_ter_t50g50_57),  TUNDREL_IR (ir_dt_ter_t50g50_at),  TUNDREL_IR (ir_dt_ter_t50g50_ox),
    TUNDREL_IR (ir_dt_ter_t0g50_57),   TUNDREL_IR (ir_dt_ter_t0g50_at),   TUNDREL_IR (ir_dt_ter_t0g50_ox),
    TUNDREL_IR (ir_dt_ter_t50g25_57),  TUNDREL_IR (ir_dt_ter_t50g25_at),  TUNDREL_IR (ir_dt_ter_t50g25_ox)
};

#undef TUNDREL_IR

// An index outside the table gives null and size 0, which IrLoad::embedded turns into an empty
// load.
template <size_t n>
const char* pick (const EmbeddedIr (&table)[n], int index, int& size)
{
    if (! juce::isPositiveAndBelow (index, (int) n))
    {
        size = 0;
        return nullptr;
    }
    size = table[index].size;
    return table[index].data;
}

constexpr int numMidStrips = 3;
constexpr int firstMidStrip = 3;
constexpr int dist2Voicing = 2;
constexpr juce::int64 longestResponse = 1 << 20;
} // namespace

// Strip 1..9 reads index 0..8. Strip 0 or 10 gives null, which userCabIrData uses for unmapped
// profiles.
const char* irForChannel (int strip, int& size) { return pick (fixedStripIrs, strip - 1, size); }

const char* dtIrData (int family, int micSlot, int& size)
{
    // A mic slot outside 0..2 becomes index -1. Family 0 gives a negative index and family 7 an
    // index of 18 or more, so all of these give null. Family 2, mic 1 reads index 4.
    return pick (dtIrs, juce::isPositiveAndBelow (micSlot, numMidStrips) ? 3 * (family - 1) + micSlot : -1, size);
}

// Profiles 4..6 with the drive variant take MID drive cabinet 0..2. Otherwise profiles 2..10 take
// a fixed strip's response, e.g. profile 7 → index 5 → strip 8. Profiles below 2 or above 10 give
// null.
const char* userCabIrData (int profile, bool driveVariant, int& size)
{
    const bool midProfile = profile >= 4 && profile <= 6;
    if (midProfile && driveVariant)
        return pick (midDriveIrs, profile - 4, size);

    // The strip whose voice each profile 2..10 takes.
    constexpr int profileStrip[] { 1, 2, 3, 4, 5, 8, 9, 6, 7 };
    const int index = profile - 2;
    return irForChannel (juce::isPositiveAndBelow (index, (int) std::size (profileStrip)) ? profileStrip[index] : 0, size);
}

// Sums the readable captures of one mic over families 1 up to numAmpFamilies - 1 and divides by
// their count, so three captures each weigh 1/3. The first capture fixes the length: longer ones
// are cut to it, and shorter ones fill only their own length. sampleRate ends as the last
// capture's rate, or 48000 if none is read, in which case the buffer is empty.
juce::AudioBuffer<float> dtBlendIr (int micSlot, double& sampleRate)
{
    sampleRate = 48000.0;
    juce::AudioBuffer<float> result (1, 0);
    int count = 0;
    juce::WavAudioFormat wav;

    for (int family = 1; family < strips::numAmpFamilies; ++family)
    {
        int size = 0;
        const char* data = dtIrData (family, micSlot, size);
        if (data == nullptr)
            continue;

        // The stream reads the embedded bytes in place. Passing true lets the reader own it, or
        // deletes it if the header cannot be read.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > longestResponse)
            continue;

        const auto frames = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> response (1, frames);
        if (! reader->read (&response, 0, frames, 0, true, false))
            continue;
        sampleRate = reader->sampleRate;

        if (count == 0)
            result = std::move (response);
        else
            result.addFrom (0, 0, response, 0, 0, juce::jmin (result.getNumSamples(), frames));
        ++count;
    }

    if (count > 1)
        result.applyGain (1.0f / (float) count);
    return result;
}

// ---- hand-over of loads ----

IrLoad IrLoad::embedded (const char* bytes, int numBytes)
{
    IrLoad load;
    // A null pointer or a non-positive size leaves data unset and size 0.
    if (bytes != nullptr && numBytes > 0)
    {
        load.data = bytes;
        load.size = (size_t) numBytes;
    }
    return load;
}

IrLoad IrLoad::decoded (juce::AudioBuffer<float>&& samples, double sampleRate)
{
    IrLoad load;
    load.buffer = std::move (samples);
    load.bufferRate = sampleRate;
    return load;
}

// Returns the frames the response fills once resampled to processingRate, at least 1. For example,
// 4800 frames recorded at 48 kHz last 9600 at 96 kHz and 4410 at 44.1 kHz. Embedded bytes have
// their header parsed on every call; an unreadable header, or any rate or length that is not
// positive, gives 0.
int IrLoad::playedLength (double processingRate) const
{
    double rate = bufferRate;
    double frames = buffer.getNumSamples();

    if (data != nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
        if (reader == nullptr || reader->sampleRate <= 0.0)
            return 0;
        rate = reader->sampleRate;
        frames = (double) reader->lengthInSamples;
    }

    if (frames <= 0.0 || rate <= 0.0 || processingRate <= 0.0)
        return 0;
    return juce::roundToInt (juce::jmax (1.0, frames * processingRate / rate));
}

// ---- the engine's loaders ----

const float Engine::ampFamilyMakeupDb[7][3] {
    { 0.0f, 0.0f, 0.0f },
    { 7.48f, -8.37f, -2.99f },
    { -2.49f, -13.7f, -14.21f },
    { 11.46f, -4.51f, 0.62f },
    { 8.75f, -7.85f, -1.57f },
    { 4.66f, -9.51f, -9.77f },
    { 12.44f, -4.64f, 1.74f },
};

IrConvolution& Engine::convolutionAt (int irSlot) noexcept
{
    // Slots from irSlotUser up are user slots and those from irSlotFuzz up to it are drive slots;
    // the rest are fixed slots. This relies on irSlotFuzz being below irSlotUser.
    if (irSlot >= irSlotUser)
        return userConv[(size_t) (irSlot - irSlotUser)];
    if (irSlot >= irSlotFuzz)
        return fuzzConv[(size_t) (irSlot - irSlotFuzz)];
    return conv[(size_t) irSlot];
}

// Every load goes through here. A null response loads nothing.
void Engine::requestIrLoad (int irSlot, IrLoad&& load)
{
    if (load.isEmpty())
        return;

    irLoadCounts[(size_t) irSlot].fetch_add (1);
    // prepareImpulseResponses and installUserCabinetNow set this for their own scope. Otherwise
    // the load is posted to the convolution, to be taken later.
    if (irLoadsDirect)
        convolutionAt (irSlot).setNow (std::move (load));
    else
        convolutionAt (irSlot).post (std::move (load));
}

int Engine::ampFamilyChoice() const
{
    const int family = engine::choice (params.ampFamilyParam);
    return juce::isPositiveAndBelow (family, numAmpFamilies) ? family : 0;
}

int Engine::midVoicing (int micSlot) const
{
    return engine::choice (params.driveSlotParams[micSlot].voicing);
}

// Only MID profiles 4..6 with drive 1 or more get a drive cabinet: drive 1..2 gives type 1 (the
// MID drive response) and drive 3 or above gives type 2 (the DT blend). Everything else gives 0.
int Engine::userIrTypeFor (int profile, int drive)
{
    if (profile < 4 || profile > 6 || drive < 1)
        return 0;
    return drive <= 2 ? 1 : 2;
}

void Engine::loadAmpFamily (int family)
{
    // juce's CriticalSection is re-entrant, so refreshAmpFamily and prepareImpulseResponses can
    // call this while they hold the same lock.
    const juce::ScopedLock sl (irLoadLock);
    const int f = juce::isPositiveAndBelow (family, numAmpFamilies) ? family : 0;

    for (int k = 0; k < numMidStrips; ++k)
    {
        int size = 0;
        if (f != 0)
        {
            // Under a DT family both paths use the family's capture for this mic.
            const char* capture = dtIrData (f, k, size);
            requestIrLoad (firstMidStrip + k, IrLoad::embedded (capture, size));
            requestIrLoad (irSlotFuzz + k, IrLoad::embedded (capture, size));
            blendLoaded[k].exchange (false);
        }
        else
        {
            const char* clean = irForChannel (firstMidStrip + k, size);
            requestIrLoad (firstMidStrip + k, IrLoad::embedded (clean, size));

            // Under family 0, a mic whose voicing is dist2Voicing gets the blend of its DT
            // captures behind the drive; any other voicing gets the MID drive cabinet.
            if (midVoicing (k) == dist2Voicing)
            {
                double rate = 48000.0;
                auto blend = dtBlendIr (k, rate);
                if (blend.getNumSamples() > 0) // an empty average loads nothing, so the record stays
                {
                    requestIrLoad (irSlotFuzz + k, IrLoad::decoded (std::move (blend), rate));
                    blendLoaded[k].exchange (true);
                }
            }
            else
            {
                const char* drive = pick (midDriveIrs, k, size);
                requestIrLoad (irSlotFuzz + k, IrLoad::embedded (drive, size));
                blendLoaded[k].exchange (false);
            }
        }
        // Reads row f, column k of ampFamilyMakeupDb. Family 1, mic 0 gives 7.48 dB, about 2.37
        // times; row 0 is 0 dB, which is unity.
        ampFamilyMakeup[k].exchange (engine::dbToGain (ampFamilyMakeupDb[f][k]));
    }
    currentAmpFamily.exchange (f);
}

void Engine::refreshAmpFamily()
{
    const juce::ScopedLock sl (irLoadLock);
    const int f = ampFamilyChoice();

    if (f != 0)
    {
        // A DT family reloads only when the family itself changes; voicing plays no part under it.
        if (f != currentAmpFamily.load())
            loadAmpFamily (f);
        return;
    }

    // Under family 0 a reload is due after leaving a DT family, or when any mic's voicing
    // disagrees with its blend record, e.g. mic 1 set to voicing 2 while blendLoaded[1] is false.
    bool stale = currentAmpFamily.load() != 0;
    for (int k = 0; k < numMidStrips; ++k)
        stale = stale || (midVoicing (k) == dist2Voicing) != blendLoaded[k].load();
    if (stale)
        loadAmpFamily (0);
}

void Engine::loadUserIr (int slot, int profile, int type)
{
    const juce::ScopedLock sl (irLoadLock);
    IrLoad load;

    // Type 2 averages the captures of mic slot profile - 4, so profiles 4..6 map to mics 0..2.
    if (type == 2)
    {
        double rate = 48000.0;
        auto blend = dtBlendIr (profile - 4, rate);
        if (blend.getNumSamples() == 0)
            return; // nothing loaded: keep the record, so the next refresh tries again
        load = IrLoad::decoded (std::move (blend), rate);
    }
    else
    {
        int size = 0;
        const char* response = userCabIrData (profile, type == 1, size);
        load = IrLoad::embedded (response, size);
    }
    // The length must be read before the load is moved away. Only the even slot 2 * slot of the
    // strip's pair is loaded here.
    userIrLength[slot].exchange (load.playedLength (sampleRate));
    requestIrLoad (irSlotUser + 2 * slot, std::move (load));
    userIrType[slot].exchange (type);
    userIrCab[slot].exchange (profile);
}

void Engine::userIrWanted (int slot, int& profile, int& type) const
{
    profile = userProfile (slot);
    type = userIrTypeFor (profile, engine::choice (params.usrDriveParam[slot]));
}

void Engine::refreshUserIRs()
{
    const juce::ScopedLock sl (irLoadLock);
    for (int k = 0; k < numUserStrips; ++k)
    {
        // Inactive strips are skipped and keep their records, so turning one on compares against
        // what it last held.
        if (! engine::isOn (params.usrActiveParam[k]))
            continue;
        int profile = 0, type = 0;
        userIrWanted (k, profile, type);
        if (profile != userIrCab[k].load() || type != userIrType[k].load())
            loadUserIr (k, profile, type);
    }
}

// Offline the audio thread may wait, and a render must sound like playback even when the
// message thread does not run during it. So the wanted response is loaded and built here while
// nothing processes; one the message thread has already posted is taken by the next block.
void Engine::installUserCabinetNow (int slot)
{
    const juce::ScopedLock sl (irLoadLock);
    int profile = 0, type = 0;
    userIrWanted (slot, profile, type);

    if (profile != userIrCab[slot].load() || type != userIrType[slot].load())
    {
        const juce::ScopedValueSetter<bool> direct (irLoadsDirect, true);
        loadUserIr (slot, profile, type);
    }
}

void Engine::prepareImpulseResponses (const juce::dsp::ProcessSpec& spec)
{
    const juce::ScopedLock sl (irLoadLock);
    const juce::ScopedValueSetter<bool> direct (irLoadsDirect, true);

    // Covers fixed strips 1 up to numFixedStrips - 1, leaving out the MID strips 3..5.
    for (int strip = 1; strip < numFixedStrips; ++strip)
    {
        if (strip >= firstMidStrip && strip < firstMidStrip + numMidStrips)
            continue; // the amp family decides
        int size = 0;
        const char* response = irForChannel (strip, size);
        requestIrLoad (strip, IrLoad::embedded (response, size));
    }
    loadAmpFamily (ampFamilyChoice());

    for (int strip = 1; strip < numFixedStrips; ++strip)
        conv[(size_t) strip].prepare (spec);
    for (auto& c : fuzzConv)
        c.prepare (spec);

    for (int k = 0; k < numUserStrips; ++k)
    {
        // -1 clears the record. A strip left inactive keeps it, so after activation refreshUserIRs
        // compares against -1.
        userIrCab[k].exchange (-1);
        if (engine::isOn (params.usrActiveParam[k]))
        {
            int profile = 0, type = 0;
            userIrWanted (k, profile, type);
            loadUserIr (k, profile, type);
        }
        // Both slots of each user pair are prepared, whether or not a response was loaded into
        // them.
        userConv[(size_t) (2 * k)].prepare (spec);
        userConv[(size_t) (2 * k + 1)].prepare (spec);
    }
}
