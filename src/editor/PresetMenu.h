#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// What the header's preset box lists and what each of its ids means: the factory presets under
// their category headings, the user preset files, and the two commands. Message thread.
namespace tdx::presetmenu
{
inline constexpr int firstUserId = 100;
// The commands have negative ids, so no count of factory presets or user files can reach them.
inline constexpr int saveCommandId = -1, importCommandId = -2;

struct Entry
{
    enum class Kind { heading, separator, item };
    Kind kind = Kind::item;
    juce::String text;
    int id = 0; // items only
};

// Factory preset i gets id i + 1 and is listed under its category; user file i gets id 100 + i
// under "User" (left out when there are none); the commands come last.
std::vector<Entry> entries (const juce::StringArray& factoryNames, const juce::StringArray& factoryCategories,
                            const juce::Array<juce::File>& userFiles);

// Clears the box without notification and fills it with `entries`.
void fill (juce::ComboBox&, const std::vector<Entry>&);

// The "*.xml" files directly in `folder` that are regular files (a pipe or device would block the
// reader), links followed, hidden files included, in the order the folder lists them.
juce::Array<juce::File> userPresetFiles (const juce::File& folder);

// What a selected id asks for.
struct Choice
{
    enum class Kind { none, factory, user, save, import };
    Kind kind = Kind::none;
    int index = 0; // factory preset or user file
};
Choice choiceFor (int id, int factoryCount, int userFileCount);
} // namespace tdx::presetmenu
