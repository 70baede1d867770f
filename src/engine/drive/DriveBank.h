#pragma once

#include "engine/drive/DriveLanes.h"
#include "engine/drive/FuzzChain.h"

#include <cstdint>
#include <vector>

// What the lanes need of a drive stage that the character model has set: its values and its
// filters' coefficients.
DriveVoiceSettings driveSettingsOf (const FuzzChain& chain) noexcept;

// The drive stages of a set of drive objects, run side by side in SIMD lanes. The character model
// keeps setting each object's FuzzChain; a voice takes those settings when it runs after they
// changed.
//
// Per block: the voices that will drive are added with their sources, `drivePending` runs their
// pre-cabinet stage together, and each strip then takes its voice's result (`takePreCabinet`) and
// convolves it. A voice that was not added is driven alone when taken. The convolved signals are
// handed back (`addPostCabinet`) and `drivePostCabinet` finishes them together, in place.
// Audio thread only, allocation-free after `prepare`.
class DriveBank
{
public:
    void prepare (double sampleRate, int maxBlockSize, int numVoices);
    // A silent strip wakes: the voice starts from a cleared state at the chain's auto-gain.
    void reset (int voice, const FuzzChain& chain) noexcept;

    void add (int voice, const FuzzChain& chain, const float* source, int numSamples) noexcept;
    void drivePending (int numSamples) noexcept;
    // samples: the voice's source on entry (used when it was not added), its driven signal after.
    void takePreCabinet (int voice, const FuzzChain& chain, float* samples, int numSamples) noexcept;
    // samples: the voice's convolved signal, finished in place by the next drivePostCabinet.
    void addPostCabinet (int voice, float* samples) noexcept;
    void drivePostCabinet (int numSamples) noexcept;

private:
    // The chain whose settings a voice holds, at which revision.
    struct SettingsSource
    {
        const FuzzChain* chain = nullptr;
        std::uint64_t revision = 0;
    };

    DriveLanes lanes;
    std::vector<DriveVoice> voices;
    std::vector<SettingsSource> sources;
    std::vector<std::vector<float>> driven;
    std::vector<bool> ready;
    std::vector<DriveVoice*> pendingVoices;
    std::vector<float*> pendingSignals;
    std::vector<int> pendingIndices;
    std::vector<DriveVoice*> postVoices;
    std::vector<float*> postSignals;

    void follow (int voice, const FuzzChain& chain) noexcept;
};
