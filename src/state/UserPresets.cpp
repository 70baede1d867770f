#include "PluginProcessor.h"

#include "state/StateRestore.h"
#include "state/StateXml.h"

juce::File TundrelProcessor::getUserPresetDir() const
{
    const auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile ("Quellcraft")
                         .getChildFile ("Tundrel")
                         .getChildFile ("Presets");
    dir.createDirectory();
    return dir;
}

juce::File TundrelProcessor::userPresetFileFor (const juce::String& name) const
{
    const auto legalName = juce::File::createLegalFileName (name.trim()).trim();
    if (legalName.isEmpty())
        return {};
    return getUserPresetDir().getChildFile (legalName + ".xml");
}

// Properties of the editor's window, not of the sound: a preset neither stores nor changes them.
// The demonstration hook is among them, so a shared preset can never drive someone's window.
juce::StringArray TundrelProcessor::workspacePropertyNames()
{
    return { "freqView", "expertMode", "benchUiDemo" };
}

bool TundrelProcessor::saveUserPreset (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);

    const auto file = userPresetFileFor (name);
    if (file == juce::File())
        return false;

    auto xml = savedStateXml (apvts);
    if (xml == nullptr)
        return false;

    for (const auto& property : workspacePropertyNames())
        xml->removeAttribute (property);

    return xml->writeTo (file);
}

bool TundrelProcessor::loadUserPresetFile (const juce::File& file)
{
    const auto xml = statexml::parsePresetFile (file);
    if (xml == nullptr)
        return false;

    {
        const juce::ScopedLock lock (stateLock);
        if (! xml->hasTagName (apvts.state.getType().toString()))
            return false;

        // The workspace describes the editor's view, not the sound: it stays as it is.
        juce::NamedValueSet workspace;
        for (const auto& property : workspacePropertyNames())
            if (apvts.state.hasProperty (property))
                workspace.set (property, apvts.state.getProperty (property));

        apvts.replaceState (restoredStateTree (*xml, apvts));

        for (const auto& property : workspacePropertyNames())
            apvts.state.removeProperty (property, nullptr);
        for (const auto& property : workspace)
            apvts.state.setProperty (property.name, property.value, nullptr);
    }
    triggerAsyncUpdate();
    return true;
}
