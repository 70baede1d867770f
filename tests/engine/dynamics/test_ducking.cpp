// Sidechain ducking: the ducker on plain buffers, the source mapping, and the engine's ducking
// step, which picks each strip's source and weight, on a prepared processor.

#include "test_stages_rig.h"

#include "engine/BusSum.h"
#include "engine/dynamics/Ducker.h"

using namespace stagetest;

namespace
{
constexpr int low15 = 1;   // the ducked strip in these tests
constexpr int sub = 0;
constexpr int user1 = 10;

juce::String stripId (int strip)
{
    return strip < TundrelProcessor::numFixedStrips ? juce::String (TundrelProcessor::channels[(size_t) strip].id)
                                                    : TundrelProcessor::usrId (strip - TundrelProcessor::numFixedStrips);
}

int stripOutChannel (int strip)
{
    return strip < 10 ? strip : 10 + 2 * (strip - 10);
}

// A prepared ducker with the parameters' default settings; strip 1 is the ducked one.
struct DuckerRig
{
    static constexpr int block = 480;
    static constexpr int strip = 1;

    Ducker ducker;
    DuckSettings settings = defaultSettings();
    std::vector<float> source = std::vector<float> (block), samples = std::vector<float> (block);

    explicit DuckerRig (double rate = 48000.0) { ducker.prepare (rate, block); }

    static DuckSettings defaultSettings()
    {
        DuckSettings d;
        d.thresholdDb = -32.0f;
        d.attackMs = 5.0f;
        d.releaseMs = 140.0f;
        d.depthDb = 8.0f;
        d.lowHz = 200.0f;
        d.highHz = 2000.0f;
        return d;
    }

    // Detects `total` samples of a constant source heard with `weight` and ducks a strip of DC
    // 1.0 by them; returns the strip's last sample.
    float run (int total, float level, float weight = 1.0f)
    {
        float last = 1.0f;

        for (int start = 0; start < total; start += block)
        {
            const int n = juce::jmin (block, total - start);
            std::fill (source.begin(), source.begin() + n, level);
            std::fill (samples.begin(), samples.begin() + n, 1.0f);
            ducker.detect (strip, source.data(), weight, settings, n);
            ducker.apply (strip, samples.data(), settings, n);
            last = samples[(size_t) n - 1];
        }

        return last;
    }
};

struct DuckRig : StageRig
{
    using StageRig::StageRig;

    Engine::BlockContext ctx = everyStripSounding();

    Engine::BlockContext everyStripSounding() const
    {
        auto c = context (block);
        std::fill (std::begin (c.stripGain), std::end (c.stripGain), 1.0f);
        c.rawGain = 1.0f;
        return c;
    }

    DuckRig& duckedBy (int strip, int source)
    {
        set (stripId (strip) + "_sc_src", (float) Ducker::scChoiceForSource (strip, source));
        return *this;
    }

    // Runs the ducking step for `total` samples; every block the ducked strips carry DC 1.0 and
    // `fill` writes the sources. Returns the gain left on `strip` at the first and last sample.
    std::pair<float, float> run (int strip, int total, const std::function<void (int n)>& fill)
    {
        std::pair<float, float> gains;

        for (int start = 0; start < total; start += block)
        {
            const int n = juce::jmin (block, total - start);
            ctx.n = n;

            for (int s = 0; s < TundrelProcessor::numStrips; ++s)
                if (p.parameters.scSrcParam[s].rawValue()->load() > 0.5f)
                    juce::FloatVectorOperations::fill (p.engine.stripOut.getWritePointer (stripOutChannel (s)), 1.0f, n);

            fill (n);
            p.engine.duckStrips (io, ctx);

            if (start == 0)
                gains.first = p.engine.stripOut.getSample (stripOutChannel (strip), 0);

            gains.second = p.engine.stripOut.getSample (stripOutChannel (strip), n - 1);
        }

        return gains;
    }

    float settledReductionDb (int strip, const std::function<void (int n)>& fill)
    {
        return -toDb (run (strip, 48000, fill).second);
    }

    std::function<void (int)> dc (juce::AudioBuffer<float>& target, int channel, float value)
    {
        return [&target, channel, value] (int n) { juce::FloatVectorOperations::fill (target.getWritePointer (channel), value, n); };
    }
};
} // namespace

//==============================================================================
TEST (DuckingSources, ChoiceAndSourceMapThroughEachStripsList)
{
    EXPECT_EQ (Ducker::scSourceForChoice (3, 4), 4);
    EXPECT_EQ (Ducker::scSourceForChoice (3, 3), 2);

    for (int s = 0; s < TundrelProcessor::numStrips; ++s)
    {
        EXPECT_EQ (Ducker::scSourceForChoice (s, 0), Ducker::scSourceOff);
        EXPECT_EQ (Ducker::scSourceForChoice (s, -3), Ducker::scSourceOff);
        EXPECT_EQ (Ducker::scSourceForChoice (s, 14), Ducker::scSourceRaw);
        EXPECT_EQ (Ducker::scSourceForChoice (s, 15), Ducker::scSourceExt);
        EXPECT_EQ (Ducker::scSourceForChoice (s, 40), Ducker::scSourceExt);
        EXPECT_EQ (Ducker::scChoiceForSource (s, s), 0);
        EXPECT_EQ (Ducker::scChoiceForSource (s, Ducker::scSourceOff), 0);
        EXPECT_EQ (Ducker::scChoiceForSource (s, 14), 0);

        // Every strip choice names, in the strip's own list, the strip it maps to, and maps back.
        const auto names = TundrelProcessor::scSourceNames (s);

        for (int choice = 0; choice < 16; ++choice)
        {
            const int source = Ducker::scSourceForChoice (s, choice);
            EXPECT_EQ (Ducker::scChoiceForSource (s, source), choice) << s << "/" << choice;

            if (source >= 0)
            {
                EXPECT_NE (source, s);
                const juce::String label = source < TundrelProcessor::numFixedStrips
                                               ? juce::String (TundrelProcessor::channels[(size_t) source].label)
                                               : "USER " + juce::String (source - 9);
                EXPECT_EQ (names[choice], label) << s << "/" << choice;
            }
        }
    }
}

//==============================================================================
TEST (Ducker, SettledReductionFollowsLevelThresholdDepthAndWeight)
{
    // The source is DC at the given level.
    struct DuckCase
    {
        const char* name;
        float levelDb;
        float thresholdDb;
        float depthDb;
        float weight;
        float expectedDb;
    };

    const DuckCase cases[] = {
        { "10 dB over: 0.7 dB per dB", -22.0f, -32.0f, 8.0f, 1.0f, 7.0f },
        { "20 dB over: capped at the depth", -12.0f, -32.0f, 8.0f, 1.0f, 8.0f },
        { "below the threshold", -40.0f, -32.0f, 8.0f, 1.0f, 0.0f },
        { "depth 0 never ducks", -12.0f, -32.0f, 0.0f, 1.0f, 0.0f },
        { "depth 24, 20 dB over: 14 dB", -12.0f, -32.0f, 24.0f, 1.0f, 14.0f },
        { "the weight scales the source", -22.0f - toDb (0.5f), -32.0f, 8.0f, 0.5f, 7.0f },
        { "weight 0 never ducks", -12.0f, -32.0f, 8.0f, 0.0f, 0.0f },
        { "another threshold: 10 dB over -20", -10.0f, -20.0f, 12.0f, 1.0f, 7.0f },
        { "another threshold: below -20", -30.0f, -20.0f, 12.0f, 1.0f, 0.0f },
        { "another threshold: depth 6 at 0 dBFS", 0.0f, -20.0f, 6.0f, 1.0f, 6.0f },
        { "a weight of 0.1 on a source 10 dB up", 10.0f, -20.0f, 12.0f, 0.1f, 7.0f },
    };

    for (const auto& c : cases)
    {
        DuckerRig rig;
        rig.settings.thresholdDb = c.thresholdDb;
        rig.settings.depthDb = c.depthDb;
        EXPECT_NEAR (-toDb (rig.run (48000, fromDb (c.levelDb), c.weight)), c.expectedDb, 1e-3f) << c.name;
    }
}

// The gain against the curve's definition, 10^(-0.7 (level - threshold) / 20) clamped to 1 and the
// depth, at settled envelopes across the slope and past both ends, for thresholds and depths
// over their ranges: within 3e-7 of the exact value (2.6e-6 dB), about two float steps.
TEST (Ducker, GainFollowsTheCurveWithinTwoFloatStepsOverItsWholeRange)
{
    struct CurveCase
    {
        float thresholdDb, depthDb;
    };
    for (const auto& c : { CurveCase { -60.0f, 24.0f }, CurveCase { -32.0f, 8.0f }, CurveCase { -20.0f, 0.1f },
                           CurveCase { 0.0f, 24.0f }, CurveCase { -45.5f, 13.3f } })
    {
        const double lastDb = c.thresholdDb + c.depthDb / 0.7 + 1.0;
        for (double levelDb = c.thresholdDb - 1.0; levelDb <= lastDb; levelDb += 0.037)
        {
            DuckerRig rig;
            rig.settings.thresholdDb = c.thresholdDb;
            rig.settings.depthDb = c.depthDb;
            rig.settings.attackMs = 0.1f;
            const float gain = rig.run (DuckerRig::block, (float) std::pow (10.0, levelDb / 20.0));

            const double envelopeDb = 20.0 * std::log10 ((double) rig.ducker.envelope (DuckerRig::strip));
            const double exact = std::pow (10.0, -0.7 * (envelopeDb - c.thresholdDb) / 20.0);
            const double expected = std::clamp (exact, std::pow (10.0, -c.depthDb / 20.0), 1.0);
            ASSERT_NEAR (gain / expected, 1.0, 3e-7) << c.thresholdDb << " dB, depth " << c.depthDb << " at " << levelDb;
        }
    }
}

// The envelope rises to 1 - 1/e of a step in the attack time and falls to 1/e of it in the
// release time; times below 0.1 ms (attack) and 1 ms (release) act as those. At 100 kHz every
// time here is a whole number of samples.
TEST (Ducker, AttackAndReleaseFollowTheirTimeConstants)
{
    constexpr double rate = 100000.0;
    constexpr float level = 0.5f;

    struct TimingCase
    {
        float attackMs, releaseMs;
        int attackSamples, releaseSamples;
    };

    for (const auto& c : { TimingCase { 5.0f, 140.0f, 500, 14000 }, TimingCase { 50.0f, 20.0f, 5000, 2000 },
                           TimingCase { 0.01f, 0.2f, 10, 100 }, TimingCase { -3.0f, -3.0f, 10, 100 } })
    {
        SCOPED_TRACE (testing::Message() << c.attackMs << " / " << c.releaseMs << " ms");
        DuckerRig rig (rate);
        rig.settings.attackMs = c.attackMs;
        rig.settings.releaseMs = c.releaseMs;

        rig.run (c.attackSamples, level);
        EXPECT_NEAR (rig.ducker.envelope (DuckerRig::strip), level * (1.0f - std::exp (-1.0f)), 2e-3f * level);

        rig.run (30 * c.attackSamples, level);   // settled at the level
        rig.run (c.releaseSamples, 0.0f);
        EXPECT_NEAR (rig.ducker.envelope (DuckerRig::strip), level * std::exp (-1.0f), 2e-3f * level);
    }
}

TEST (Ducker, DisengagingRestartsTheDetectorFromAZeroEnvelope)
{
    const float loud = fromDb (-12.0f);
    DuckerRig rig;
    rig.run (48000, loud);
    EXPECT_TRUE (rig.ducker.isEngaged (DuckerRig::strip));

    // Engaged, the envelope carries on whatever the source: the duck holds from the first sample.
    rig.run (1, loud);
    EXPECT_NEAR (-toDb (rig.samples[0]), 8.0f, 1e-3f);

    rig.ducker.disengage (DuckerRig::strip);
    EXPECT_FALSE (rig.ducker.isEngaged (DuckerRig::strip));
    rig.run (1, loud);
    EXPECT_EQ (rig.samples[0], 1.0f);   // the envelope starts from zero
    EXPECT_TRUE (rig.ducker.isEngaged (DuckerRig::strip));
    EXPECT_NEAR (-toDb (rig.run (DuckerRig::block, loud)), 8.0f, 0.01f);   // and attacks within a block (5 ms)

    // Preparation disengages every strip.
    rig.ducker.prepare (48000.0, DuckerRig::block);
    EXPECT_FALSE (rig.ducker.isEngaged (DuckerRig::strip));
    EXPECT_EQ (rig.ducker.envelope (DuckerRig::strip), 0.0f);
}

TEST (Ducker, BandModeDucksOnlyInsideTheBand)
{
    struct BandCase
    {
        double hz;
        float minReductionDb, maxReductionDb;
    };

    // Band 200 Hz to 2 kHz, the source loud enough for the full 8 dB; 0 Hz is DC at 0.5.
    for (const auto& c : { BandCase { 0.0, -0.01f, 0.01f }, BandCase { 50.0, -0.05f, 0.05f }, BandCase { 700.0, 5.0f, 9.0f },
                           BandCase { 8000.0, -0.3f, 0.3f } })
    {
        DuckerRig rig;
        rig.settings.bandOnly = true;
        const std::function<float (int)> tone = c.hz > 0.0 ? sine (c.hz, 1.0f, 48000.0) : [] (int) { return 0.5f; };
        std::fill (rig.source.begin(), rig.source.end(), fromDb (-12.0f));
        float peak = 0.0f, inputPeak = 0.0f;

        for (int b = 0, position = 0; b < 200; ++b, position += DuckerRig::block)
        {
            for (int i = 0; i < DuckerRig::block; ++i)
                rig.samples[(size_t) i] = tone (position + i);

            if (b >= 100)
                inputPeak = std::max (inputPeak, peakOf (rig.samples, 0, rig.samples.size()));

            rig.ducker.detect (DuckerRig::strip, rig.source.data(), 1.0f, rig.settings, DuckerRig::block);
            rig.ducker.apply (DuckerRig::strip, rig.samples.data(), rig.settings, DuckerRig::block);

            if (b >= 100)
                peak = std::max (peak, peakOf (rig.samples, 0, rig.samples.size()));
        }

        const float reduction = toDb (inputPeak) - toDb (peak);
        EXPECT_GE (reduction, c.minReductionDb) << c.hz;
        EXPECT_LE (reduction, c.maxReductionDb) << c.hz;
    }
}

// The external sidechain (like the DI) is the mean of its bus's channels.
TEST (Ducking, ABusAverageCountsBadAndMissingSamplesAsSilence)
{
    constexpr int n = 4;
    float side[n] {};
    juce::AudioBuffer<float> io (4, n);   // main input, then the sidechain's two channels
    io.clear();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float left[n] { 0.5f, nan, inf, -1.0f }, right[n] { 0.25f, 0.5f, 0.25f, -inf };
    io.copyFrom (2, 0, left, n);
    io.copyFrom (3, 0, right, n);

    engine::averageChannels (io, 2, 2, side, n);
    const float expected[n] { 0.375f, 0.25f, 0.125f, -0.5f };

    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ (side[i], expected[i]) << i;

    // A channel the buffer does not have counts as silence in the mean.
    engine::averageChannels (io, 3, 2, side, n);
    EXPECT_FLOAT_EQ (side[0], 0.125f);
}

//==============================================================================
// What the engine's ducking step hears: a strip's or the RAW DI's signal weighted by its gain in
// the block, with threshold -32 dB and depth 8 dB.
TEST (Ducking, EachSourceIsHeardWithItsGain)
{
    struct SourceCase
    {
        const char* name;
        int source;
        float levelDb;
        float sourceGain;    // the source strip's (or RAW strip's) gain in the block
        float expectedDb;
        bool gateOn = false;   // RAW is then heard after the gate
    };

    const SourceCase cases[] = {
        { "a fixed strip", sub, -22.0f, 1.0f, 7.0f },
        { "the source's gain weights it", sub, -22.0f - toDb (0.5f), 0.5f, 7.0f },
        { "a silent source does not duck", sub, -12.0f, 0.0f, 0.0f },
        { "a user strip as source", user1, -22.0f, 1.0f, 7.0f },
        { "RAW", Ducker::scSourceRaw, -22.0f, 1.0f, 7.0f },
        { "RAW while the RAW strip is silent", Ducker::scSourceRaw, -12.0f, 0.0f, 0.0f },
        { "RAW after the gate while it is on", Ducker::scSourceRaw, -22.0f, 1.0f, 7.0f, true },
    };

    for (const auto& c : cases)
    {
        DuckRig rig;
        rig.duckedBy (low15, c.source);
        auto& rawBuffer = c.gateOn ? rig.p.engine.gatedRaw : rig.p.engine.rawDI;
        auto& sourceBuffer = c.source == Ducker::scSourceRaw ? rawBuffer : rig.p.engine.stripOut;
        rig.ctx.gateOn = c.gateOn;

        if (c.gateOn)
            rig.p.engine.rawDI.clear();   // what the gate let through is what counts
        const int channel = c.source == Ducker::scSourceRaw ? 0 : stripOutChannel (c.source);

        if (c.source == Ducker::scSourceRaw)
            rig.ctx.rawGain = c.sourceGain;
        else
            rig.ctx.stripGain[c.source] = c.sourceGain;

        EXPECT_NEAR (rig.settledReductionDb (low15, rig.dc (sourceBuffer, channel, fromDb (c.levelDb))), c.expectedDb, 1e-3f)
            << c.name;
    }
}

TEST (Ducking, ExternalSidechainActsAsOffWithoutTheBusAndIgnoresBadSamples)
{
    const float level = fromDb (-22.0f);
    {
        DuckRig rig;   // sidechain bus disabled
        rig.duckedBy (low15, Ducker::scSourceExt);
        EXPECT_FLOAT_EQ (rig.settledReductionDb (low15, rig.dc (rig.io, 2, level)), 0.0f);
        EXPECT_FALSE (rig.p.engine.ducker.isEngaged (low15));
    }

    DuckRig rig (48000.0, 2, true);
    rig.duckedBy (low15, Ducker::scSourceExt);
    EXPECT_NEAR (rig.settledReductionDb (low15, [&] (int n) {
                     juce::FloatVectorOperations::fill (rig.io.getWritePointer (2), level, n);
                     juce::FloatVectorOperations::fill (rig.io.getWritePointer (3), level, n);
                 }),
                 7.0f, 1e-3f);

    // NaN and inf from the host count as silence: the envelope releases and stays finite.
    rig.settledReductionDb (low15, [&] (int n) {
        for (int i = 0; i < n; ++i)
        {
            rig.io.setSample (2, i, std::numeric_limits<float>::quiet_NaN());
            rig.io.setSample (3, i, i % 2 == 0 ? std::numeric_limits<float>::infinity() : 0.0f);
        }
    });
    EXPECT_TRUE (std::isfinite (rig.p.engine.ducker.envelope (low15)));
    EXPECT_LT (rig.p.engine.ducker.envelope (low15), 1e-4f);

    EXPECT_NEAR (rig.settledReductionDb (low15, [&] (int n) {
                     juce::FloatVectorOperations::fill (rig.io.getWritePointer (2), 2.0f * level, n);
                     juce::FloatVectorOperations::fill (rig.io.getWritePointer (3), 0.0f, n);   // mean of the two
                 }),
                 7.0f, 1e-3f);
}

TEST (Ducking, ASilentStripDisengagesAndRestartsFromAZeroEnvelope)
{
    DuckRig rig;
    rig.duckedBy (low15, sub);
    const auto loudSub = rig.dc (rig.p.engine.stripOut, sub, fromDb (-12.0f));
    rig.run (low15, 48000, loudSub);

    // A source change keeps the envelope: the new source is as loud, so the duck holds from sample 0.
    rig.duckedBy (low15, 2);
    const auto held = rig.run (low15, StageRig::block, rig.dc (rig.p.engine.stripOut, 2, fromDb (-12.0f)));
    EXPECT_NEAR (-toDb (held.first), 8.0f, 1e-3f);

    rig.ctx.stripGain[low15] = 0.0f;   // silent: not ducked, disengaged
    const auto silent = rig.run (low15, StageRig::block, loudSub);
    EXPECT_EQ (silent.second, 1.0f);
    EXPECT_FALSE (rig.p.engine.ducker.isEngaged (low15));

    rig.ctx.stripGain[low15] = 1.0f;
    rig.duckedBy (low15, sub);
    const auto back = rig.run (low15, StageRig::block, loudSub);
    EXPECT_EQ (back.first, 1.0f);              // the envelope starts from zero
    EXPECT_NEAR (-toDb (back.second), 8.0f, 0.01f);   // and attacks within the block (5 ms)
}

TEST (Ducking, DetectorsHearTheirSourcesBeforeAnyStripIsDucked)
{
    DuckRig rig;
    const int low12 = 2;
    rig.duckedBy (low15, sub);
    rig.duckedBy (low12, low15).set (stripId (low12) + "_sc_depth", 24.0f);

    // LOW 15 carries DC 1.0 (0 dB) and is ducked 8 dB by SUB; LOW 12 hears it un-ducked: 0.7 * 32.
    const auto reduction = rig.settledReductionDb (low12, rig.dc (rig.p.engine.stripOut, sub, fromDb (-12.0f)));
    EXPECT_NEAR (reduction, 22.4f, 1e-3f);
    EXPECT_NEAR (-toDb (rig.p.engine.stripOut.getSample (low15, 0)), 8.0f, 1e-3f);
}
