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
// A group's power switch id: "grp_", the group's id, "_on".
inline std::string groupPowerId (const GroupSpec& group)
{
    return std::string ("grp_") + group.id + "_on";
}

inline std::string groupPowerId (int group)
{
    return groupPowerId (groups[(size_t) group]);
}

// Id prefix of user slot 0..3.
inline std::string usrId (int slot)
{
    return "usr" + std::to_string (slot + 1);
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
} // namespace strips
