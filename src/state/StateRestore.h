#pragma once

#include "PluginProcessor.h"

// Upgrades a parsed state and completes it so that the parameter tree can take it whole:
// every value it applies is finite and in its parameter's range, and every parameter it
// lacks keeps the value it has now.
void prepareStateForRestore (juce::XmlElement& xml, juce::AudioProcessorValueTreeState& apvts);

// Resets every parameter to its default, then applies the values in order. Unknown ids and
// non-finite values are skipped, so those parameters stay at their defaults.
void applyPresetValues (TundrelProcessor& processor, const TundrelProcessor::PresetValues& values);

// Choice index of fixed strip `source` in the sidechain source list of fixed strip `strip`
// (both by id); a strip asked to duck from itself, or an unknown id, gets "OFF".
int duckSourceChoice (const char* strip, const char* source);
