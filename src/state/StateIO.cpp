/*
 * Saves and restores the processor state under stateLock. A restore parses the blob, ignores a
 * root whose tag differs from the tree's type, replaces the tree with restoredStateTree, then
 * triggers an async update outside the lock.
 */
#include "PluginProcessor.h"

#include "state/StateRestore.h"
#include "state/StateXml.h"

void TundrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    if (auto xml = savedStateXml (apvts))
        copyXmlToBinary (*xml, destData);
}

void TundrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = statexml::parseStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    {
        const juce::ScopedLock lock (stateLock);
        if (! xml->hasTagName (apvts.state.getType().toString()))
            return;
        apvts.replaceState (restoredStateTree (*xml, apvts));
    }
    triggerAsyncUpdate();
}
