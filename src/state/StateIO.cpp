#include "PluginProcessor.h"

#include "state/Migration.h"
#include "state/StateRestore.h"
#include "state/StateXml.h"

void TundrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    if (auto xml = apvts.copyState().createXml())
    {
        xml->setAttribute ("stateVersion", currentStateVersion);
        copyXmlToBinary (*xml, destData);
    }
}

void TundrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = statexml::parseStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    {
        const juce::ScopedLock lock (stateLock);
        prepareStateForRestore (*xml, apvts);
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
    }
    triggerAsyncUpdate();
}
