/*
 * Copies the engine parameters into a ParameterSnapshot. readFrom walks every strip, drive switch,
 * drive slot, user strip, group and octave switch, then reads the single raw, input, output, gate,
 * glue and analyser values. Helpers read the per-strip parallel arrays at one index and copy
 * fixed-size arrays whole.
 */
#include "engine/ParameterSnapshot.h"

#include <algorithm>

namespace
{
// The size is deduced from the array reference, so each array is copied whole into a std::array of
// the same length.
template <size_t count>
std::array<float, count> readAll (const engine::FiniteParam (&parameters)[count]) noexcept
{
    std::array<float, count> values {};
    for (size_t i = 0; i < count; ++i)
        values[i] = engine::read (parameters[i]);
    return values;
}

void readStrip (const EngineParameters& p, int s, ParameterSnapshot::Strip& strip) noexcept
{
    // Strip s comes from the same index of each per-strip parameter array; readFrom keeps s below
    // numStrips.
    strip.gainDb = engine::read (p.gainParam[s]);
    strip.mute = engine::isOn (p.muteParam[s]);
    strip.solo = engine::isOn (p.soloParam[s]);
    strip.pan = engine::read (p.panParam[s]);
    strip.phaseInverted = engine::isOn (p.phaseParam[s]);
    strip.eqHpfHz = engine::read (p.eqHpfParam[s]);
    strip.eqLpfHz = engine::read (p.eqLpfParam[s]);
    strip.eqFreqHz = engine::read (p.eqFreqParam[s]);
    strip.eqGainDb = engine::read (p.eqGainParam[s]);
    strip.duck.sourceChoice = engine::choice (p.scSrcParam[s]);
    strip.duck.thresholdDb = engine::read (p.scThreshParam[s]);
    strip.duck.attackMs = engine::read (p.scAttParam[s]);
    strip.duck.releaseMs = engine::read (p.scRelParam[s]);
    strip.duck.depthDb = engine::read (p.scDepthParam[s]);
    strip.duck.bandOnly = engine::isOn (p.scBandParam[s]);
    strip.duck.lowHz = engine::read (p.scLoParam[s]);
    strip.duck.highHz = engine::read (p.scHiParam[s]);
}
} // namespace

ParameterSnapshot::DriveSlot ParameterSnapshot::readDriveSlot (const DriveSlotParams& p) noexcept
{
    // The braces follow CharacterSettings' member order: macros, then values, then the CUSTOM
    // switch.
    return { engine::choice (p.voicing), { readAll (p.mac), readAll (p.prm), engine::isOn (p.custom) } };
}

ParameterSnapshot::UserStrip ParameterSnapshot::readUserStrip (const EngineParameters& p, int slot) noexcept
{
    // An out-of-range slot reads the nearest user strip: -3 reads slot 0, and any slot past the
    // last reads the last.
    const int k = std::clamp (slot, 0, numUserStrips - 1);
    // The profile comes from the cab choice through strips::profileOf rather than from a parameter
    // of its own.
    return { engine::isOn (p.usrActiveParam[k]), engine::choice (p.usrDriveParam[k]),
             strips::profileOf (engine::choice (p.usrCabParam[k])),
             { readAll (p.usrMacParam[k]), readAll (p.usrPrmParam[k]), engine::isOn (p.usrCustomParam[k]) } };
}

void ParameterSnapshot::readFrom (const EngineParameters& p) noexcept
{
    for (int s = 0; s < numStrips; ++s)
        readStrip (p, s, strip[(size_t) s]);
    // Only fixed strips have a drive switch, one for each strip index below numFixedStrips.
    for (int s = 0; s < numFixedStrips; ++s)
        driveOn[(size_t) s] = engine::isOn (p.fuzzParam[s]);
    for (int d = 0; d < numDriveSlots; ++d)
        driveSlot[(size_t) d] = readDriveSlot (p.driveSlotParams[d]);
    for (int k = 0; k < numUserStrips; ++k)
        user[(size_t) k] = readUserStrip (p, k);
    for (int g = 0; g < numGroups; ++g)
        groupOn[(size_t) g] = engine::isOn (p.groupOnParam[g]);
    for (int k = 0; k < 2; ++k)
        octaveOn[(size_t) k] = engine::isOn (p.octParam[k]);

    rawGainDb = engine::read (p.diGainParam);
    rawMute = engine::isOn (p.diMuteParam);
    rawSolo = engine::isOn (p.diSoloParam);
    rawPhaseInverted = engine::isOn (p.diPhaseParam);
    inGainDb = engine::read (p.inGainParam);
    outGainDb = engine::read (p.outGainParam);
    inLimiterOn = engine::isOn (p.inLimitOnParam);
    outLimiterOn = engine::isOn (p.outLimitOnParam);
    gateOn = engine::isOn (p.gateOnParam);
    gateThresholdDb = engine::read (p.gateThreshParam);
    glue = engine::read (p.glueParam);
    analyserOn = engine::isOn (p.analyzerParam);
}
