#include "PluginProcessor.h"

void TundrelProcessor::prepareToPlay (double, int) {}

void TundrelProcessor::releaseResources() {}

void TundrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

double TundrelProcessor::getTailLengthSeconds() const
{
    return 0.6;
}

void TundrelProcessor::refreshLatency() {}
