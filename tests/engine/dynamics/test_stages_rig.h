#pragma once

// A prepared processor on which the ducking step can be run, with the host buffer laid out as the
// framework does: main input/output channels first, then the sidechain; and the input and output
// stages run on plain buffers.

#include "EngineRig.h"
#include "engine/dynamics/InputStage.h"
#include "engine/dynamics/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace stagetest
{
inline float toDb (float gain)
{
    return 20.0f * std::log10 (gain);
}

inline float fromDb (float dB)
{
    return std::pow (10.0f, 0.05f * dB);
}

struct StageRig : enginetest::EngineRig
{
    static constexpr int block = 480;

    TundrelProcessor& p = proc();
    juce::AudioBuffer<float> io { 4, block };   // main input/output, then the sidechain
    ParameterSnapshot values;                   // what the stages read: taken again after every write

    explicit StageRig (double rate = 48000.0, int mainOutChannels = 2, bool sidechain = false)
        : EngineRig (rate, block, mainOutChannels == 1)
    {
        if (sidechain)
        {
            auto layout = p.getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            EXPECT_TRUE (p.setBusesLayout (layout));
        }

        p.setRateAndBufferSizeDetails (rate, block);
        prepare();
        values.readFrom (p.parameters);
    }

    void set (const juce::String& id, float plainValue)
    {
        EngineRig::set (id, plainValue);
        values.readFrom (p.parameters);
    }

    Engine::BlockContext context (int n) const
    {
        Engine::BlockContext ctx { values };
        ctx.n = n;
        ctx.numIn = p.getChannelCountOfBus (true, 0);
        return ctx;
    }

    // Fills the main input (every channel with the same signal) for samples [start, start + n).
    void feedInput (int start, int n, const std::function<float (int)>& signal)
    {
        for (int c = 0; c < p.getChannelCountOfBus (true, 0); ++c)
            for (int i = 0; i < n; ++i)
                io.setSample (c, i, signal (start + i));
    }
};

// An input stage prepared at 48 kHz, fed a stereo input with the same signal on both channels in
// blocks of StageRig::block; it keeps every sample it handed on.
struct InputRig
{
    static constexpr double rate = 48000.0;
    static constexpr int block = StageRig::block;

    InputStage stage;
    InputStage::Settings settings;
    juce::AudioBuffer<float> input { 2, block };
    std::vector<float> raw, di, gatedRaw;

    InputRig() { stage.prepare (rate); }

    // Runs `total` samples of the signal through the stage; returns the DI of this run.
    std::vector<float> run (int total, const std::function<float (int)>& signal)
    {
        const size_t first = di.size();

        for (int start = 0; start < total; start += block)
        {
            const int n = juce::jmin (block, total - start);

            for (int c = 0; c < input.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    input.setSample (c, i, signal (start + i));

            runBlock (n);
        }

        return { di.begin() + (std::ptrdiff_t) first, di.end() };
    }

    // Runs the first n samples of `input` as one block.
    void runBlock (int n)
    {
        const size_t at = di.size();

        for (auto* signal : { &raw, &di, &gatedRaw })
            signal->resize (at + (size_t) n, 0.0f);

        stage.process (input, input.getNumChannels(), n, settings,
                       { raw.data() + at, di.data() + at, gatedRaw.data() + at });
    }
};

// An output stage prepared at 48 kHz writing a main output of one or two channels in blocks of
// StageRig::block. The RAW strip plays the raw DI.
struct OutputRig
{
    static constexpr double rate = 48000.0;
    static constexpr int block = StageRig::block;

    OutputStage stage;
    OutputStage::Settings settings;
    juce::AudioBuffer<float> output;
    std::vector<float> mixLeft = std::vector<float> ((size_t) block), mixRight = mixLeft, raw = mixLeft;
    float rawLevel = 0.0f;   // what the last block returned for the meter

    explicit OutputRig (int mainOutChannels = 2) : output (mainOutChannels, block) { stage.prepare (rate); }

    // Runs `total` samples of the given mix (side 0 left, 1 right) and raw DI; returns the main
    // output channels.
    std::vector<std::vector<float>> run (int total, const std::function<float (int, int)>& mixSignal,
                                         const std::function<float (int)>& rawSignal = {})
    {
        std::vector<std::vector<float>> out ((size_t) output.getNumChannels());

        for (int start = 0; start < total; start += block)
        {
            const int n = juce::jmin (block, total - start);

            for (int i = 0; i < n; ++i)
            {
                mixLeft[(size_t) i] = mixSignal (0, start + i);
                mixRight[(size_t) i] = mixSignal (1, start + i);
                raw[(size_t) i] = rawSignal ? rawSignal (start + i) : 0.0f;
            }

            rawLevel = stage.process ({ mixLeft.data(), mixRight.data(), raw.data(), raw.data() }, output,
                                      output.getNumChannels(), n, settings);

            for (int c = 0; c < output.getNumChannels(); ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), output.getReadPointer (c), output.getReadPointer (c) + n);
        }

        return out;
    }
};

// Peak magnitude of samples [from, to).
inline float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;

    for (size_t i = from; i < to && i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));

    return peak;
}

inline std::function<float (int)> sine (double hz, float amplitude, double rate)
{
    return [=] (int i) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate); };
}
} // namespace stagetest
