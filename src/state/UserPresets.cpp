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

juce::StringArray TundrelProcessor::workspacePropertyNames()
{
    return { "freqView", "expertMode" };
}

bool TundrelProcessor::saveUserPreset (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);

    const auto file = getUserPresetDir().getChildFile (juce::File::createLegalFileName (name) + ".xml");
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
