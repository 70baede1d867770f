#include "state/UserPresets.h"

#include "state/StateRestore.h"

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

juce::File fileFor (const juce::String& name)
{
    const auto legalName = juce::File::createLegalFileName (name.trim()).trim();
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
