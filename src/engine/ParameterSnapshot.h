#pragma once

// Plain values of every parameter the audio path reads, taken once per block. Every step of a
// block sees the same values, and the engine can be driven by filling one of these directly.

#include "engine/Character.h"
#include "engine/EngineParameters.h"
#include "engine/StripLayout.h"
#include "engine/dynamics/DuckSettings.h"
#include "engine/dynamics/InputStage.h"
#include "engine/dynamics/OutputStage.h"

#include <array>

// One drive's character parameters: its macros, its CUSTOM values and the CUSTOM switch.
struct CharacterSettings
{
    std::array<float, character::NUM_MACROS> macros {};
    std::array<float, character::NUM_PARAMS> values {};
    bool custom = false;
};

struct ParameterSnapshot
{
    static constexpr int numStrips = strips::numStrips, numFixedStrips = strips::numFixedStrips,
                         numUserStrips = strips::numUserStrips, numDriveSlots = strips::numDriveSlots,
                         numGroups = strips::numGroups;

    // What every strip, fixed or user, has.
    struct Strip
    {
        float gainDb = 0.0f;
        bool mute = false, solo = false;
        float pan = 0.0f;
        bool phaseInverted = false;
        float eqHpfHz = 0.0f, eqLpfHz = 0.0f, eqFreqHz = 0.0f, eqGainDb = 0.0f;
        DuckSettings duck;
    };

    struct DriveSlot
    {
        int voicing = 0;
        CharacterSettings character;
    };

    struct UserStrip
    {
        bool active = false;
        int drive = 0;       // 0 off, else the drive choice
        int profile = 0;     // within the profile table
        CharacterSettings character;
    };

    std::array<Strip, numStrips> strip {};
    std::array<bool, numFixedStrips> driveOn {};   // the drive switch of a fixed strip that has one
    std::array<DriveSlot, numDriveSlots> driveSlot {};
    std::array<UserStrip, numUserStrips> user {};
    std::array<bool, numGroups> groupOn {};
    std::array<bool, 2> octaveOn {};               // the HI strips' octave feed

    float rawGainDb = 0.0f;
    bool rawMute = false, rawSolo = false, rawPhaseInverted = false;
    float inGainDb = 0.0f, outGainDb = 0.0f;
    bool inLimiterOn = false, outLimiterOn = false;
    bool gateOn = false;
    float gateThresholdDb = 0.0f;
    float glue = 0.0f;
    bool analyserOn = false;

    // Takes every value above from the parameters' finite-checked raw values. Allocation-free.
    void readFrom (const EngineParameters& parameters) noexcept;

    InputStage::Settings inputStage() const noexcept { return { inGainDb, inLimiterOn, gateOn, gateThresholdDb }; }
    // With what the editor asks for outside the parameters: audition and band listen.
    OutputStage::Settings outputStage (float rawGain, bool audition, float bandListenHz) const noexcept
    {
        return { rawGain, rawPhaseInverted, glue, outGainDb, outLimiterOn, audition, bandListenHz };
    }

    static DriveSlot readDriveSlot (const DriveSlotParams& parameters) noexcept;
    static UserStrip readUserStrip (const EngineParameters& parameters, int slot) noexcept;
};
