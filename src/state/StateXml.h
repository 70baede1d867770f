#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading stored states and preset files, which may come from anywhere.
namespace statexml
{
// A real preset file is tens of kilobytes; anything past this is refused before it is parsed.
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;

// Parses text as XML when it is valid UTF-8 in the plain shape our states have (see StateShape
// in the source); anything else gives nothing, like text that does not parse.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

// Reads the framework's state envelope (magic, length, UTF-8 text) and parses its text.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

// True for a regular file (links followed): a pipe or a device would block whoever opens it.
bool isRegularFile (const juce::File& file);

// Reads and parses a regular preset file of at most maxPresetFileBytes. Only the file itself is
// read: references to other files inside it are never followed.
std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file);
} // namespace statexml
