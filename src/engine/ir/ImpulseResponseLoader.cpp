#include "engine/ir/ImpulseResponseLoader.h"

#include "engine/EngineMath.h"

namespace
{
constexpr int firstMidStrip = strips::driveSlotStrip[0];
constexpr int dist2Voicing = 2;
constexpr int firstMidProfile = 4;

// The response variant a user strip's profile takes under its drive choice: 0 clean, 1 the
// driven cabinet, 2 the average of the DT captures (DIST 2). Only the MID profiles have variants.
int userIrTypeFor (int profile, int drive)
{
    if (profile < firstMidProfile || profile >= firstMidProfile + ImpulseResponseLoader::numMidStrips || drive < 1)
        return 0;
    return drive <= 2 ? 1 : 2;
}
} // namespace

const float ImpulseResponseLoader::ampFamilyMakeupDb[strips::numAmpFamilies][numMidStrips] {
    { 0.0f, 0.0f, 0.0f },
    { 7.48f, -8.37f, -2.99f },
    { -2.49f, -13.7f, -14.21f },
    { 11.46f, -4.51f, 0.62f },
    { 8.75f, -7.85f, -1.57f },
    { 4.66f, -9.51f, -9.77f },
    { 12.44f, -4.64f, 1.74f },
};

IrConvolution& ImpulseResponseLoader::Convolutions::at (int irSlot) const noexcept
{
    if (irSlot >= irSlotUser)
        return userConv[(size_t) (irSlot - irSlotUser)];
    if (irSlot >= irSlotFuzz)
        return fuzzConv[(size_t) (irSlot - irSlotFuzz)];
    return conv[(size_t) irSlot];
}

double ImpulseResponseLoader::Convolutions::longestSecondsOf (int irSlot) noexcept
{
    const bool room = irSlot >= irSlotUser || (irSlot < numFixedStrips && strips::channels[(size_t) irSlot].isRoom);
    return room ? longestRoomSeconds : longestCabinetSeconds;
}

// Evenly spaced among the convolutions of one kind that can play at once: the fixed strips'
// cabinets (a MID strip plays its clean or its driven one), and the rooms followed by the user
// strips (a user strip plays the first of its two).
double ImpulseResponseLoader::Convolutions::staggerOf (int irSlot) noexcept
{
    const bool user = irSlot >= irSlotUser;
    const int strip = irSlot >= irSlotFuzz && ! user ? firstMidStrip + irSlot - irSlotFuzz : irSlot;
    const bool room = user || strips::channels[(size_t) strip].isRoom;

    int place = 0, count = 0;
    for (int s = 1; s < numFixedStrips; ++s)
    {
        if (strips::channels[(size_t) s].isRoom != room)
            continue;
        place += user || s < strip ? 1 : 0;
        ++count;
    }
    if (room)
    {
        place += user ? (irSlot - irSlotUser) / 2 : 0;
        count += numUserStrips;
    }
    return (double) place / count;
}

ImpulseResponseLoader::ImpulseResponseLoader (const EngineParameters& parametersToRead, Convolutions convolutionsToFeed)
    : params (parametersToRead), feeds (convolutionsToFeed)
{
}

bool ImpulseResponseLoader::userCabinetDelivered (int slot, int profile) const noexcept
{
    return loaded.userIrCab[slot].load() == profile && ! feeds.userConv[(size_t) (2 * slot)].isWaiting();
}

bool ImpulseResponseLoader::playsLoadedLength (int slot) const noexcept
{
    return feeds.userConv[(size_t) (2 * slot)].getCurrentIRSize() == loaded.userIrLength[slot].load();
}

// Every load goes through here. A null response loads nothing.
void ImpulseResponseLoader::requestIrLoad (int irSlot, IrLoad&& load)
{
    if (load.isEmpty())
        return;

    loaded.irLoadCounts[(size_t) irSlot].fetch_add (1);
    if (irLoadsDirect)
        feeds.at (irSlot).setNow (std::move (load));
    else
        feeds.at (irSlot).post (std::move (load));
}

int ImpulseResponseLoader::ampFamilyChoice() const
{
    const int family = engine::choice (params.ampFamilyParam);
    return juce::isPositiveAndBelow (family, strips::numAmpFamilies) ? family : 0;
}

int ImpulseResponseLoader::midVoicing (int micSlot) const
{
    return engine::choice (params.driveSlotParams[micSlot].voicing);
}

void ImpulseResponseLoader::loadAmpFamily (int family)
{
    const juce::ScopedLock sl (irLoadLock);
    const int f = juce::isPositiveAndBelow (family, strips::numAmpFamilies) ? family : 0;

    for (int k = 0; k < numMidStrips; ++k)
    {
        int size = 0;
        if (f != 0)
        {
            // Under a DT family both paths use the family's capture for this mic.
            const char* capture = dtIrData (f, k, size);
            requestIrLoad (firstMidStrip + k, IrLoad::embedded (capture, size));
            requestIrLoad (Convolutions::irSlotFuzz + k, IrLoad::embedded (capture, size));
            loaded.blendLoaded[k].exchange (false);
        }
        else
        {
            const char* clean = irForChannel (firstMidStrip + k, size);
            requestIrLoad (firstMidStrip + k, IrLoad::embedded (clean, size));

            if (midVoicing (k) == dist2Voicing)
            {
                double rate = 48000.0;
                auto blend = dtBlendIr (k, rate);
                if (blend.getNumSamples() > 0) // an empty average loads nothing, so the record stays
                {
                    requestIrLoad (Convolutions::irSlotFuzz + k, IrLoad::decoded (std::move (blend), rate));
                    loaded.blendLoaded[k].exchange (true);
                }
            }
            else
            {
                const char* drive = midDriveIrData (k, size);
                requestIrLoad (Convolutions::irSlotFuzz + k, IrLoad::embedded (drive, size));
                loaded.blendLoaded[k].exchange (false);
            }
        }
        loaded.ampFamilyMakeup[k].exchange (engine::dbToGain (ampFamilyMakeupDb[f][k]));
    }
    loaded.currentAmpFamily.exchange (f);
}

void ImpulseResponseLoader::refresh()
{
    const juce::ScopedLock sl (irLoadLock);
    refreshAmpFamily();
    refreshUserIRs();
}

void ImpulseResponseLoader::refreshAmpFamily()
{
    const int f = ampFamilyChoice();

    if (f != 0)
    {
        if (f != loaded.currentAmpFamily.load())
            loadAmpFamily (f);
        return;
    }

    bool stale = loaded.currentAmpFamily.load() != 0;
    for (int k = 0; k < numMidStrips; ++k)
        stale = stale || (midVoicing (k) == dist2Voicing) != loaded.blendLoaded[k].load();
    if (stale)
        loadAmpFamily (0);
}

void ImpulseResponseLoader::loadUserIr (int slot, int profile, int type)
{
    const juce::ScopedLock sl (irLoadLock);
    IrLoad load;

    if (type == 2)
    {
        double rate = 48000.0;
        auto blend = dtBlendIr (profile - firstMidProfile, rate);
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
    loaded.userIrLength[slot].exchange (load.playedLength (sampleRate));
    requestIrLoad (Convolutions::irSlotUser + 2 * slot, std::move (load));
    loaded.userIrType[slot].exchange (type);
    loaded.userIrCab[slot].exchange (profile);
}

void ImpulseResponseLoader::userIrWanted (int slot, int& profile, int& type) const
{
    profile = params.userProfile (slot);
    type = userIrTypeFor (profile, engine::choice (params.usrDriveParam[slot]));
}

void ImpulseResponseLoader::refreshUserIRs()
{
    for (int k = 0; k < numUserStrips; ++k)
    {
        if (! engine::isOn (params.usrActiveParam[k]))
            continue;
        int profile = 0, type = 0;
        userIrWanted (k, profile, type);
        if (profile != loaded.userIrCab[k].load() || type != loaded.userIrType[k].load())
            loadUserIr (k, profile, type);
    }
}

// Offline the audio thread may wait, and a render must sound like playback even when the
// message thread does not run during it. So the wanted response is loaded and built here while
// nothing processes; one the message thread has already posted is taken by the next block.
void ImpulseResponseLoader::installUserCabinetNow (int slot)
{
    const juce::ScopedLock sl (irLoadLock);
    int profile = 0, type = 0;
    userIrWanted (slot, profile, type);

    if (profile != loaded.userIrCab[slot].load() || type != loaded.userIrType[slot].load())
    {
        const juce::ScopedValueSetter<bool> direct (irLoadsDirect, true);
        loadUserIr (slot, profile, type);
    }
}

void ImpulseResponseLoader::prepare (const juce::dsp::ProcessSpec& spec)
{
    const juce::ScopedLock sl (irLoadLock);
    const juce::ScopedValueSetter<bool> direct (irLoadsDirect, true);
    sampleRate = spec.sampleRate;

    for (int strip = 1; strip < numFixedStrips; ++strip)
    {
        if (strip >= firstMidStrip && strip < firstMidStrip + numMidStrips)
            continue; // the amp family decides
        int size = 0;
        const char* response = irForChannel (strip, size);
        requestIrLoad (strip, IrLoad::embedded (response, size));
    }
    loadAmpFamily (ampFamilyChoice());

    const auto prepareSlot = [&] (int irSlot)
    { feeds.at (irSlot).prepare (spec, Convolutions::longestSecondsOf (irSlot), Convolutions::staggerOf (irSlot)); };
    for (int strip = 1; strip < numFixedStrips; ++strip)
        prepareSlot (strip);
    for (int k = 0; k < numMidStrips; ++k)
        prepareSlot (Convolutions::irSlotFuzz + k);

    for (int k = 0; k < numUserStrips; ++k)
    {
        loaded.userIrCab[k].exchange (-1);
        if (engine::isOn (params.usrActiveParam[k]))
        {
            int profile = 0, type = 0;
            userIrWanted (k, profile, type);
            loadUserIr (k, profile, type);
        }
        prepareSlot (Convolutions::irSlotUser + 2 * k);
        prepareSlot (Convolutions::irSlotUser + 2 * k + 1);
    }
}
