#include "PluginProcessor.h"

void TundrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TundrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    {
        const juce::ScopedLock lock (stateLock);
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
    }
    triggerAsyncUpdate();
}
