// The input and output stages on plain buffers; the analyser feed and the tail on a prepared processor.

#include "test_stages_rig.h"

using namespace stagetest;

namespace
{
constexpr float ceiling = 0.9885531f;

float at (double seconds, double rate = 48000.0)
{
    return (float) (seconds * rate);
}
} // namespace

//==============================================================================
TEST (InputStages, StereoInputIsAveragedAndNonFiniteSamplesCountAsSilence)
{
    InputRig rig;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (int i = 0; i < 8; ++i)
    {
        rig.input.setSample (0, i, i < 3 ? bad[i] : 1.0f);
        rig.input.setSample (1, i, i < 3 ? 0.5f : (i == 3 ? -1.0f : 0.5f));
    }

    rig.runBlock (8);

    const float expected[] = { 0.25f, 0.25f, 0.25f, 0.0f, 0.75f, 0.75f, 0.75f, 0.75f };

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (rig.raw[(size_t) i], expected[i]) << i;
        EXPECT_FLOAT_EQ (rig.di[(size_t) i], expected[i]) << i;
    }
}

TEST (InputStages, InputGainRampsAcrossOneBlockAfterTheFirst)
{
    InputRig rig;
    rig.settings.gainDb = -6.0f;
    const auto first = rig.run (InputRig::block, [] (int) { return 1.0f; });   // at target at once
    EXPECT_FLOAT_EQ (first.front(), fromDb (-6.0f));

    rig.settings.gainDb = 6.0f;
    const auto second = rig.run (InputRig::block, [] (int) { return 1.0f; });
    const float from = fromDb (-6.0f), to = fromDb (6.0f);
    EXPECT_NEAR (second.front(), from + (to - from) / InputRig::block, 1e-5f);
    EXPECT_EQ (second.back(), to);
}

TEST (InputStages, LimitersNeverPassTheCeilingAndLinkTheOutputChannels)
{
    juce::Random random (7);
    std::vector<float> noise (24000);

    for (auto& x : noise)
        x = (random.nextFloat() * 2.0f - 1.0f) * 4.0f;

    InputRig input;
    input.settings.limiterOn = true;
    const auto in = input.run ((int) noise.size(), [&] (int i) { return noise[(size_t) i]; });
    EXPECT_LE (peakOf (in, 0, in.size()), ceiling * 1.000001f);

    OutputRig output;
    output.settings.limiterOn = true;
    const auto left = [&] (int i) { return noise[(size_t) i]; };
    const auto out = output.run ((int) noise.size(), [&] (int c, int i) { return c == 0 ? left (i) : 0.25f * left (i); });

    EXPECT_LE (peakOf (out[0], 0, out[0].size()), ceiling * 1.000001f);

    for (size_t i = 0; i < noise.size(); ++i)
        ASSERT_NEAR (out[1][i], 0.25f * out[0][i], 1e-6f) << i;   // right took the left's gain
}

TEST (InputStages, LimitersOffLeaveTheSignalUntouched)
{
    InputRig input;
    const auto in = input.run (InputRig::block, [] (int) { return 3.0f; });
    EXPECT_FLOAT_EQ (in.back(), 3.0f);

    OutputRig output;
    const auto out = output.run (OutputRig::block, [] (int, int) { return 3.0f; });
    EXPECT_FLOAT_EQ (out[1].back(), 3.0f);
}

TEST (Gate, DecidesOnTheGainedDIAndGatesTheUngainedRawDI)
{
    struct RawCase
    {
        float inGainDb;
        float expectedGatedRaw;
    };

    const float level = fromDb (-35.0f);   // gate threshold -30 dB

    for (const auto& c : { RawCase { 12.0f, level }, RawCase { -12.0f, 0.0f } })
    {
        InputRig rig;
        rig.settings.gateOn = true;
        rig.settings.gateThresholdDb = -30.0f;
        rig.settings.gainDb = c.inGainDb;
        rig.run ((int) at (2.0), [&] (int) { return level; });
        EXPECT_FLOAT_EQ (rig.gatedRaw[rig.gatedRaw.size() - InputRig::block + 10], c.expectedGatedRaw) << c.inGainDb;
    }
}

//==============================================================================
TEST (RawStrip, CentredAtMinusThreeDbWithPhaseAndMeter)
{
    OutputRig rig;   // GLUE off and the output at 0 dB: the main output is the mix
    auto& raw = rig.settings.rawGain;
    raw = fromDb (-6.0f);
    const auto runRaw = [&] { return rig.run (OutputRig::block, [] (int, int) { return 0.0f; }, [] (int) { return 0.5f; }); };

    auto out = runRaw();
    EXPECT_FLOAT_EQ (out[0].front(), 0.5f * 0.70710677f * raw);
    EXPECT_FLOAT_EQ (out[1].back(), 0.5f * 0.70710677f * raw);
    EXPECT_FLOAT_EQ (rig.rawLevel, 0.5f * raw);

    rig.settings.rawPhaseInverted = true;   // sweeps from +g to -g across one block
    out = runRaw();
    EXPECT_GT (out[0].front(), 0.0f);
    EXPECT_FLOAT_EQ (out[0].back(), -0.5f * 0.70710677f * raw);

    raw = 0.0f;
    runRaw();         // ramps to silence
    out = runRaw();   // silent: adds nothing
    EXPECT_EQ (peakOf (out[0], 0, out[0].size()), 0.0f);
    EXPECT_EQ (rig.rawLevel, 0.0f);
}

//==============================================================================
TEST (OutputGain, StereoAndMonoLaws)
{
    struct OutCase
    {
        int channels;
        float gainDb;
        float expectedLeft, expectedRight;   // for mix left 0.6, right 0.2
    };

    const float g = fromDb (-6.0f);
    const OutCase cases[] = {
        { 2, -6.0f, 0.6f * g, 0.2f * g },
        { 1, -6.0f, 0.4f * g, 0.0f },   // mono: the mean of the two sides
        { 2, 6.0f, 0.6f * fromDb (6.0f), 0.2f * fromDb (6.0f) },
    };

    for (const auto& c : cases)
    {
        OutputRig rig (c.channels);
        rig.settings.gainDb = c.gainDb;
        const auto out = rig.run (OutputRig::block, [] (int side, int) { return side == 0 ? 0.6f : 0.2f; });
        ASSERT_EQ ((int) out.size(), c.channels);
        EXPECT_FLOAT_EQ (out[0].front(), c.expectedLeft) << c.channels;   // first block: no ramp
        EXPECT_FLOAT_EQ (out[0].back(), c.expectedLeft) << c.channels;

        if (c.channels == 2)
        {
            EXPECT_FLOAT_EQ (out[1].back(), c.expectedRight);
        }
    }
}

TEST (OutputGain, RampsAcrossExactlyOneBlock)
{
    OutputRig rig;
    rig.run (OutputRig::block, [] (int, int) { return 1.0f; });
    rig.settings.gainDb = -20.0f;
    const auto out = rig.run (OutputRig::block, [] (int, int) { return 1.0f; });
    const float to = fromDb (-20.0f);
    EXPECT_NEAR (out[0].front(), 1.0f + (to - 1.0f) / OutputRig::block, 1e-6f);
    EXPECT_EQ (out[0].back(), to);
}

//==============================================================================
TEST (Audition, ABCrossfadesToTheRawDIAndBack)
{
    OutputRig rig;
    const auto processed = [] (int, int) { return -0.5f; };
    const auto raw = [] (int) { return 0.5f; };

    rig.settings.audition = true;
    const auto on = rig.run ((int) at (0.05), processed, raw);

    for (const auto& side : on)
        EXPECT_GT ((side.back() + 0.5f) / 1.0f, 0.99f);   // more than 99 % of the way to the DI

    EXPECT_LT ((on[0][(size_t) at (0.01)] + 0.5f), 0.64f);   // 10 ms time constant: about 63 %
    EXPECT_GT ((on[0][(size_t) at (0.01)] + 0.5f), 0.62f);

    rig.settings.audition = false;
    const auto off = rig.run ((int) at (0.2), processed, raw);
    EXPECT_EQ (off[0].back(), -0.5f);   // the stage has stopped: not a trace of the DI
    EXPECT_EQ (off[1].back(), -0.5f);
}

//==============================================================================
// Steady level (dB) of a sine through band listen at the given node frequency.
float bandListenGainDb (float nodeHz, double probeHz)
{
    OutputRig rig;
    rig.settings.bandListenHz = nodeHz;
    const int total = (int) at (3.0);
    const auto out = rig.run (total, [&] (int, int i) { return sine (probeHz, 0.5f, 48000.0) (i); });
    return toDb (peakOf (out[0], (size_t) at (2.0), out[0].size()) / 0.5f);
}

TEST (BandListen, EdgesAreHalfAndTwiceTheNodeWithATenHertzFloor)
{
    struct BandCase
    {
        float node;
        double probe;
        float expectedDb, tolerance;
    };

    // Each edge is two Butterworth sections: -6 dB at the edge, 24 dB per octave beyond it.
    const BandCase cases[] = {
        { 100.0f, 50.0, -6.0f, 0.6f },   { 100.0f, 200.0, -6.0f, 0.6f },  { 100.0f, 100.0, -1.0f, 0.6f },
        { 100.0f, 12.5, -48.0f, 4.0f },  { 100.0f, 800.0, -48.0f, 4.0f }, { 15.0f, 10.0, -6.0f, 0.6f },
        { 15.0f, 30.0, -6.0f, 0.6f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (bandListenGainDb (c.node, c.probe), c.expectedDb, c.tolerance) << c.node << " Hz node, " << c.probe << " Hz";
}

TEST (BandListen, FadesBackAndStops)
{
    OutputRig rig;
    const auto signal = [] (int, int i) { return sine (1000.0, 0.5f, 48000.0) (i); };
    rig.settings.bandListenHz = 100.0f;
    rig.run ((int) at (0.2), signal);
    rig.settings.bandListenHz = 0.0f;
    const auto out = rig.run ((int) at (0.3), signal);
    for (size_t i = out[0].size() - 100; i < out[0].size(); ++i)
        ASSERT_EQ (out[0][i], signal (0, (int) i));   // untouched again: the stage has stopped
}

//==============================================================================
TEST (Analyser, FifoCountsAndOrder)
{
    AnalyserTap tap;
    tap.prepare (StageRig::block);
    std::vector<float> ramp (20000);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;

    std::vector<float> got (20000);
    EXPECT_EQ (tap.readAnalyzer (0, got.data(), 4096), 0);

    tap.writeAnalyzer (0, ramp.data(), 1000);
    EXPECT_EQ (tap.readAnalyzer (1, got.data(), 4096), 0);   // channels are separate
    EXPECT_EQ (tap.readAnalyzer (0, got.data(), 0), 0);
    EXPECT_EQ (tap.readAnalyzer (0, got.data(), 4096), 1000);
    EXPECT_EQ (got[999], 999.0f);

    // A full FIFO drops the rest of the block; what was written reads back oldest first.
    tap.writeAnalyzer (0, ramp.data(), 20000);
    tap.writeAnalyzer (0, ramp.data(), 100);
    const int count = tap.readAnalyzer (0, got.data(), 20000);
    EXPECT_GE (count, AnalyserTap::capacity - 1);
    EXPECT_LE (count, AnalyserTap::capacity);

    for (int i = 0; i < count; ++i)
        ASSERT_EQ (got[(size_t) i], (float) i);

    EXPECT_EQ (tap.readAnalyzer (0, got.data(), 4096), 0);

    // Channels that do not exist take nothing and give nothing.
    for (int channel : { -1, AnalyserTap::numChannels })
    {
        tap.writeAnalyzer (channel, ramp.data(), 10);
        EXPECT_EQ (tap.readAnalyzer (channel, got.data(), 4096), 0);
    }

    EXPECT_EQ (tap.readAnalyzer (0, got.data(), 4096) + tap.readAnalyzer (1, got.data(), 4096), 0);
}

// Preparation only asks for a reset; the reader drops what came before the request and keeps
// what came after, also when the request arrives in the middle of its draining.
TEST (Analyser, ResetIsARequestTheReaderHonours)
{
    std::vector<float> ramp (3000);

    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;

    std::vector<float> got (4096);

    struct Case { int before, readFirst, after; };
    const Case cases[] {
        { 1000, 0, 300 },      // nothing read yet
        { 1000, 400, 300 },    // part of the stale samples already read
        { 1000, 1000, 300 },   // all of them read
        { 0, 0, 300 },         // nothing stale
        { 1000, 0, 0 },        // nothing new
    };

    for (const auto& c : cases)
    {
        AnalyserFifo fifo;
        fifo.write (ramp.data(), c.before);
        ASSERT_EQ (fifo.read (got.data(), c.readFirst), c.readFirst);
        fifo.requestReset();
        fifo.write (ramp.data() + 2000, c.after);

        EXPECT_EQ (fifo.read (got.data(), 4096), c.after) << c.before << " " << c.readFirst;
        if (c.after > 0)
        {
            EXPECT_EQ (got[0], 2000.0f);
        }
        EXPECT_EQ (fifo.read (got.data(), 4096), 0);
    }

    // Two requests before the reader comes back drop everything up to the second one.
    AnalyserFifo fifo;
    fifo.write (ramp.data(), 100);
    fifo.requestReset();
    fifo.write (ramp.data() + 100, 100);
    fifo.requestReset();
    fifo.write (ramp.data() + 200, 50);
    EXPECT_EQ (fifo.read (got.data(), 4096), 50);
    EXPECT_EQ (got[0], 200.0f);

    // The processor's preparation drops what the editor has not read.
    StageRig rig;
    rig.p.engine.analyser().writeAnalyzer (0, ramp.data(), 500);
    rig.p.prepareToPlay (48000.0, StageRig::block);
    EXPECT_EQ (rig.p.readAnalyzer (0, got.data(), 4096), 0);
}

TEST (Analyser, TapsTheOutputsMonoSumAndTheRawDI)
{
    constexpr int n = 100;
    juce::AudioBuffer<float> output (2, n);
    std::vector<float> raw (n, -0.125f);
    float got[2 * n] {};

    for (int i = 0; i < n; ++i)
    {
        output.setSample (0, i, 0.25f);
        output.setSample (1, i, 0.75f);
    }

    struct TapCase
    {
        int numMainOutputs;
        float post;   // what the output tap carries
    };

    for (const auto& c : { TapCase { 2, 0.5f }, TapCase { 1, 0.25f }, TapCase { 0, 0.0f } })
    {
        AnalyserTap tap;
        tap.prepare (n);
        tap.feed (output, c.numMainOutputs, raw.data(), n);
        EXPECT_EQ (tap.readAnalyzer (0, got, 2 * n), n);
        EXPECT_FLOAT_EQ (got[n - 1], c.post) << c.numMainOutputs;
        EXPECT_EQ (tap.readAnalyzer (1, got, 2 * n), n);
        EXPECT_FLOAT_EQ (got[0], -0.125f);

        // A block beyond the prepared size is not tapped.
        tap.prepare (n / 2);
        tap.feed (output, c.numMainOutputs, raw.data(), n);
        EXPECT_EQ (tap.readAnalyzer (0, got, 2 * n) + tap.readAnalyzer (1, got, 2 * n), 0);
    }
}

TEST (Analyser, TheEngineFeedsItOnlyWhileOn)
{
    StageRig rig;
    ASSERT_EQ (rig.p.engine.latencySamples(), 0);   // so the raw DI reaches the analyser undelayed
    juce::AudioBuffer<float> block (rig.io.getArrayOfWritePointers(), rig.io.getNumChannels(), 100);
    juce::MidiBuffer midi;

    const auto render = [&]
    {
        block.clear();

        for (int i = 0; i < 100; ++i)
        {
            block.setSample (0, i, 0.25f);
            block.setSample (1, i, -0.5f);   // the raw DI is the mean, -0.125
        }

        rig.p.processBlock (block, midi);
    };

    render();
    float got[200] {};
    EXPECT_EQ (rig.p.readAnalyzer (0, got, 200), 100);

    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (got[i], 0.5f * (block.getSample (0, i) + block.getSample (1, i))) << i;   // the main output's mean

    EXPECT_EQ (rig.p.readAnalyzer (1, got, 200), 100);
    EXPECT_FLOAT_EQ (got[0], -0.125f);
    EXPECT_FLOAT_EQ (got[99], -0.125f);

    rig.set ("analyzer", 0.0f);
    render();
    EXPECT_EQ (rig.p.readAnalyzer (0, got, 200), 0);
    EXPECT_EQ (rig.p.readAnalyzer (1, got, 200), 0);
}

TEST (Lifecycle, TailAndReleaseResources)
{
    StageRig rig;
    EXPECT_DOUBLE_EQ (rig.p.getTailLengthSeconds(), 0.6);
    rig.p.releaseResources();
    EXPECT_EQ (rig.p.getTailLengthSeconds(), 0.6);
}
