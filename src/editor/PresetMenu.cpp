/*
 * Builds the preset box's list of headings, separators and items, fills a ComboBox from it,
 * gathers the user preset files, and turns a selected id back into what it asks for. entries and
 * choiceFor share one id scheme (factory preset i is i + 1, user file i is 100 + i, the commands
 * are negative), so an id maps back to the listed item only when both get the same counts.
 */
#include "editor/PresetMenu.h"

#include "state/StateXml.h"

namespace tdx::presetmenu
{
std::vector<Entry> entries (const juce::StringArray& factoryNames, const juce::StringArray& factoryCategories,
                            const juce::Array<juce::File>& userFiles)
{
    using Kind = Entry::Kind;
    std::vector<Entry> list;
    juce::String category;

    // Headings follow changes of category, so presets of one category must be adjacent: categories
    // Bass, Bass, Keys give heading Bass, items 1 and 2, a separator, heading Keys and item 3, and
    // a category that comes back later gets a second heading.
    for (int i = 0; i < factoryNames.size(); ++i)
    {
        if (factoryCategories[i] != category)
        {
            // No separator goes before the first heading.
            if (category.isNotEmpty())
                list.push_back ({ Kind::separator, {}, 0 });
            category = factoryCategories[i];
            list.push_back ({ Kind::heading, category, 0 });
        }
        list.push_back ({ Kind::item, factoryNames[i], i + 1 });
    }

    if (! userFiles.isEmpty())
    {
        list.push_back ({ Kind::separator, {}, 0 });
        list.push_back ({ Kind::heading, "User", 0 });
        for (int i = 0; i < userFiles.size(); ++i)
            list.push_back ({ Kind::item, userFiles[i].getFileNameWithoutExtension(), firstUserId + i });
    }

    list.push_back ({ Kind::separator, {}, 0 });
    list.push_back ({ Kind::item, juce::String::fromUTF8 ("Save current\xe2\x80\xa6"), saveCommandId });
    list.push_back ({ Kind::item, juce::String::fromUTF8 ("Import Sonderlift preset\xe2\x80\xa6"), importCommandId });
    return list;
}

void fill (juce::ComboBox& box, const std::vector<Entry>& list)
{
    // Cleared without notification, so refilling does not look like a user's selection.
    box.clear (juce::dontSendNotification);

    for (const auto& entry : list)
    {
        switch (entry.kind)
        {
            case Entry::Kind::heading: box.addSectionHeading (entry.text); break;
            case Entry::Kind::separator: box.addSeparator(); break;
            case Entry::Kind::item: box.addItem (entry.text, entry.id); break;
        }
    }
}

juce::Array<juce::File> userPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    // Only the folder itself is searched (false turns recursion off), for files matching "*.xml".
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.xml", juce::File::findFiles))
        if (statexml::isRegularFile (entry.getFile()))
            files.add (entry.getFile());
    return files;
}

Choice choiceFor (int id, int factoryCount, int userFileCount)
{
    using Kind = Choice::Kind;
    // The commands are checked first; an id in neither range gives Kind::none, so with 2 user
    // files id 101 is user file 1 while id 102 is none.
    if (id == saveCommandId)
        return { Kind::save, 0 };
    if (id == importCommandId)
        return { Kind::import, 0 };
    if (id >= 1 && id <= factoryCount)
        return { Kind::factory, id - 1 };
    if (id >= firstUserId && id - firstUserId < userFileCount)
        return { Kind::user, id - firstUserId };
    return {};
}
} // namespace tdx::presetmenu
