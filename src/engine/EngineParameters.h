#pragma once

#include "engine/Character.h"
#include "engine/EngineMath.h"
#include "engine/StripLayout.h"

// Raw values of one drive slot's character parameters, in the character tables' order.
struct DriveSlotParams
{
    engine::FiniteParam voicing;
    engine::FiniteParam mac[character::NUM_MACROS];
    engine::FiniteParam prm[character::NUM_PARAMS];
    engine::FiniteParam custom;
};

// Every parameter the engine reads, as the host's raw values behind the finite-value guard. The
// processor binds them once to its parameter tree; the engine reads them on its own threads.
struct EngineParameters
{
    static constexpr int numStrips = strips::numStrips, numFixedStrips = strips::numFixedStrips,
                         numUserStrips = strips::numUserStrips, numDriveSlots = strips::numDriveSlots,
                         numGroups = strips::numGroups;

    engine::FiniteParam gainParam[numStrips];
    engine::FiniteParam muteParam[numStrips];
    engine::FiniteParam soloParam[numStrips];
    engine::FiniteParam panParam[numStrips];
    engine::FiniteParam phaseParam[numStrips];
    engine::FiniteParam eqHpfParam[numStrips];
    engine::FiniteParam eqLpfParam[numStrips];
    engine::FiniteParam eqFreqParam[numStrips];
    engine::FiniteParam eqGainParam[numStrips];
    engine::FiniteParam scSrcParam[numStrips];
    engine::FiniteParam scThreshParam[numStrips];
    engine::FiniteParam scAttParam[numStrips];
    engine::FiniteParam scRelParam[numStrips];
    engine::FiniteParam scDepthParam[numStrips];
    engine::FiniteParam scBandParam[numStrips];
    engine::FiniteParam scLoParam[numStrips];
    engine::FiniteParam scHiParam[numStrips];
    engine::FiniteParam fuzzParam[numFixedStrips];
    DriveSlotParams driveSlotParams[numDriveSlots];
    engine::FiniteParam groupOnParam[numGroups];
    engine::FiniteParam octParam[2];
    engine::FiniteParam usrActiveParam[numUserStrips];
    engine::FiniteParam usrSrcParam[numUserStrips];
    engine::FiniteParam usrDriveParam[numUserStrips];
    engine::FiniteParam usrCabParam[numUserStrips];
    engine::FiniteParam usrWidthParam[numUserStrips];
    engine::FiniteParam usrMacParam[numUserStrips][character::NUM_MACROS];
    engine::FiniteParam usrPrmParam[numUserStrips][character::NUM_PARAMS];
    engine::FiniteParam usrCustomParam[numUserStrips];
    engine::FiniteParam ampFamilyParam;
    engine::FiniteParam inGainParam;
    engine::FiniteParam outGainParam;
    engine::FiniteParam inLimitOnParam;
    engine::FiniteParam outLimitOnParam;
    engine::FiniteParam gateOnParam;
    engine::FiniteParam gateThreshParam;
    engine::FiniteParam glueParam;
    engine::FiniteParam analyzerParam;
    engine::FiniteParam diGainParam;
    engine::FiniteParam diMuteParam;
    engine::FiniteParam diSoloParam;
    engine::FiniteParam diPhaseParam;

    // User strip 0..3's profile now: its choice truncated and clamped to the profile table.
    int userProfile (int slot) const { return strips::profileOf (engine::choice (usrCabParam[slot])); }
};
