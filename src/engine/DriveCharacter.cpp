// The drive character the engine applies to its drive stages and reports to the editor: the
// fixed drive slots' and the user strips', each from its macros and voicing.

#include "engine/Engine.h"

#include <algorithm>

Engine::CharacterValues Engine::effectiveCharacter (int slot) const
{
    const int d = std::clamp (slot, 0, numDriveSlots - 1);
    return charactermodel::effectiveDriveCharacter (d, ParameterSnapshot::readDriveSlot (params.driveSlotParams[d]));
}

Engine::CharacterValues Engine::effectiveUserCharacter (int slot) const
{
    return charactermodel::effectiveUserCharacter (ParameterSnapshot::readUserStrip (params, std::clamp (slot, 0, numUserStrips - 1)));
}

void Engine::updateCharacter (int slot, const ParameterSnapshot& values)
{
    charactermodel::applyDriveCharacter (fuzz[(size_t) slot], slot, values.driveSlot[(size_t) slot]);
}

void Engine::updateUserCharacter (int slot, const ParameterSnapshot& values)
{
    charactermodel::applyUserCharacter (userFuzz[(size_t) (2 * slot)], values.user[(size_t) slot]);
}
