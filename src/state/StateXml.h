#pragma once

#include "state/NumberReader.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// Reading stored states and preset files, which may come from anywhere.
namespace statexml
{
// A real preset file is tens of kilobytes; anything past this is refused before it is parsed.
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;

// Parses text as XML when it is valid UTF-8 in the plain shape our states have (see StateShape
// in the source); anything else gives nothing, like text that does not parse.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

// Reads text that parse accepts but keeps only what the state format knows: the root element
// with the properties the program stores (isStateProperty) and its direct "PARAM" children
// (tag compared ignoring case) with "id" and "value"; the first attribute of each name counts.
// Builds the result in one pass without the framework's parser, so a document costs what it
// weighs, whatever its number of attributes, elements or names.
std::unique_ptr<juce::XmlElement> parseState (const juce::String& text);

// The root attributes a stored state carries: the state-tree properties and "stateVersion".
bool isStateProperty (std::string_view name);

// Reads the framework's state envelope (magic, length, UTF-8 text) and parses its text with parseState.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

// True for a regular file (links followed): a pipe or a device would block whoever opens it.
bool isRegularFile (const juce::File& file);

// Reads a file of at most maxBytes and parses it with parse. Only the file itself is read:
// references to other files inside it are never followed. A file that reports no size (also
// pipes and devices) is never opened, so nothing at the path can block the read.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes);

// Reads a preset file of at most maxPresetFileBytes as parseFile does and parses it with
// parseState.
std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file);

// An attribute read as a number by readNumber; an absent attribute gives no value either.
std::optional<double> numberAttribute (const juce::XmlElement& element, juce::StringRef name);
} // namespace statexml
