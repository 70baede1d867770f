// processBlock never allocates: the test binary counts every heap allocation (C and C++) made by
// the audio thread while a scope is open, including those inside the framework and its FFT.

#include "EngineRig.h"

#include "AllocationCounter.h"
#include "GoldenRender.h"

using enginetest::EngineRig;

// At rates and block sizes from both ends of what hosts use.
TEST (EngineAllocation, ProcessBlockNeverAllocatesWhileEveryParameterSweeps)
{
    const std::pair<double, int> settings[] { { 48000.0, 256 }, { 22050.0, 32 }, { 96000.0, 64 }, { 192000.0, 1024 } };
    for (const auto& [rate, n] : settings)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << n);
        EngineRig rig (rate, n);
        rig.enableDirectOuts ({ 1, 5, 10 });
        for (int k = 1; k <= 4; ++k)
            rig.set ("usr" + juce::String (k) + "_active", 1);
        rig.set ("usr2_cab", 7);
        rig.set ("usr3_cab", 9);
        rig.set ("usr4_cab", 5);
        rig.prepare();
        rig.processFor (0.3);

        {
            AllocationCounter::Scope scope;
            rig.process (n);
            EXPECT_EQ (scope.allocations(), 0) << "a settled block";
        }

        // Each parameter goes to its ends and back to its default; every setting is processed.
        int64_t total = 0;
        for (auto* param : rig.proc().getParameters())
        {
            const float original = param->getValue();
            for (float value : { 0.0f, 1.0f, 0.37f, original })
            {
                param->setValueNotifyingHost (value);
                AllocationCounter::Scope scope;
                rig.process (n);
                total += scope.allocations();
                EXPECT_EQ (scope.allocations(), 0) << param->getName (64) << " at " << value;
            }
        }
        EXPECT_EQ (total, 0);
    }
}

// Responses change under the audio thread: the loader builds each one and hands it over, the
// audio thread cross-fades to it and gives the old one back. None of that allocates, at every
// rate and at prepared sizes from 32 to 4096, for blocks from 0 samples to the prepared maximum.
TEST (EngineAllocation, ResponseSwapsNeverAllocateOnTheAudioThread)
{
    struct Case
    {
        double rate;
        int prepared;
        std::vector<int> blocks;
    };
    const Case cases[] { { 22050.0, 64, { 64, 1, 0, 17, 63 } },      { 22050.0, 1024, { 1024, 0, 333, 1 } },
                         { 44100.0, 128, { 128, 17, 0, 1, 100 } },   { 44100.0, 1000, { 1000, 999, 0, 1 } },
                         { 48000.0, 32, { 32, 1, 0, 31 } },          { 48000.0, 512, { 512, 1, 17, 0, 128, 64 } },
                         { 88200.0, 256, { 256, 0, 255, 1 } },       { 96000.0, 64, { 64, 0, 1, 63 } },
                         { 96000.0, 4096, { 4096, 17, 0, 512, 1 } }, { 176400.0, 2048, { 2048, 1, 0, 1500 } },
                         { 192000.0, 32, { 32, 0, 1, 31 } },         { 192000.0, 128, { 128, 0, 127, 1 } },
                         { 192000.0, 256, { 256, 3, 0, 255 } },      { 192000.0, 1024, { 1024, 0, 1, 1023 } } };
    // What each step changes: the MID cabinets (amp family, DIST 2 average) and the user cabinets.
    const std::pair<const char*, float> steps[] { { "amp_family", 3.0f }, { "usr1_cab", 9.0f },    { "amp_family", 0.0f },
                                                  { "lofx57_voicing", 2.0f }, { "usr3_cab", 5.0f }, { "usr2_drive", 3.0f },
                                                  { "usr4_cab", 10.0f },      { "amp_family", 6.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, prepared for " << c.prepared);
        EngineRig rig (c.rate, c.prepared);
        for (const auto& [id, value] : golden::everyStrip())
            rig.set (id, value);
        rig.prepare();
        rig.process (c.prepared);

        for (const auto& [id, value] : steps)
        {
            rig.set (id, value);
            rig.refresh(); // the loaders build and post the new responses here
            int64_t allocations = 0;
            // Long enough for every swap's cross-fade to finish and the old response to go back.
            for (int done = 0, b = 0; done < (int) (0.08 * c.rate); ++b)
            {
                const int n = c.blocks[(size_t) b % c.blocks.size()];
                AllocationCounter::Scope scope;
                rig.process (n);
                allocations += scope.allocations() + scope.deallocations();
                done += std::max (n, 1);
            }
            EXPECT_EQ (allocations, 0) << id << " = " << value;
            for (int mic = 0; mic < 3; ++mic)
                EXPECT_FALSE (rig.proc().engine.impulseResponses().isWaiting (ImpulseResponseLoader::Convolutions::irSlotFuzz + mic)) << "the audio thread took every response";
        }
    }
}
