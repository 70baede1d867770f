#include "engine/CharacterModel.h"

#include "engine/StripLayout.h"

#include <algorithm>
#include <cmath>

namespace charactermodel
{
namespace
{

// A voicing value outside the table counts as FUZZ.
int voicingOf (int voicing)
{
    return voicing >= 0 && voicing < character::NUM_VOICINGS ? voicing : 0;
}

// User drive choice: 0 OFF and 1 FUZZ take the FUZZ row, 2 DIST 1, 3 and above DIST 2.
int userVoicingOf (int drive)
{
    return drive >= 3 ? 2 : (drive == 2 ? 1 : 0);
}

// Where one drive slot's or user strip's character comes from.
struct CharacterSource
{
    const float* voicingRow;    // the voicing's row
    const float* compRow;    // the auto-gain row
    const CharacterSettings& settings;
};

int clampedDriveSlot (int slot)
{
    return std::clamp (slot, 0, strips::numDriveSlots - 1);
}

CharacterSource driveSlotSource (int slot, const ParameterSnapshot::DriveSlot& values)
{
    return { character::VOICINGS[voicingOf (values.voicing)].rows[slot], character::COMP_COEF[slot], values.character };
}

CharacterSource userStripSource (const ParameterSnapshot::UserStrip& values)
{
    const int row = std::clamp (strips::userCabs[(size_t) values.profile].voicingRow, 0, strips::numDriveSlots - 1);
    return { character::VOICINGS[userVoicingOf (values.drive)].rows[row], character::COMP_COEF[row], values.character };
}

// Base values (CUSTOM parameters or the voicing row), then each macro in table order moves its
// weighted parameters by at most half their range.
CharacterValues effectiveValues (const CharacterSource& source)
{
    const auto& macros = source.settings.macros;
    CharacterValues value {};
    for (int p = 0; p < character::NUM_PARAMS; ++p)
        value[(size_t) p] = source.settings.custom ? source.settings.values[(size_t) p] : source.voicingRow[p];

    for (int j = 0; j < character::NUM_MACROS; ++j)
    {
        if (macros[(size_t) j] == 0.0f)
            continue;
        const float m = std::clamp (macros[(size_t) j], -1.0f, 1.0f);
        const auto& macro = character::MACROS[j];
        for (int w = 0; w < macro.numWeights; ++w)
        {
            const auto [p, weight] = macro.weights[w];
            const auto& range = character::PARAM_SPECS[p];
            auto& v = value[(size_t) p];
            v = std::clamp (((weight * m) * (range.max - range.min)) * 0.5f + v, range.min, range.max);
        }
    }
    return value;
}

// Auto-gain in dB from the macros and the effective low value, limited to +-12 dB.
float autoGainTarget (const float* c, const MacroValues& macros, float low)
{
    const auto [m0, m1, m2, m3] = macros;
    if (m0 == 0.0f && m1 == 0.0f && m2 == 0.0f && m3 == 0.0f)
        return 1.0f;

    const float l = std::max (low, 0.0f);
    const float terms[character::NUM_COMP_TERMS] = {
        m0, m1, m2, m3, m0 * m0, m1 * m1, m2 * m2, m3 * m3, m0 * m1, m0 * m2, m0 * m3, m1 * m2, m1 * m3, m2 * m3,
        m0 * m0 * m0, m1 * m1 * m1, m3 * m3 * m3, l, l * l,
    };
    float x = 0.0f;
    for (int i = 0; i < character::NUM_COMP_TERMS; ++i)
        x += c[i] * terms[i];
    return std::pow (10.0f, std::clamp (x, -12.0f, 12.0f) / 20.0f);
}
} // namespace

void applyCharacter (FuzzChain& f, const CharacterValues& e, const float* voicingRow, const float* compRow,
                     const MacroValues& macros) noexcept
{
    f.applyCharacter (e.data(), voicingRow, autoGainTarget (compRow, macros, e[character::LOW]));
}

CharacterValues effectiveDriveCharacter (int slot, const ParameterSnapshot::DriveSlot& values)
{
    return effectiveValues (driveSlotSource (clampedDriveSlot (slot), values));
}

CharacterValues effectiveUserCharacter (const ParameterSnapshot::UserStrip& values)
{
    return effectiveValues (userStripSource (values));
}

void applyDriveCharacter (FuzzChain& chain, int slot, const ParameterSnapshot::DriveSlot& values) noexcept
{
    const auto source = driveSlotSource (clampedDriveSlot (slot), values);
    applyCharacter (chain, effectiveValues (source), source.voicingRow, source.compRow, source.settings.macros);
}

void applyUserCharacter (FuzzChain& chain, const ParameterSnapshot::UserStrip& values) noexcept
{
    const auto source = userStripSource (values);
    applyCharacter (chain, effectiveValues (source), source.voicingRow, source.compRow, source.settings.macros);
}
} // namespace charactermodel
