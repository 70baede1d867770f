#pragma once

#include <juce_core/juce_core.h>

// The version written into every saved state; older states are upgraded on restore.
inline constexpr int currentStateVersion = 10;

struct DriveLevelOffset
{
    const char* strip;
    double db;
};

// Version 1 stored the MID drive faders before the drive's own makeup; a drive that is on
// sounds the same once its fader is raised by these amounts.
inline constexpr DriveLevelOffset version1DriveOffsets[] = {
    { "lofx57", 11.2 },
    { "lofx421", 16.1 },
    { "lofxtwt", 11.4 },
};

// Upgrades a "PARAMS" element written by an older version (1..9) in place to the current
// version; a current or newer element is left exactly as it is.
void migrateState (juce::XmlElement& xml);
