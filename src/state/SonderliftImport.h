#pragma once

#include "state/StateRestore.h"

#include <optional>

// Presets of the maker's other product, Sonderlift, translated into this plug-in's parameters.
namespace sonderliftimport
{
// Where Sonderlift keeps its presets.
juce::File presetFolder();

// The values that recreate a Sonderlift preset here, and a note on what the translation changed;
// nothing when the XML is not a Sonderlift preset.
std::optional<PresetValues> translate (const juce::XmlElement& preset, juce::String& note);
} // namespace sonderliftimport
