// Designs the plug-in's impulse responses from acoustic models (see Models.cpp) and writes them
// as mono 48 kHz float WAV files into the folder given as the only argument. The output is
// fully deterministic: running it again must reproduce resources/ir/ byte for byte.

#include "FloatWav.h"
#include "Models.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace irgen;

namespace
{
// One output file: its name without the ".wav" extension, a deferred renderer, and the WAV header
// form, which defaults to the bare format with peak chunk unless an entry asks for the standard
// header.
struct Entry
{
    std::string name;
    std::function<std::vector<double>()> render;
    wav::Header header = wav::Header::bareFormatWithPeak;
};

// Normalisation peaks passed to finish: cabinet files peak at 0.7, and room files, picked by name
// prefix, peak at 0.5.
constexpr double cabinetPeak = 0.7;
constexpr double roomPeak = 0.5;

// A bass cabinet's woofers seen by a woofer mic, with the horn leaking in late and weak.
CloseMic wooferMic (Chain mic, double reflectionMs)
{
    // The horn arrives 0.25 ms after the woofers at -16 dB, and the single reflection is added at
    // 0.18 of the level.
    return { bass10Woofers(), std::move (mic), bassHorn(), -16.0, 0.25, reflectionMs, 0.18 };
}

CloseMic hornMic()
{
    return { bassHorn(), smallCondenser(), bass10Woofers(), -26.0, 0.4, 1.1, 0.12 };
}

// The drive path's high- and low-pass are appended to the mic chain, so renderCloseMic applies
// them to the main source and to the leak alike.
CloseMic behindDrive (CloseMic setup)
{
    setup.mic = setup.mic + drivePathTightening();
    return setup;
}

// Off the dust cap towards the cone edge, and further off axis: the treble falls away.
Chain offAxis (Chain mic, double treblecutDb, double cornerHz)
{
    return mic + Chain { highShelf (cornerHz, 0.7, treblecutDb) };
}

CloseMic guitarCab (Chain speaker, Chain mic, double reflectionMs, double reflectionGain)
{
    // A leak level of -200 dB is below the -150 dB threshold in renderCloseMic, so no leak is
    // rendered and the empty leak chain is never used.
    return { std::move (speaker), std::move (mic), {}, -200.0, 0.0, reflectionMs, reflectionGain };
}

// A DT capture: the amp and its cabinet voicing in front of the woofers, the family's horn
// padded down behind it.
CloseMic dtCapture (AmpVoice voice, int tone, int drive, Chain mic, double reflectionMs)
{
    // The same amp chain feeds both woofers and horn, so the amp colours the leak too; fat pads
    // the horn to -16 dB and ter to -12 dB.
    const Chain amp = ampCapture (voice, tone, drive);
    const double hornDb = voice == AmpVoice::fat ? -16.0 : -12.0;
    return { amp + bass10Woofers(), std::move (mic), amp + bassHorn(), hornDb, 0.25, reflectionMs, 0.15 };
}

// The offsets are in metres and move only x and y of the mic; each stereo side gets its own seed,
// so the diffuse noise of the left and right files differs.
RoomDesign withMic (RoomDesign room, double dx, double dy, Chain mic, unsigned long long seed)
{
    room.micAt[0] += dx;
    room.micAt[1] += dy;
    room.mic = std::move (mic);
    room.seed = seed;
    return room;
}

Chain largeCondenserCardioid() { return { highPass (30.0, 0.7), peak (10000.0, 1.2, 2.5), lowPass (20000.0, 0.7) }; }
Chain smallOmni()              { return { highPass (22.0, 0.7), peak (12000.0, 2.0, 1.5), lowPass (20000.0, 0.7) }; }

// The setup is captured by value, so nothing is rendered until main calls the function.
std::function<std::vector<double>()> cab (CloseMic setup)
{
    return [setup] { return renderCloseMic (setup); };
}

std::function<std::vector<double>()> room (RoomDesign design)
{
    return [design] { return renderRoom (design); };
}

// Twenty-one fixed entries, then six amp families times three mics, for 39 files in all.
std::vector<Entry> catalogue()
{
    std::vector<Entry> list {
        { "ir_lowcln1", cab ({ bass15Ported(), dynamicBassMic(), {}, -200.0, 0.0, 1.6, 0.2 }) },
        { "ir_lowcln2", cab ({ bass12Ported(), dynamicBassMic(), {}, -200.0, 0.0, 1.3, 0.2 }) },
        { "ir_lofx57_clean", cab (wooferMic (dynamic57(), 1.2)) },
        { "ir_lofx421_clean", cab (wooferMic (dynamic421(), 1.45)) },
        { "ir_lofxtwt_clean", cab (hornMic()) },
        { "ir_lofx57_fuzz", cab (behindDrive (wooferMic (dynamic57(), 1.2))) },
        { "ir_lofx421_fuzz", cab (behindDrive (wooferMic (dynamic421(), 1.45))) },
        { "ir_lofxtwt_fuzz", cab (behindDrive (hornMic())) },
        { "ir_roomnear", room (nearRoom()) },
        { "ir_roomfar", room (farRoom()) },
        { "ir_hioct", cab (guitarCab (guitarSpeakerBright(), dynamic57(), 1.0, 0.2)), wav::Header::standard },
        { "ir_hih", cab (guitarCab (guitarSpeakerWarm(), dynamic421(), 2.4, -0.25)), wav::Header::standard },
        { "ir_hioct57p_l", cab (guitarCab (guitarSpeakerBright(), offAxis (dynamic57(), -3.0, 3000.0), 1.1, 0.22)) },
        { "ir_hioct57p_r", cab (guitarCab (guitarSpeakerBright(), offAxis (dynamic57(), -7.0, 2200.0), 0.9, 0.18)) },
        { "ir_hioct421p", cab (guitarCab (guitarSpeakerBright(), dynamic421(), 1.0, 0.2)) },
        { "ir_hioct421p_l", cab (guitarCab (guitarSpeakerBright(), offAxis (dynamic421(), -3.0, 3000.0), 1.15, 0.22)) },
        { "ir_hioct421p_r", cab (guitarCab (guitarSpeakerBright(), offAxis (dynamic421(), -7.0, 2200.0), 0.85, 0.18)) },
        { "ir_room414p_l", room (withMic (nearRoom(), 0.0, -0.35, largeCondenserCardioid(), 31)) },
        { "ir_room414p_r", room (withMic (nearRoom(), 0.0, 0.35, largeCondenserCardioid(), 37)) },
        { "ir_roommk12_l", room (withMic (farRoom(), 0.3, -0.6, smallOmni(), 41)) },
        { "ir_roommk12_r", room (withMic (farRoom(), 0.3, 0.6, smallOmni(), 43)) },
    };

    // Tone percent selects the treble shelf in ampCapture: below 25 gives -8 dB, above 75 gives +6
    // dB, otherwise 0 dB. Drive below 50, as in ter_t50g25, gives the lighter colour and the lower
    // coupling cut.
    struct Family { const char* name; AmpVoice voice; int tone, drive; };
    const Family families[] { { "fat_t50g50", AmpVoice::fat, 50, 50 }, { "fat_t0g50", AmpVoice::fat, 0, 50 },
                              { "fat_t100g50", AmpVoice::fat, 100, 50 }, { "ter_t50g50", AmpVoice::ter, 50, 50 },
                              { "ter_t0g50", AmpVoice::ter, 0, 50 }, { "ter_t50g25", AmpVoice::ter, 50, 25 } };
    struct Mic { const char* name; Chain (*chain)(); double reflectionMs; };
    const Mic mics[] { { "57", dynamic57, 1.2 }, { "at", condenserAt, 1.7 }, { "ox", ribbonOx, 1.4 } };

    // Names are built as "ir_dt_" + family + "_" + mic, for example ir_dt_ter_t0g50_ox.
    for (const auto& f : families)
        for (const auto& m : mics)
            list.push_back ({ std::string ("ir_dt_") + f.name + "_" + m.name,
                              cab (dtCapture (f.voice, f.tone, f.drive, m.chain(), m.reflectionMs)) });
    return list;
}

// This is a prefix test: rfind from position 0 matches only at the start, so the withMic stereo
// entries also count as rooms.
bool isRoom (const std::string& name) { return name.rfind ("ir_room", 0) == 0; }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const std::string folder = argv[1];
    // Entries are rendered and written in catalogue order; the first write failure returns 1, and
    // any files already written stay in the folder.
    for (const auto& entry : catalogue())
    {
        const auto samples = finish (entry.render(), isRoom (entry.name) ? roomPeak : cabinetPeak);
        const auto path = folder + "/" + entry.name + ".wav";
        // The format is one channel at the 48 kHz rate from Filters.h, with the entry's header
        // form.
        if (! wav::writeFloat (path, samples, { 1, (int) sampleRate, entry.header }))
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
