#pragma once

#include "state/StateRestore.h"

#include <vector>

struct FactoryPreset
{
    juce::String name;
    juce::String category;
    PresetValues values;
};

// The nine factory presets in menu order; each applies over the defaults.
const std::vector<FactoryPreset>& factoryPresets();
