#pragma once

#include "engine/ImpulseResponses.h"

#include <utility>
#include <vector>

// The 13 responses the full rig keeps busy (embedded WAV bytes and sizes): the LOW, ROOM and HI
// cabinets, the MID strips' drive cabinets, and four user strips on MID 57 (drive), HI VALVE,
// ROOM FAR and LOW 12".
inline std::vector<std::pair<const char*, int>> fullRigResponses()
{
    std::vector<std::pair<const char*, int>> responses;
    const auto add = [&] (const char* data, int size)
    {
        if (data != nullptr)
            responses.emplace_back (data, size);
    };
    int size = 0;
    for (int strip : { 1, 2, 6, 7, 8, 9 })
    {
        const char* data = irForChannel (strip, size);
        add (data, size);
    }
    for (int profile : { 4, 5, 6 }) // the MID strips' drive cabinets
    {
        const char* data = userCabIrData (profile, true, size);
        add (data, size);
    }
    for (int profile : { 4, 8, 10, 3 })
    {
        const char* data = userCabIrData (profile, profile == 4, size);
        add (data, size);
    }
    return responses;
}
