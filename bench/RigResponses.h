#pragma once

#include "engine/ImpulseResponses.h"
#include "engine/PartitionedConvolver.h"
#include "engine/ResponseLoading.h"

#include <memory>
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

// The yardstick the engine is measured against: the full rig's responses in bare partitioned
// convolvers, prepared as the engine prepares its own (responses up to 0.5 s).
inline std::vector<std::unique_ptr<PartitionedConvolver>> rigYardstick (double rate, int blockSize,
                                                                        fft::Planning planning = fft::Planning::measured)
{
    std::vector<std::unique_ptr<PartitionedConvolver>> convolvers;
    for (const auto& [data, bytes] : fullRigResponses())
    {
        auto c = std::make_unique<PartitionedConvolver>();
        c->prepare (rate, blockSize, (int) (0.5 * rate), planning);
        c->setResponse (prepareResponse (IrLoad::embedded (data, bytes), rate, c->partitioning()));
        convolvers.push_back (std::move (c));
    }
    return convolvers;
}
