// The engine driven on its own, without the plug-in shell: each block's parameter values handed
// over as plain numbers, a buffer laid out as a host lays it out, one call per block.

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Only the RAW group powered (every other value 0: no group, 0 dB, no limiter, no glue): the DI
// reaches both main outputs through the RAW strip, centred at -3 dB and scaled by what the values
// say from the first sample on; the direct outs stay silent and the engine reports the RAW level.
// The bound parameters are left unbound throughout: the values handed over are what is heard.
TEST (EngineStandalone, RendersTheRawStripFromPlainValues)
{
    constexpr float centre = 0.70710677f;
    const float minus6dB = std::pow (10.0f, -0.3f);
    struct Case
    {
        const char* name;
        std::function<void (ParameterSnapshot&)> change;
        float gain;       // output over input
        float rawLevel;   // the RAW meter: the DI's peak (0.5) times the fader
    };
    const Case cases[] = {
        { "as it is", [] (ParameterSnapshot&) {}, centre, 0.5f },
        { "RAW at -6 dB", [] (ParameterSnapshot& v) { v.rawGainDb = -6.0f; }, centre * minus6dB, 0.5f * minus6dB },
        { "RAW inverted", [] (ParameterSnapshot& v) { v.rawPhaseInverted = true; }, -centre, 0.5f },
        { "output at -6 dB", [] (ParameterSnapshot& v) { v.outGainDb = -6.0f; }, centre * minus6dB, 0.5f },
        { "RAW muted", [] (ParameterSnapshot& v) { v.rawMute = true; }, 0.0f, 0.0f },
        { "RAW group off", [] (ParameterSnapshot& v) { v.groupOn[strips::rawGroup] = false; }, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const EngineParameters unbound;
        Engine engine (unbound);
        Engine::ChannelLayout layout;
        layout.directOutputs[0] = 2; // SUB's direct out on: channels 2 and 3
        constexpr int n = 256;
        engine.prepare (48000.0, n, layout);
        EXPECT_EQ (engine.latencySamples(), 0) << c.name;

        ParameterSnapshot values;
        values.groupOn[strips::rawGroup] = true;
        c.change (values);

        juce::AudioBuffer<float> buffer (4, n);
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (block * n + i)));
            const juce::AudioBuffer<float> input (buffer);

            engine.process (buffer, layout, false, values);

            for (int i = 0; i < n; ++i)
            {
                const float expected = c.gain * input.getSample (0, i);
                ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-6f) << c.name << ", block " << block << ", sample " << i;
                ASSERT_NEAR (buffer.getSample (1, i), expected, 1.0e-6f) << c.name << ", block " << block << ", sample " << i;
            }
            EXPECT_EQ (buffer.getMagnitude (2, 0, n), 0.0f) << c.name;
            EXPECT_EQ (buffer.getMagnitude (3, 0, n), 0.0f) << c.name;
        }
        EXPECT_NEAR (engine.diLevel.load(), c.rawLevel, 0.001f) << c.name;
        EXPECT_EQ (engine.stripLevel (0), 0.0f) << c.name;
    }
}
