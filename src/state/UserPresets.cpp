#include "state/UserPresets.h"

#include "state/StateRestore.h"

#include <string>

namespace userpresets
{
juce::File folder()
{
    const auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile ("Quellcraft")
                         .getChildFile ("Tundrel")
                         .getChildFile ("Presets");
    dir.createDirectory();
    return dir;
}

namespace
{
// A file name takes at most 255 bytes. The save first writes a temporary file beside the preset,
// named after it with "_temp" and up to eight hex digits added, so a name leaves room for those.
constexpr int maxFileNameBytes = 255;
constexpr int maxNameBytes = maxFileNameBytes - (int) std::char_traits<char>::length ("_temp01234567.xml");

// The longest start of `text` that takes at most `maxBytes` bytes in UTF-8, ending on a whole character.
juce::String withinBytes (const juce::String& text, int maxBytes)
{
    const auto start = text.getCharPointer();
    auto end = start;

    for (auto next = end; ! next.isEmpty(); end = next)
    {
        ++next;
        if (next.getAddress() - start.getAddress() > maxBytes)
            break;
    }

    return { start, end };
}
} // namespace

juce::File fileFor (const juce::String& name)
{
    // The framework keeps a name to 128 characters, which in UTF-8 can be far more than a file
    // name may take: the name is kept to whole characters within the bytes left.
    const auto legalName = withinBytes (juce::File::createLegalFileName (name.trim()).trim(), maxNameBytes).trimEnd();
    if (legalName.isEmpty())
        return {};
    return folder().getChildFile (legalName + ".xml");
}

// The demonstration hook is among them, so a shared preset can never drive someone's window.
juce::StringArray workspacePropertyNames()
{
    return { "freqView", "expertMode", "benchUiDemo" };
}

std::unique_ptr<juce::XmlElement> presetXml (juce::AudioProcessorValueTreeState& apvts)
{
    auto xml = savedStateXml (apvts);
    if (xml != nullptr)
        for (const auto& property : workspacePropertyNames())
            xml->removeAttribute (property);
    return xml;
}

bool restore (juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& preset)
{
    if (! preset.hasTagName (apvts.state.getType().toString()))
        return false;

    juce::NamedValueSet workspace;
    for (const auto& property : workspacePropertyNames())
        if (apvts.state.hasProperty (property))
            workspace.set (property, apvts.state.getProperty (property));

    apvts.replaceState (restoredStateTree (preset, apvts));

    for (const auto& property : workspacePropertyNames())
        apvts.state.removeProperty (property, nullptr);
    for (const auto& property : workspace)
        apvts.state.setProperty (property.name, property.value, nullptr);
    return true;
}
} // namespace userpresets
