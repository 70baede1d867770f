// The engine driven on its own, without the plug-in shell: parameters bound to plain values, a
// buffer laid out as a host lays it out, one call per block.

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>

// Only the RAW group powered (every other parameter unbound reads 0: no group, 0 dB, no limiter,
// no glue): the DI reaches both main outputs through the RAW strip, centred at -3 dB, from the
// first sample; the direct outs stay silent and the engine reports the RAW level.
TEST (EngineStandalone, RendersTheRawStripWithoutTheProcessor)
{
    EngineParameters parameters;
    std::atomic<float> rawGroupOn { 1.0f };
    parameters.groupOnParam[strips::rawGroup].bind (&rawGroupOn, 1.0f);

    Engine engine (parameters);
    Engine::ChannelLayout layout;
    layout.directOutputs[0] = 2; // SUB's direct out on: channels 2 and 3
    constexpr int n = 256;
    engine.prepare (48000.0, n, layout);
    EXPECT_EQ (engine.latencySamples(), 0);

    juce::AudioBuffer<float> buffer (4, n);
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (block * n + i)));
        const juce::AudioBuffer<float> input (buffer);

        engine.process (buffer, layout, false);

        for (int i = 0; i < n; ++i)
        {
            const float expected = 0.70710677f * input.getSample (0, i);
            ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-6f) << "block " << block << ", sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), expected, 1.0e-6f) << "block " << block << ", sample " << i;
        }
        EXPECT_EQ (buffer.getMagnitude (2, 0, n), 0.0f);
        EXPECT_EQ (buffer.getMagnitude (3, 0, n), 0.0f);
    }
    EXPECT_GT (engine.diLevel.load(), 0.3f);
    EXPECT_EQ (engine.stripLevel (0), 0.0f);
}
