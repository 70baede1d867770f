// The input/output stages and the ducking seen through whole processBlock calls. Only the SUB strip
// sounds in most of these (it has no convolution), so twin processors render identically.

#include "AllocationCounter.h"
#include "test_stages_rig.h"

using namespace stagetest;

namespace
{
struct BlockRig : StageRig
{
    using StageRig::StageRig;

    void onlyGroups (std::initializer_list<const char*> on)
    {
        for (const auto& group : TundrelProcessor::groups)
        {
            bool wanted = false;

            for (const auto* id : on)
                wanted = wanted || juce::String (group.id) == id;

            set (juce::String (strips::groupPowerId (group)), wanted ? 1.0f : 0.0f);
        }
    }

    // Processes `total` samples; the main input gets `di`, the sidechain (when enabled) `side`.
    // Returns the main output's left channel.
    std::vector<float> render (int total, const std::function<float (int)>& di,
                               const std::function<float (int)>& side = {})
    {
        std::vector<float> out;
        const int numIn = p.getChannelCountOfBus (true, 0);
        const int numSide = p.getChannelCountOfBus (true, 1);

        for (int start = 0; start < total; start += block)
        {
            const int n = juce::jmin (block, total - start);
            juce::AudioBuffer<float> view (io.getArrayOfWritePointers(), io.getNumChannels(), n);
            view.clear();

            for (int i = 0; i < n; ++i)
            {
                for (int c = 0; c < numIn; ++c)
                    view.setSample (c, i, di (start + i));

                for (int c = 0; c < numSide; ++c)
                    view.setSample (p.getChannelIndexInProcessBlockBuffer (true, 1, c), i, side ? side (start + i) : 0.0f);
            }

            p.processBlock (view, midi);
            out.insert (out.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
        }

        return out;
    }
};

const auto bassNote = [] (int i) { return 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 55.0 * i / 48000.0); };
} // namespace

//==============================================================================
TEST (StagesInBlock, ABReachesTheRawDIAndFadesBack)
{
    BlockRig rig;
    rig.onlyGroups ({});          // the processed path is silent
    rig.set ("in_gain", -24.0f);  // the DI heard on A/B is taken before the input gain
    rig.p.engine.abAudition = true;
    const auto on = rig.render ((int) (0.1 * 48000), bassNote);

    for (size_t i = (size_t) (0.05 * 48000); i < on.size(); ++i)
        ASSERT_NEAR (on[i], bassNote ((int) i), 0.01f * 0.3f) << i;   // more than 99 % after 50 ms

    rig.p.engine.abAudition = false;
    const auto off = rig.render ((int) (0.2 * 48000), bassNote);
    EXPECT_EQ (peakOf (off, off.size() - 480, off.size()), 0.0f);   // the stage has stopped
}

TEST (StagesInBlock, NonFiniteInputSamplesCountAsSilence)
{
    BlockRig clean, dirty;

    for (auto* rig : { &clean, &dirty })
        rig->onlyGroups ({ "sub" });

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto bad = [] (int i) { return i >= 1000 && i < 1100; };
    const auto withBadSamples = [&] (int i) { return bad (i) ? (i % 2 == 0 ? nan : -inf) : bassNote (i); };
    const auto withSilence = [&] (int i) { return bad (i) ? 0.0f : bassNote (i); };

    const auto expected = clean.render (48000, withSilence);
    const auto got = dirty.render (48000, withBadSamples);

    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ (got[i], expected[i]) << i;

    EXPECT_GT (peakOf (got, 40000, 48000), 0.01f);
}

TEST (StagesInBlock, DuckingByTheExternalSidechain)
{
    const float loud = fromDb (-12.0f);   // 20 dB over the default threshold: the full 8 dB depth

    struct SideCase
    {
        const char* name;
        bool sidechainBus;
        int choice;
        float expectedReductionDb;
    };

    const SideCase cases[] = {
        { "EXT without a sidechain bus acts as OFF", false, 15, 0.0f },
        { "EXT with the bus ducks", true, 15, 8.0f },
        { "OFF with the bus does not duck", true, 0, 0.0f },
    };

    BlockRig reference;
    reference.onlyGroups ({ "sub" });
    const auto plain = reference.render (48000, bassNote);

    for (const auto& c : cases)
    {
        BlockRig rig (48000.0, 2, c.sidechainBus);
        rig.onlyGroups ({ "sub" });
        rig.set ("sub_sc_src", (float) c.choice);
        const auto out = rig.render (48000, bassNote, [&] (int) { return loud; });
        const float reduction = toDb (peakOf (plain, 24000, 48000)) - toDb (peakOf (out, 24000, 48000));
        EXPECT_NEAR (reduction, c.expectedReductionDb, 0.05f) << c.name;
    }
}

TEST (StagesInBlock, MonoOutputIsTheMeanOfThePannedMix)
{
    // SUB is never panned, so its mono output equals either side of the stereo one.
    BlockRig stereo, mono (48000.0, 1);

    for (auto* rig : { &stereo, &mono })
    {
        rig->onlyGroups ({ "sub" });
        rig->set ("out_gain", -6.0f);
    }

    const auto left = stereo.render (9600, bassNote);
    const auto centre = mono.render (9600, bassNote);

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (centre[i], left[i], 1e-6f) << i;

    EXPECT_GT (peakOf (centre, 4800, 9600), 0.01f);
}

TEST (StagesInBlock, AuditionBandListenAndSidechainDuckingNeverAllocate)
{
    // Convolutions stay silent here: the framework's FFT may allocate on its own.
    BlockRig rig (48000.0, 2, true);
    rig.onlyGroups ({ "sub", "di" });
    rig.set ("sub_sc_src", 15.0f);   // EXT, band mode
    rig.set ("sub_sc_band", 1.0f);
    rig.set ("lowcln1_sc_src", 14.0f);   // RAW through the gate
    rig.set ("di_mute", 0.0f);
    rig.set ("gate_on", 1.0f);
    rig.set ("glue", 0.5f);
    rig.set ("in_limit_on", 1.0f);
    rig.set ("out_limit_on", 1.0f);
    rig.render (4800, bassNote, [] (int) { return 0.5f; });

    juce::AudioBuffer<float> view (rig.io.getArrayOfWritePointers(), rig.io.getNumChannels(), StageRig::block);
    const struct { bool ab; float bandHz; } steps[] = { { true, 300.0f }, { true, 800.0f }, { false, 0.0f }, { false, 0.0f } };

    for (const auto& step : steps)
    {
        rig.p.engine.abAudition = step.ab;
        rig.p.engine.hearBandHz = step.bandHz;
        AllocationCounter::Scope scope;
        rig.p.processBlock (view, rig.midi);
        EXPECT_EQ (scope.allocations(), 0) << step.ab << " " << step.bandHz;
    }
}
