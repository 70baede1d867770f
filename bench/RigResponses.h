#pragma once

#include "engine/convolution/PartitionedConvolver.h"
#include "engine/ir/ImpulseResponseLoader.h"
#include "engine/ir/ImpulseResponses.h"
#include "engine/ir/ResponseLoading.h"

#include <cmath>
#include <memory>
#include <vector>

// The 13 responses the full rig keeps busy (embedded WAV bytes and sizes, and the engine's number
// for the convolution that plays each): the LOW, ROOM and HI cabinets, the MID strips' drive
// cabinets, and four user strips on MID 57 (drive), HI VALVE, ROOM FAR and LOW 12".
struct RigResponse
{
    const char* data;
    int size;
    int irSlot;
};

inline std::vector<RigResponse> fullRigResponses()
{
    using Slots = ImpulseResponseLoader::Convolutions;
    std::vector<RigResponse> responses;
    const auto add = [&] (const char* data, int size, int irSlot)
    {
        if (data != nullptr)
            responses.push_back ({ data, size, irSlot });
    };
    int size = 0;
    for (int strip : { 1, 2, 6, 7, 8, 9 })
    {
        const char* data = irForChannel (strip, size);
        add (data, size, strip);
    }
    for (int profile : { 4, 5, 6 }) // the MID strips' drive cabinets
    {
        const char* data = userCabIrData (profile, true, size);
        add (data, size, Slots::irSlotFuzz + profile - 4);
    }
    int slot = 0;
    for (int profile : { 4, 8, 10, 3 })
    {
        const char* data = userCabIrData (profile, profile == 4, size);
        add (data, size, Slots::irSlotUser + 2 * slot++);
    }
    return responses;
}

// The full rig's responses in bare partitioned convolvers, prepared as the engine prepares its
// own (each convolution's longest response and stagger), with the engine's partitioning planned
// the given way, or the partitioning given.
inline std::vector<std::unique_ptr<PartitionedConvolver>> rigConvolvers (double rate, int blockSize, Partitioning partitioning = {},
                                                                         fft::Planning planning = fft::Planning::measured)
{
    using Slots = ImpulseResponseLoader::Convolutions;
    std::vector<std::unique_ptr<PartitionedConvolver>> convolvers;
    for (const auto& r : fullRigResponses())
    {
        const int longest = (int) std::ceil (Slots::longestSecondsOf (r.irSlot) * rate);
        auto c = std::make_unique<PartitionedConvolver>();
        if (partitioning.near == 0)
            c->prepare (rate, blockSize, longest, Slots::staggerOf (r.irSlot), planning);
        else
            c->prepare (partitioning, rate, std::max (longest, (int) std::ceil (longestRoomSeconds * rate)), Slots::staggerOf (r.irSlot));
        c->setResponse (prepareResponse (IrLoad::embedded (r.data, r.size), rate, c->partitioning()));
        convolvers.push_back (std::move (c));
    }
    return convolvers;
}

// The yardstick the engine is measured against: the rig's convolutions alone.
inline std::vector<std::unique_ptr<PartitionedConvolver>> rigYardstick (double rate, int blockSize,
                                                                        fft::Planning planning = fft::Planning::measured)
{
    return rigConvolvers (rate, blockSize, {}, planning);
}
