// processBlock never allocates: the test binary counts every heap allocation (C and C++) made by
// the audio thread while a scope is open, including those inside the framework and its FFT.

#include "EngineRig.h"

#include "AllocationCounter.h"

using enginetest::EngineRig;

TEST (EngineAllocation, ProcessBlockNeverAllocatesWhileEveryParameterSweeps)
{
    constexpr int n = 256;
    EngineRig rig (48000.0, n);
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
