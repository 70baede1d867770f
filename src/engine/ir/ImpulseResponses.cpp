/*
 * Maps strip, amp family, mic slot and user profile numbers to embedded WAV bytes through fixed
 * tables, with null and size 0 for any index outside a table. It averages a mic slot's DT captures
 * into one decoded buffer, and wraps responses as IrLoad requests: borrowed bytes, or a buffer the
 * load owns. playedLength predicts the length a convolution will play a load at by reading the WAV
 * header, or by using the buffer's own length and rate.
 */
#include "engine/ir/ImpulseResponses.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "BinaryData.h"
#include "engine/StripLayout.h"


namespace
{
// Points at one embedded resource without owning it; size is in bytes.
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
    // Three entries per family, one per mic slot, for families 1..6: family 2 and mic slot 1 give
    // 3 * 1 + 1 = 4.
    TUNDREL_IR (ir_dt_fat_t50g50_57),  TUNDREL_IR (ir_dt_fat_t50g50_at),  TUNDREL_IR (ir_dt_fat_t50g50_ox),
    TUNDREL_IR (ir_dt_fat_t0g50_57),   TUNDREL_IR (ir_dt_fat_t0g50_at),   TUNDREL_IR (ir_dt_fat_t0g50_ox),
    TUNDREL_IR (ir_dt_fat_t100g50_57), TUNDREL_IR (ir_dt_fat_t100g50_at), TUNDREL_IR (ir_dt_fat_t100g50_ox),
    TUNDREL_IR (ir_dt_ter_t50g50_57),  TUNDREL_IR (ir_dt_ter_t50g50_at),  TUNDREL_IR (ir_dt_ter_t50g50_ox),
    TUNDREL_IR (ir_dt_ter_t0g50_57),   TUNDREL_IR (ir_dt_ter_t0g50_at),   TUNDREL_IR (ir_dt_ter_t0g50_ox),
    TUNDREL_IR (ir_dt_ter_t50g25_57),  TUNDREL_IR (ir_dt_ter_t50g25_at),  TUNDREL_IR (ir_dt_ter_t50g25_ox)
};

#undef TUNDREL_IR

// Any index outside 0..n-1, negative included, gives null and size 0, which every caller passes on
// as "no response".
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
// Captures longer than this many frames, or empty ones, are skipped by dtBlendIr rather than
// decoded.
constexpr juce::int64 longestResponse = 1 << 20;
} // namespace

const char* irForChannel (int strip, int& size) { return pick (fixedStripIrs, strip - 1, size); }

const char* dtIrData (int family, int micSlot, int& size)
{
    // The mic slot is checked first because an out-of-range slot would land in the next family's
    // row: family 1 and slot 3 would give index 3, family 2 slot 0. A bad slot passes -1, and a
    // family outside 1..6 lands outside 0..17 (family 7 gives 18), so both yield null.
    return pick (dtIrs, juce::isPositiveAndBelow (micSlot, numMidStrips) ? 3 * (family - 1) + micSlot : -1, size);
}

const char* midDriveIrData (int micSlot, int& size) { return pick (midDriveIrs, micSlot, size); }

const char* userCabIrData (int profile, bool driveVariant, int& size)
{
    // With the drive variant, profiles 4, 5 and 6 take the drive cabinets of mic slots 0, 1 and 2.
    const bool midProfile = profile >= 4 && profile <= 6;
    if (midProfile && driveVariant)
        return midDriveIrData (profile - 4, size);

    // The strip whose voice each profile 2..10 takes.
    constexpr int profileStrip[] { 1, 2, 3, 4, 5, 8, 9, 6, 7 };
    // Profile 2 gives index 0 and strip 1, and profile 7 gives index 5 and strip 8. Any other
    // profile passes strip 0, which irForChannel turns into index -1 and null.
    const int index = profile - 2;
    return irForChannel (juce::isPositiveAndBelow (index, (int) std::size (profileStrip)) ? profileStrip[index] : 0, size);
}

juce::AudioBuffer<float> dtBlendIr (int micSlot, double& sampleRate)
{
    // The rate starts at 48000 so that an empty result still reports one. Each capture that
    // decodes overwrites it, so the last one sets it.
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

        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > longestResponse)
            continue;

        const auto frames = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> response (1, frames);
        if (! reader->read (&response, 0, frames, 0, true, false))
            continue;
        sampleRate = reader->sampleRate;

        // The first capture sets the result's length. Later ones are added only up to that length:
        // a longer one is cut, and a shorter one leaves the tail with fewer contributions that are
        // still divided by the full count.
        if (count == 0)
            result = std::move (response);
        else
            result.addFrom (0, 0, response, 0, 0, juce::jmin (result.getNumSamples(), frames));
        ++count;
    }

    // With six captures decoded, each is weighted 1/6. A single capture keeps its own level.
    if (count > 1)
        result.applyGain (1.0f / (float) count);
    return result;
}

// ---- hand-over of loads ----

IrLoad IrLoad::embedded (const char* bytes, int numBytes)
{
    IrLoad load;
    // Null bytes or a non-positive size give a load for which isEmpty is true, and IrConvolution
    // ignores it.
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

int IrLoad::playedLength (double processingRate) const
{
    double rate = bufferRate;
    double frames = buffer.getNumSamples();

    if (data != nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
        // An unreadable header or a non-positive rate gives 0, the same answer as for an
        // undecodable load.
        if (reader == nullptr || reader->sampleRate <= 0.0)
            return 0;
        rate = reader->sampleRate;
        frames = (double) reader->lengthInSamples;
    }

    if (frames <= 0.0 || rate <= 0.0 || processingRate <= 0.0)
        return 0;
    // This uses the same length formula as the resampler, so the prediction matches what is
    // played. For example, 4096 frames at 48000 played at 96000 give 8192, while 1 frame at 48000
    // played at 22050 gives 0.46, which is raised to 1.
    return juce::roundToInt (juce::jmax (1.0, frames * processingRate / rate));
}
