#pragma once

// A processor under test with its host-side buffer: parameter writes by identifier, a
// deterministic bass DI, and block-by-block processing.

#include "GoldenRender.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace enginetest
{
// A bass-like DI: a 55 Hz fundamental with a few harmonics, peak about 0.5.
inline float bassDI (double sampleRate, long long sampleIndex)
{
    const double t = (double) sampleIndex / sampleRate;
    const double w = 2.0 * juce::MathConstants<double>::pi * 55.0 * t;
    return (float) (0.25 * std::sin (w) + 0.12 * std::sin (2.0 * w + 0.3) + 0.07 * std::sin (3.0 * w + 1.1)
                    + 0.04 * std::sin (5.0 * w + 0.7) + 0.02 * std::sin (9.0 * w + 2.0));
}

struct EngineRig
{
    explicit EngineRig (double rate = 48000.0, int block = 512, bool mono = false)
        : sampleRate (rate), blockSize (block)
    {
        processor = std::make_unique<TundrelProcessor>();

        if (mono)
        {
            auto layout = processor->getBusesLayout();
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            processor->setBusesLayout (layout);
        }
    }

    TundrelProcessor& proc() { return *processor; }

    void enableDirectOuts (std::initializer_list<int> buses)
    {
        auto layout = processor->getBusesLayout();
        for (int bus : buses)
            layout.outputBuses.getReference (bus) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (processor->setBusesLayout (layout));
    }

    void prepare()
    {
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* param = processor->apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    // Runs the listened-parameter refresh (impulse-response loads, latency) now.
    void refresh()
    {
        processor->cancelPendingUpdate();
        processor->handleAsyncUpdate();
    }

    int totalChannels() const
    {
        return juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    }

    // Processes one block of n samples of the bass DI on every main-input channel.
    juce::AudioBuffer<float>& process (int n, float inputGain = 1.0f)
    {
        buffer.setSize (totalChannels(), n, false, false, true);
        buffer.clear();
        const int numIn = processor->getChannelCountOfBus (true, 0);

        for (int i = 0; i < n; ++i)
        {
            const float x = inputGain * bassDI (sampleRate, position + i);
            for (int ch = 0; ch < numIn; ++ch)
                buffer.setSample (ch, i, x);
        }

        position += n;
        processor->processBlock (buffer, midi);
        return buffer;
    }

    // Keeps processing in real time until the convolutions have had time to swap in new responses.
    void processFor (double seconds, int n = -1)
    {
        if (n < 0)
            n = blockSize;
        const int blocks = (int) std::ceil (seconds * sampleRate / n);
        for (int b = 0; b < blocks; ++b)
        {
            process (n);
            std::this_thread::sleep_for (std::chrono::microseconds ((long long) (1.0e6 * n / sampleRate)));
        }
    }

    float level (int strip) const { return processor->engine.stripLevels[strip].load(); }

    // The output bus carrying a fixed strip's direct out: its place in the display order + 1.
    static int directOutBusOf (int strip)
    {
        const auto& order = TundrelProcessor::displayOrder;
        return 1 + (int) (std::find (order.begin(), order.end(), strip) - order.begin());
    }

    // A fixed strip's signal as its direct out carries it: the left channel over the strip's pan
    // and fader gains. Its direct out must be on, its fader settled and its pan short of hard right.
    std::vector<float> stripSignal (int strip, const juce::AudioBuffer<float>& out)
    {
        const juce::String id (TundrelProcessor::channels[(size_t) strip].id);
        const float pan = strip == 0 ? 0.0f : processor->apvts.getRawParameterValue (id + "_pan")->load();
        const float fader = std::pow (10.0f, 0.05f * processor->apvts.getRawParameterValue (id + "_gain")->load());
        const float left = std::cos ((pan * 0.5f + 0.5f) * juce::MathConstants<float>::halfPi) * fader;
        const int channel = processor->getChannelIndexInProcessBlockBuffer (false, directOutBusOf (strip), 0);
        std::vector<float> x ((size_t) out.getNumSamples());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = out.getSample (channel, (int) i) / left;
        return x;
    }

    double sampleRate;
    int blockSize;
    long long position = 0;
    std::unique_ptr<TundrelProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

using Settings = std::vector<std::pair<juce::String, float>>;

// Everything sounding at once (the golden renders' rig).
inline Settings fullRig()
{
    return golden::everyStrip();
}

inline void apply (EngineRig& rig, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        rig.set (id, value);
}

inline float peakOf (const float* x, int n)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

inline float rmsOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0f : (float) std::sqrt (sum / (double) x.size());
}
} // namespace enginetest
