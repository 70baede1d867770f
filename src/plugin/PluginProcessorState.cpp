// The processor's state and preset operations: the state code does the work, the processor
// serialises it against other users of the parameter tree and refreshes the engine afterwards.

#include "plugin/PluginProcessor.h"

#include "state/FactoryPresets.h"
#include "state/SonderliftImport.h"
#include "state/StateRestore.h"
#include "state/StateXml.h"
#include "state/UserPresets.h"

void TundrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The tree is serialised under the lock. If no XML is produced, destData is left unchanged.
    const juce::ScopedLock lock (stateLock);
    if (auto xml = savedStateXml (apvts))
        copyXmlToBinary (*xml, destData);
}

void TundrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Parsing happens outside the lock. A blob that fails to parse leaves the current state
    // untouched.
    const auto xml = statexml::parseStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    {
        const juce::ScopedLock lock (stateLock);
        // XML whose root tag differs from the tree type is ignored.
        if (! xml->hasTagName (apvts.state.getType().toString()))
            return;
        apvts.replaceState (restoredStateTree (*xml, apvts));
    }
    // The engine refresh is scheduled after the lock is released, so it runs on the message thread
    // against the restored values.
    triggerAsyncUpdate();
}

juce::StringArray TundrelProcessor::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add (preset.name);
    return names;
}

juce::StringArray TundrelProcessor::getFactoryPresetCategories() const
{
    juce::StringArray categories;
    for (const auto& preset : factoryPresets())
        categories.add (preset.category);
    return categories;
}

void TundrelProcessor::loadFactoryPreset (int index)
{
    const auto& presets = factoryPresets();
    // Indices outside the factory list are ignored.
    if (index < 0 || index >= (int) presets.size())
        return;

    const juce::ScopedLock lock (stateLock);
    applyPresetValues (apvts, presets[(size_t) index].values);
}

juce::File TundrelProcessor::getUserPresetDir() const
{
    return userpresets::folder();
}

juce::File TundrelProcessor::userPresetFileFor (const juce::String& name) const
{
    return userpresets::fileFor (name);
}

bool TundrelProcessor::saveUserPreset (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);

    const auto file = userpresets::fileFor (name);
    // An empty File means no file could be made for the name, so nothing is written.
    if (file == juce::File())
        return false;

    const auto xml = userpresets::presetXml (apvts);
    return xml != nullptr && xml->writeTo (file);
}

bool TundrelProcessor::loadUserPresetFile (const juce::File& file)
{
    const auto xml = statexml::parsePresetFile (file);
    if (xml == nullptr)
        return false;

    {
        const juce::ScopedLock lock (stateLock);
        // On a failed restore the function returns false before any refresh is triggered.
        if (! userpresets::restore (apvts, *xml))
            return false;
    }
    triggerAsyncUpdate();
    return true;
}

juce::File TundrelProcessor::sonderliftPresetDir() const
{
    return sonderliftimport::presetFolder();
}

bool TundrelProcessor::describeSonderliftPreset (const juce::XmlElement& preset, juce::String& note) const
{
    // Only whether translation succeeds is used; the values are discarded while note receives the
    // description.
    return sonderliftimport::translate (preset, note).has_value();
}

bool TundrelProcessor::importSonderliftPreset (const juce::File& file, juce::String& note)
{
    const auto xml = statexml::parsePresetFile (file);
    if (xml == nullptr)
        return false;

    // The preset is translated before the lock is taken, and only a successful translation is
    // applied.
    const auto values = sonderliftimport::translate (*xml, note);
    if (! values.has_value())
        return false;

    {
        const juce::ScopedLock lock (stateLock);
        applyPresetValues (apvts, *values);
    }
    triggerAsyncUpdate();
    return true;
}
