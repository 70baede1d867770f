#pragma once

// The strip set as data: the fixed strips, groups, user profiles and amp families, with the
// helpers that map between strip indices, groups, drive slots and output channels. Plain C++,
// shared by the engine, the state code, the editor and the tests.

#include <array>
#include <string>

namespace strips
{
struct ChannelSpec
{
    const char* id;
    const char* label;
    bool hasDrive;
    bool isRoom;
    bool hasOct;
    float defaultGainDb;
    bool defaultMute;
    float trimDb;
    float hpfDefault;
    float lpfDefault;
    float bellFreqDefault;
    float bellGainDefault;
};

struct GroupSpec
{
    const char* id;
    const char* label;
};

struct UserCabSpec
{
    const char* label;
    float trimDb;
    int voicingRow;
    bool hiFeed;
};

struct AmpFamilySpec
{
    const char* label;
};

inline constexpr int numFixedStrips = 10;
inline constexpr int numUserStrips = 4;
inline constexpr int numStrips = numFixedStrips + numUserStrips;
inline constexpr int numDriveSlots = 5;
inline constexpr int numGroups = 7;
inline constexpr int numProfiles = 11;
inline constexpr int numAmpFamilies = 7;
inline constexpr int numDirectOuts = numFixedStrips;
inline constexpr int numScSources = 16;

inline constexpr std::array<ChannelSpec, numFixedStrips> channels { {
    { "sub", "SUB", false, false, false, 0.0f, false, -2.5f, 20.0f, 20000.0f, 800.0f, 0.0f },
    { "lowcln1", "LOW 15\"", false, false, false, 0.0f, false, -7.0f, 50.0f, 1500.0f, 250.0f, -3.0f },
    { "lowcln2", "LOW 12\"", false, false, false, 0.0f, false, -10.2f, 50.0f, 1500.0f, 250.0f, -3.0f },
    { "lofx57", "MID 57", true, false, false, 0.0f, false, 1.9f, 100.0f, 5000.0f, 800.0f, 0.0f },
    { "lofx421", "MID 421", true, false, false, 0.0f, false, 3.2f, 100.0f, 5000.0f, 800.0f, 0.0f },
    { "lofxtwt", "TWEETER", true, false, false, 0.0f, false, -7.8f, 100.0f, 5000.0f, 800.0f, 0.0f },
    { "roomnear", "ROOM NEAR", false, true, false, -60.0f, false, -13.3f, 20.0f, 20000.0f, 800.0f, 0.0f },
    { "roomfar", "ROOM FAR", false, true, false, -60.0f, false, -7.4f, 20.0f, 20000.0f, 800.0f, 0.0f },
    { "hioct", "HI SOLID", true, false, true, 0.0f, false, 23.1f, 400.0f, 7000.0f, 2500.0f, -3.0f },
    { "hih", "HI VALVE", true, false, true, 0.0f, false, 18.0f, 1000.0f, 20000.0f, 2500.0f, 0.0f },
} };

inline constexpr std::array<GroupSpec, numGroups> groups { {
    { "di", "RAW" },
    { "sub", "SUB" },
    { "low", "LOW" },
    { "lowfx", "MID" },
    { "hi", "HI" },
    { "room", "ROOM" },
    { "usr", "CUSTOM" },
} };

// Order in which the fixed strips are shown and listed, and in which their direct outs follow.
inline constexpr std::array<int, numFixedStrips> displayOrder { { 0, 1, 2, 3, 4, 5, 8, 9, 6, 7 } };

inline constexpr std::array<UserCabSpec, numProfiles> userCabs { {
    { "RAW", 0.0f, 0, false },
    { "SUB", -2.5f, 0, false },
    { "LOW 15\"", -7.0f, 0, false },
    { "LOW 12\"", -10.2f, 0, false },
    { "MID 57", 1.9f, 0, false },
    { "MID 421", 3.2f, 1, false },
    { "TWEETER", -7.8f, 2, false },
    { "HI SOLID", 23.1f, 3, true },
    { "HI VALVE", 18.0f, 4, true },
    { "ROOM NEAR", -13.3f, 0, false },
    { "ROOM FAR", -7.4f, 0, false },
} };

inline constexpr std::array<AmpFamilySpec, numAmpFamilies> ampFamilies { {
    { "NEVE STACK" },
    { "DT FAT 50" },
    { "DT FAT DARK" },
    { "DT FAT BRIGHT" },
    { "DT TERROR 50" },
    { "DT TERROR DARK" },
    { "DT TERROR CLEAN" },
} };

// Strip index of each drive slot (the rows of `channels` with a drive stage, in order).
inline constexpr std::array<int, numDriveSlots> driveSlotStrip { { 3, 4, 5, 8, 9 } };

// Group indices that the engine and the editor address by role.
inline constexpr int rawGroup = 0, hiGroup = 4, roomGroup = 5, customGroup = 6;

// Group index of a strip index (0..13).
constexpr int channelGroup (int strip)
{
    constexpr int fixedGroup[numFixedStrips] = { 1, 2, 2, 3, 3, 3, 5, 5, 4, 4 };
    return strip < numFixedStrips ? fixedGroup[strip] : customGroup;
}

// A user strip's profile for its profile choice: out-of-table values take the nearest end.
constexpr int profileOf (int choice)
{
    return choice < 0 ? 0 : (choice >= numProfiles ? numProfiles - 1 : choice);
}

// Drive slot of a fixed strip, or -1 when the strip has no drive stage.
constexpr int driveSlotOf (int strip)
{
    for (int d = 0; d < numDriveSlots; ++d)
        if (driveSlotStrip[(size_t) d] == strip)
            return d;
    return -1;
}

// Mic slot 0..2 of a MID strip (its drive slot), -1 for every other strip.
constexpr int midSlotOf (int strip)
{
    const int slot = driveSlotOf (strip);
    return slot >= 0 && slot < 3 ? slot : -1;
}

// Channel of the engine's per-strip buffer: user strip k writes channel 10 + 2k (two for width).
constexpr int stripOutChannel (int strip)
{
    return strip < numFixedStrips ? strip : numFixedStrips + 2 * (strip - numFixedStrips);
}

// Parameter identifiers. Every per-strip id is a strip prefix (a fixed strip's `channels` id or a
// user slot's `usrId`) followed by one of the suffixes below. Saved projects and presets store
// these ids, so the strings never change.
namespace ids
{
// Every strip, fixed and user alike.
inline constexpr const char* gain = "_gain";
inline constexpr const char* mute = "_mute";
inline constexpr const char* solo = "_solo";
inline constexpr const char* pan = "_pan";
inline constexpr const char* phase = "_phase";
inline constexpr const char* eqHpf = "_eq_hpf";
inline constexpr const char* eqLpf = "_eq_lpf";
inline constexpr const char* eqFreq = "_eq_freq";
inline constexpr const char* eqGain = "_eq_gain";
inline constexpr const char* scSrc = "_sc_src";
inline constexpr const char* scThresh = "_sc_thresh";
inline constexpr const char* scAtt = "_sc_att";
inline constexpr const char* scRel = "_sc_rel";
inline constexpr const char* scDepth = "_sc_depth";
inline constexpr const char* scBand = "_sc_band";
inline constexpr const char* scLo = "_sc_lo";
inline constexpr const char* scHi = "_sc_hi";

// Drive strips (and the character of user strips).
inline constexpr const char* fuzz = "_fuzz";
inline constexpr const char* oct = "_oct";
inline constexpr const char* voicing = "_voicing";
inline constexpr const char* custom = "_custom";
inline constexpr const char* macroInfix = "_mac_";
inline constexpr const char* characterInfix = "_prm_";

// User strips.
inline constexpr const char* active = "_active";
inline constexpr const char* src = "_src";
inline constexpr const char* drive = "_drive";
inline constexpr const char* cab = "_cab";
inline constexpr const char* width = "_width";

// State-tree property (not a parameter): the name a user strip was given.
inline constexpr const char* name = "_name";

// Switch of an older format, read only by the migration and the import.
inline constexpr const char* legacyDuck = "_duck";

inline constexpr const char* userPrefix = "usr";
inline constexpr const char* groupPrefix = "grp_";
inline constexpr const char* groupOnSuffix = "_on";

// The settings every strip has, in parameter-layout order.
inline constexpr std::array<const char*, 17> common { { gain, mute, solo, pan, phase,
                                                        eqHpf, eqLpf, eqFreq, eqGain,
                                                        scSrc, scThresh, scAtt, scRel,
                                                        scDepth, scBand, scLo, scHi } };

// The settings only a user strip has, in parameter-layout order (its character aside).
inline constexpr std::array<const char*, 5> userOnly { { active, src, drive, cab, width } };
} // namespace ids

// Id prefix of user slot 0..3.
inline std::string usrId (int slot)
{
    return ids::userPrefix + std::to_string (slot + 1);
}

// A group's power switch id: "grp_", the group's id, "_on".
inline std::string groupPowerId (const GroupSpec& group)
{
    return ids::groupPrefix + std::string (group.id) + ids::groupOnSuffix;
}

inline std::string groupPowerId (int group)
{
    return groupPowerId (groups[(size_t) group]);
}

// Character macro of a drive strip or user slot: the macro's label in lower case.
inline std::string macroId (const std::string& prefix, const char* macroLabel)
{
    std::string id = prefix + ids::macroInfix;
    for (const char* c = macroLabel; *c != 0; ++c)
        id += (*c >= 'A' && *c <= 'Z') ? (char) (*c - 'A' + 'a') : *c;
    return id;
}

// Character parameter of a drive strip or user slot, by the parameter's own id.
inline std::string characterParamId (const std::string& prefix, const char* paramSpecId)
{
    return prefix + ids::characterInfix + paramSpecId;
}

// The sidechain source choices of strip 0..13: "OFF", the other fixed strips' labels in display
// order, "USER n" for the other user strips, "RAW", "EXT". Always numScSources entries: a strip
// index outside 0..13 leaves nothing out, and the list is cut before RAW.
inline std::array<std::string, numScSources> scSourceLabels (int strip)
{
    std::array<std::string, numScSources> labels;
    int count = 0;
    labels[(size_t) count++] = "OFF";
    const auto add = [&] (int source, std::string label)
    {
        if (source != strip && count < numScSources - 2)
            labels[(size_t) count++] = std::move (label);
    };
    for (int c : displayOrder)
        add (c, channels[(size_t) c].label);
    for (int k = 0; k < numUserStrips; ++k)
        add (numFixedStrips + k, "USER " + std::to_string (k + 1));
    labels[numScSources - 2] = "RAW";
    labels[numScSources - 1] = "EXT";
    return labels;
}

// The tables and helpers above under short names, for the classes that loop over the strips
// throughout their members.
struct Tables
{
    static constexpr int numFixedStrips = strips::numFixedStrips;
    static constexpr int numUserStrips = strips::numUserStrips;
    static constexpr int numStrips = strips::numStrips;
    static constexpr int numDriveSlots = strips::numDriveSlots;
    static constexpr int numGroups = strips::numGroups;
    static constexpr int numProfiles = strips::numProfiles;
    static constexpr int numAmpFamilies = strips::numAmpFamilies;
    static constexpr int numDirectOuts = strips::numDirectOuts;
    static constexpr int numScSources = strips::numScSources;

    static constexpr const auto& channels = strips::channels;
    static constexpr const auto& groups = strips::groups;
    static constexpr const auto& displayOrder = strips::displayOrder;
    static constexpr const auto& userCabs = strips::userCabs;
    static constexpr const auto& ampFamilies = strips::ampFamilies;
    static constexpr const auto& driveSlotStrip = strips::driveSlotStrip;

    static constexpr int channelGroup (int strip) { return strips::channelGroup (strip); }
    static constexpr int driveSlotOf (int strip) { return strips::driveSlotOf (strip); }
};

} // namespace strips
