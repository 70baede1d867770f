#pragma once

// Character model: a drive stage's effective character from its voicing, CUSTOM switch and
// macros, and the auto-gain it hands the stage with it. Pure functions of the values taken for a
// block; the engine applies them to its drive stages.

#include <array>

#include "engine/Character.h"
#include "engine/ParameterSnapshot.h"
#include "engine/drive/FuzzChain.h"

namespace charactermodel
{
using CharacterValues = std::array<float, character::NUM_PARAMS>;
using MacroValues = std::array<float, character::NUM_MACROS>;

// Effective character of drive slot 0..4 (clamped) / of a user strip.
CharacterValues effectiveDriveCharacter (int slot, const ParameterSnapshot::DriveSlot& values);
CharacterValues effectiveUserCharacter (const ParameterSnapshot::UserStrip& values);

// Applies drive slot 0..4's character (clamped) / a user strip's character (its drive choice's
// voicing, its profile's row) to a drive stage. Allocation-free.
void applyDriveCharacter (FuzzChain& chain, int slot, const ParameterSnapshot::DriveSlot& values) noexcept;
void applyUserCharacter (FuzzChain& chain, const ParameterSnapshot::UserStrip& values) noexcept;

// Sets a drive stage's settings from effective values, a voicing row, an auto-gain row and the
// raw macro values; redesigns only the filters whose input changed. Allocation-free.
void applyCharacter (FuzzChain& chain, const CharacterValues& values, const float* voicingRow, const float* compRow,
                     const MacroValues& macros) noexcept;
} // namespace charactermodel
