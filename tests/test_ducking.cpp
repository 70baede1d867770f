// Sidechain ducking: the source mapping and the ducking step on a prepared processor.

#include "test_stages_rig.h"

using namespace stagetest;

namespace
{
// Strip indices. SUB is the detector source in most cases, and index 10 is the first strip past
// the fixed range.
constexpr int low15 = 1;   // the ducked strip in these tests
constexpr int sub = 0;
constexpr int user1 = 10;

// Builds the parameter ID prefix. Fixed strips use their channel ID, and higher indices use usrId
// of their offset past the fixed strips.
juce::String stripId (int strip)
{
    return strip < TundrelProcessor::numFixedStrips ? juce::String (TundrelProcessor::channels[(size_t) strip].id)
                                                    : TundrelProcessor::usrId (strip - TundrelProcessor::numFixedStrips);
}

// Strips below 10 take the channel equal to their index. From strip 10 on, each strip takes two
// channels: strip 10 starts at channel 10 and strip 11 at channel 12.
int stripOutChannel (int strip)
{
    return strip < 10 ? strip : 10 + 2 * (strip - 10);
}

struct DuckRig : StageRig
{
    using StageRig::StageRig;

    // Every strip gain and the raw gain are 1, so no strip counts as silent unless a test sets it
    // so.
    Engine::BlockContext ctx = everyStripSounding();

    Engine::BlockContext everyStripSounding() const
    {
        auto c = context (block);
        std::fill (std::begin (c.stripGain), std::end (c.stripGain), 1.0f);
        c.rawGain = 1.0f;
        return c;
    }

    // Stores the choice index for the source, the strip's own list position, in the strip's
    // _sc_src parameter. Returning the rig lets set() be chained.
    DuckRig& duckedBy (int strip, int source)
    {
        set (stripId (strip) + "_sc_src", (float) Engine::scChoiceForSource (strip, source));
        return *this;
    }

    // Runs the ducking step for `total` samples; every block the ducked strips carry DC 1.0 and
    // `fill` writes the sources. Returns the gain left on `strip` at the first and last sample.
    std::pair<float, float> run (int strip, int total, const std::function<void (int n)>& fill)
    {
        // Gains are read straight from stripOut, because each ducked strip carries DC 1.0 and its
        // output sample equals the gain applied.
        std::pair<float, float> gains;

        for (int start = 0; start < total; start += block)
        {
            const int n = juce::jmin (block, total - start);
            ctx.n = n;

            // Each strip whose sidechain source is not Off gets DC 1.0 again before every block.
            // duckStrips scales stripOut in place, so without this refill the gain would compound
            // from block to block.
            for (int s = 0; s < TundrelProcessor::numStrips; ++s)
                if (p.parameters.scSrcParam[s].rawValue()->load() > 0.5f)
                    juce::FloatVectorOperations::fill (p.engine.stripOut.getWritePointer (stripOutChannel (s)), 1.0f, n);

            // fill runs after the refill, so a source signal written into a ducked strip's channel
            // takes precedence.
            fill (n);
            p.engine.duckStrips (io, ctx);

            // The first sample of the first block shows the envelope's starting state.
            if (start == 0)
                gains.first = p.engine.stripOut.getSample (stripOutChannel (strip), 0);

            gains.second = p.engine.stripOut.getSample (stripOutChannel (strip), n - 1);
        }

        return gains;
    }

    float settledReductionDb (int strip, const std::function<void (int n)>& fill)
    {
        // Runs 48000 samples and returns the reduction as a positive number of decibels.
        return -toDb (run (strip, 48000, fill).second);
    }

    std::function<void (int)> dc (juce::AudioBuffer<float>& target, int channel, float value)
    {
        // The buffer is captured by reference and must outlive the returned function.
        return [&target, channel, value] (int n) { juce::FloatVectorOperations::fill (target.getWritePointer (channel), value, n); };
    }
};
} // namespace

//==============================================================================
TEST (DuckingSources, ChoiceAndSourceMapThroughEachStripsList)
{
    // A strip's list leaves out the strip itself. For strip 3, choices 1 to 3 select strips 0 to
    // 2, and choice 4 selects strip 4.
    EXPECT_EQ (Engine::scSourceForChoice (3, 4), 4);
    EXPECT_EQ (Engine::scSourceForChoice (3, 3), 2);

    for (int s = 0; s < TundrelProcessor::numStrips; ++s)
    {
        EXPECT_EQ (Engine::scSourceForChoice (s, 0), Engine::scSourceOff);
        EXPECT_EQ (Engine::scSourceForChoice (s, -3), Engine::scSourceOff);
        // Choice 14 selects RAW. Choice 15 and every higher value select the external sidechain.
        EXPECT_EQ (Engine::scSourceForChoice (s, 14), Engine::scSourceRaw);
        EXPECT_EQ (Engine::scSourceForChoice (s, 15), Engine::scSourceExt);
        EXPECT_EQ (Engine::scSourceForChoice (s, 40), Engine::scSourceExt);
        EXPECT_EQ (Engine::scChoiceForSource (s, s), 0);
        EXPECT_EQ (Engine::scChoiceForSource (s, Engine::scSourceOff), 0);
        // Mapping back the strip itself, Off, or 14 gives choice 0.
        EXPECT_EQ (Engine::scChoiceForSource (s, 14), 0);

        // Every strip choice names, in the strip's own list, the strip it maps to, and maps back.
        const auto names = TundrelProcessor::scSourceNames (s);

        // All 16 choices must map back to themselves.
        for (int choice = 0; choice < 16; ++choice)
        {
            const int source = Engine::scSourceForChoice (s, choice);
            EXPECT_EQ (Engine::scChoiceForSource (s, source), choice) << s << "/" << choice;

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
TEST (Ducking, SettledReductionFollowsLevelThresholdAndDepth)
{
    // Threshold -32 dB, depth 8 dB (the defaults); the detector input is DC at the given level.
    struct DuckCase
    {
        const char* name;
        int source;
        float levelDb;
        float depthDb;
        float sourceGain;    // the source strip's (or RAW strip's) gain in the block
        float expectedDb;
    };

    // -22 dB is 10 dB above the threshold, and 0.7 dB of reduction per dB gives 7 dB. -12 dB is 20
    // dB above, which would be 14 dB, capped at 8. With gain 0.5 the level is raised by about 6.02
    // dB, so the detector again sees -22 dB.
    const DuckCase cases[] = {
        { "10 dB over: 0.7 dB per dB", sub, -22.0f, 8.0f, 1.0f, 7.0f },
        { "20 dB over: capped at the depth", sub, -12.0f, 8.0f, 1.0f, 8.0f },
        { "below the threshold", sub, -40.0f, 8.0f, 1.0f, 0.0f },
        { "depth 0 never ducks", sub, -12.0f, 0.0f, 1.0f, 0.0f },
        { "the source's gain weights it", sub, -22.0f - toDb (0.5f), 8.0f, 0.5f, 7.0f },
        { "a silent source does not duck", sub, -12.0f, 8.0f, 0.0f, 0.0f },
        { "a user strip as source", user1, -22.0f, 8.0f, 1.0f, 7.0f },
        { "RAW", Engine::scSourceRaw, -22.0f, 8.0f, 1.0f, 7.0f },
        { "RAW while the RAW strip is silent", Engine::scSourceRaw, -12.0f, 8.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        DuckRig rig;
        rig.duckedBy (low15, c.source).set (stripId (low15) + "_sc_depth", c.depthDb);
        // The RAW source is read from rawDI channel 0 and weighted by rawGain. Strip sources are
        // read from stripOut and weighted by stripGain.
        auto& sourceBuffer = c.source == Engine::scSourceRaw ? rig.p.engine.rawDI : rig.p.engine.stripOut;
        const int channel = c.source == Engine::scSourceRaw ? 0 : stripOutChannel (c.source);

        if (c.source == Engine::scSourceRaw)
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
        // The default rig has no sidechain bus, so External must behave as Off and leave the
        // ducker disengaged.
        DuckRig rig;   // sidechain bus disabled
        rig.duckedBy (low15, Engine::scSourceExt);
        EXPECT_FLOAT_EQ (rig.settledReductionDb (low15, rig.dc (rig.io, 2, level)), 0.0f);
        EXPECT_FALSE (rig.p.engine.duckers[low15].isEngaged());
    }

    // The third constructor argument turns on the sidechain bus, whose channels 2 and 3 carry the
    // external signal.
    DuckRig rig (48000.0, 2, true);
    rig.duckedBy (low15, Engine::scSourceExt);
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
    // After a second of NaN and infinity input the envelope must be finite and near zero.
    EXPECT_TRUE (std::isfinite (rig.p.engine.duckers[low15].envelope()));
    EXPECT_LT (rig.p.engine.duckers[low15].envelope(), 1e-4f);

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
    // A second of SUB at -12 dB brings the duck to its full 8 dB.
    rig.run (low15, 48000, loudSub);

    // A source change keeps the envelope: the new source is as loud, so the duck holds from sample 0.
    rig.duckedBy (low15, 2);
    // Strip 2 is as loud as SUB was, so the kept envelope holds 8 dB from sample 0.
    const auto held = rig.run (low15, StageRig::block, rig.dc (rig.p.engine.stripOut, 2, fromDb (-12.0f)));
    EXPECT_NEAR (-toDb (held.first), 8.0f, 1e-3f);

    rig.ctx.stripGain[low15] = 0.0f;   // silent: not ducked, disengaged
    const auto silent = rig.run (low15, StageRig::block, loudSub);
    // A silent strip's last sample is exactly 1.0: no gain is applied.
    EXPECT_EQ (silent.second, 1.0f);
    EXPECT_FALSE (rig.p.engine.duckers[low15].isEngaged());

    rig.ctx.stripGain[low15] = 1.0f;
    rig.duckedBy (low15, sub);
    const auto back = rig.run (low15, StageRig::block, loudSub);
    // A strip that restarts after being silent begins at unity, because its envelope was reset to
    // zero.
    EXPECT_EQ (back.first, 1.0f);              // the envelope starts from zero
    EXPECT_NEAR (-toDb (back.second), 8.0f, 0.01f);   // and attacks within the block (5 ms)
}

TEST (Ducking, DetectorsHearTheirSourcesBeforeAnyStripIsDucked)
{
    DuckRig rig;
    const int low12 = 2;
    rig.duckedBy (low15, sub);
    // LOW 12 is ducked by LOW 15 with a 24 dB depth, so the 22.4 dB expected below stays under the
    // cap.
    rig.duckedBy (low12, low15).set (stripId (low12) + "_sc_depth", 24.0f);

    // LOW 15 carries DC 1.0 (0 dB) and is ducked 8 dB by SUB; LOW 12 hears it un-ducked: 0.7 * 32.
    const auto reduction = rig.settledReductionDb (low12, rig.dc (rig.p.engine.stripOut, sub, fromDb (-12.0f)));
    EXPECT_NEAR (reduction, 22.4f, 1e-3f);
    // Channel low15, which is 1, is also stripOutChannel(low15), so this reads LOW 15's own ducked
    // output.
    EXPECT_NEAR (-toDb (rig.p.engine.stripOut.getSample (low15, 0)), 8.0f, 1e-3f);
}

TEST (Ducking, BandModeDucksOnlyInsideTheBand)
{
    struct BandCase
    {
        double hz;
        float minReductionDb, maxReductionDb;
    };

    // Band 200 Hz to 2 kHz, SUB loud enough for the full 8 dB.
    for (const auto& c : { BandCase { 50.0, -0.05f, 0.05f }, BandCase { 700.0, 5.0f, 9.0f }, BandCase { 8000.0, -0.3f, 0.3f } })
    {
        DuckRig rig;
        // _sc_band set to 1 switches the strip to band mode.
        rig.duckedBy (low15, sub).set (stripId (low15) + "_sc_band", 1.0f);
        const auto tone = sine (c.hz, 1.0f, 48000.0);
        int position = 0;
        float peak = 0.0f, inputPeak = 0.0f;

        for (int b = 0; b < 200; ++b)
        {
            rig.ctx.n = StageRig::block;
            // SUB and the LOW 15 tone are rewritten every block, because duckStrips modifies
            // stripOut in place.
            juce::FloatVectorOperations::fill (rig.p.engine.stripOut.getWritePointer (sub), fromDb (-12.0f), StageRig::block);

            for (int i = 0; i < StageRig::block; ++i)
            {
                // position runs on across blocks, so the tone stays continuous in phase.
                rig.p.engine.stripOut.setSample (low15, i, tone (position + i));

                // Peaks are taken only from block 100 onward, after the envelope has settled.
                if (b >= 100)
                    inputPeak = std::max (inputPeak, std::abs (tone (position + i)));
            }

            position += StageRig::block;
            rig.p.engine.duckStrips (rig.io, rig.ctx);

            if (b >= 100)
                peak = std::max (peak, rig.p.engine.stripOut.getMagnitude (low15, 0, StageRig::block));
        }

        // The reduction is the input peak minus the output peak, in decibels.
        const float reduction = toDb (inputPeak) - toDb (peak);
        EXPECT_GE (reduction, c.minReductionDb) << c.hz;
        EXPECT_LE (reduction, c.maxReductionDb) << c.hz;
    }
}
