#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// Plain parameter values by id (each in its parameter's own range and unit), applied in order.
using PresetValues = std::vector<std::pair<juce::String, float>>;

// The tree a parsed host state or preset restores to. Only what the state format knows gets
// in: the root's properties the program uses (the first of each name, as text) and the first
// PARAM of each parameter; the state is upgraded to the current version, every value is read
// with bounds and ends finite and in its parameter's range (unreadable or not finite: the
// default), and every parameter the state lacks keeps its current value. One linear pass over
// the document: hostile sizes cost what they weigh and nothing else of them reaches the tree.
juce::ValueTree restoredStateTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& apvts);

// The parameter tree as state XML at the current version. Each value is written so that a
// restore of it followed by a save gives the same text.
std::unique_ptr<juce::XmlElement> savedStateXml (juce::AudioProcessorValueTreeState& apvts);

// Resets every parameter to its default, then applies the values in order. Unknown ids and
// non-finite values are skipped, so those parameters stay at their defaults.
void applyPresetValues (juce::AudioProcessorValueTreeState& apvts, const PresetValues& values);

// Choice index of fixed strip `source` in the sidechain source list of fixed strip `strip`
// (both by id); a strip asked to duck from itself, or an unknown id, gets "OFF".
int duckSourceChoice (const char* strip, const char* source);
