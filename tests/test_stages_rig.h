#pragma once

// A prepared processor on which the output stages and the ducking step can be run one at a time,
// with the host buffer laid out as the framework does: main input/output channels first, then the
// sidechain; and an input stage run on plain buffers.

#include "EngineRig.h"
#include "engine/InputStage.h"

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

    // Runs steps 16 to 19 over `total` samples with the given mix (left, right) and raw DI; returns
    // the main output channels.
    std::vector<std::vector<float>> runOutputStages (int total,
                                                     const std::function<float (int, int)>& mixSignal,
                                                     const std::function<float (int)>& raw = {})
    {
        const int numOut = p.getChannelCountOfBus (false, 0);
        std::vector<std::vector<float>> out ((size_t) numOut);

        for (int start = 0; start < total; start += block)
        {
            const int n = juce::jmin (block, total - start);
            auto ctx = context (n);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    p.engine.mix.setSample (c, i, mixSignal (c, start + i));

            for (int i = 0; i < n; ++i)
                p.engine.rawDI.setSample (0, i, raw ? raw (start + i) : 0.0f);

            p.engine.applyGlue (ctx);
            p.engine.writeMainOutput (io, ctx);
            p.engine.applyAudition (io, ctx);
            p.engine.applyBandListen (io, ctx);
            p.engine.limitOutput (io, ctx);

            for (int c = 0; c < numOut; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), io.getReadPointer (c), io.getReadPointer (c) + n);
        }

        return out;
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
