#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// User preset files: the state XML as plain text without the workspace properties, one file per
// preset. The caller serialises these against other users of the parameter tree.
namespace userpresets
{
// The user's preset folder, created when missing.
juce::File folder();
// The file a preset of this name is saved as: its legal characters, cut at a whole character
// where the file name would grow too long in bytes. None when the name has no legal characters.
juce::File fileFor (const juce::String& name);

// Properties of the editor's window, not of the sound: a preset neither stores nor changes them.
juce::StringArray workspacePropertyNames();

// The parameter tree as a preset's XML.
std::unique_ptr<juce::XmlElement> presetXml (juce::AudioProcessorValueTreeState& apvts);
// Replaces the tree with a preset's, keeping the workspace properties as they are. False, and
// nothing changed, when the XML is not a state.
bool restore (juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& preset);
} // namespace userpresets
