/*
 * Processor stubs: preparing and latency do nothing, and every block is cleared.
 */
#include "PluginProcessor.h"

void TundrelProcessor::prepareToPlay (double, int) {}

void TundrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

void TundrelProcessor::refreshLatency() {}
