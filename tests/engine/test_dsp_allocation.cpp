/*
 * Checks that the DSP pieces never touch the heap while they process or take new settings.
 * AllocationCounter::Scope counts allocations and deallocations made while it is open, and the
 * first test checks that it sees new, malloc and a juce::HeapBlock. Each later test builds and
 * prepares its objects, signals and buffers before opening a scope. Only the updates, processing
 * and resets inside the scope are counted, and the test expects zero of each.
 */
#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "engine/CharacterModel.h"
#include "engine/eq/StripEQ.h"
#include "engine/eq/StripEqLanes.h"
#include "engine/octave/OctaveShifter.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Shared by every test except the counter check; all buffers processed in the scopes are this
// long, except the 5000-sample run at the end.
constexpr int blockSize = 128;

// A few values across each character parameter's range, ends included.
std::vector<float> sweep (const character::ParamSpec& spec)
{
    std::vector<float> values;
    // Maps five fractions onto [min, max]: for min 0 and max 10 this gives 0, 1.3, 5, 7.7 and 10,
    // so both ends are always included.
    for (float t : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        values.push_back (spec.min + t * (spec.max - spec.min));
    return values;
}
} // namespace

TEST (AllocationCounter, SeesNewMallocAndJuceHeapBlocks)
{
    void* volatile escape = nullptr; // keeps the compiler from eliding the pairs
    int64_t allocations = 0, deallocations = 0;
    {
        AllocationCounter::Scope scope;
        escape = new int (3);
        delete static_cast<int*> (escape);
        escape = std::malloc (16);
        std::free (escape);
        {
            juce::HeapBlock<float> block (64);
            escape = block.get();
        }
        allocations = scope.allocations();
        deallocations = scope.deallocations();
    }
    // One allocation each from new, malloc and the HeapBlock constructor. All three are freed
    // before the counts are read, so three deallocations too.
    EXPECT_EQ (allocations, 3);
    EXPECT_EQ (deallocations, 3);
}

TEST (RealTimeSafety, DriveStageAndCharacterUpdatesNeverAllocate)
{
    FuzzChain chain;
    chain.prepare (48000.0, blockSize);
    auto signal = dsptest::noise (blockSize, 0.8f);
    std::vector<float> block (blockSize);
    std::vector<std::vector<float>> sweeps;
    for (const auto& spec : character::PARAM_SPECS)
        sweeps.push_back (sweep (spec));

    // The chain, the signal and every sweep vector are built above, so any allocation they make
    // falls outside the count.
    AllocationCounter::Scope scope;
    for (int row = 0; row < character::NUM_SLOTS; ++row)
    {
        for (int voicing = 0; voicing < character::NUM_VOICINGS; ++voicing)
        {
            const float* voicingRow = character::VOICINGS[voicing].rows[row];
            for (int k = 0; k < character::NUM_PARAMS; ++k)
            {
                for (float value : sweeps[(size_t) k])
                {
                    // Starts from the voicing's row and replaces only parameter k, so each sweep
                    // moves one parameter at a time.
                    TundrelProcessor::CharacterValues e {};
                    std::copy_n (voicingRow, character::NUM_PARAMS, e.begin());
                    e[(size_t) k] = value;
                    // For value equal to max, m is 0.5; for value 0 it is -0.5. The four macro
                    // values are then m, -m, m/2 and 1.
                    const float m = value / character::PARAM_SPECS[k].max - 0.5f;
                    charactermodel::applyCharacter (chain, e, voicingRow, character::COMP_COEF[row], { m, -m, 0.5f * m, 1.0f });
                    block = signal;
                    chain.processPreCab (block.data(), blockSize);
                    chain.processPostCab (block.data(), blockSize);
                }
            }
        }
    }
    // Called inside the scope, so a reset that allocated would fail the test too.
    chain.reset();
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.deallocations(), 0);
}

TEST (RealTimeSafety, ProcessorCharacterUpdatesNeverAllocate)
{
    TundrelProcessor p;
    std::array<FuzzChain, TundrelProcessor::numDriveSlots> driveStages;
    std::array<FuzzChain, TundrelProcessor::numUserStrips> userStages;
    for (auto& chain : driveStages)
        chain.prepare (48000.0, blockSize);
    for (auto& chain : userStages)
        chain.prepare (48000.0, blockSize);
    ParameterSnapshot values;

    AllocationCounter::Scope scope;
    for (int step = 0; step < 40; ++step)
    {
        // t runs from 0 at step 0 to exactly 1 at step 39.
        const float t = (float) step / 39.0f;
        for (int d = 0; d < TundrelProcessor::numDriveSlots; ++d)
        {
            auto& params = p.parameters.driveSlotParams[d];
            // Voicing cycles through 0 to 3 and custom toggles, while macros go from -1 to 1 and
            // parameters from min to max.
            params.voicing.rawValue()->store ((float) (step % 4));
            params.custom.rawValue()->store ((float) (step % 2));
            for (int m = 0; m < character::NUM_MACROS; ++m)
                params.mac[m].rawValue()->store (2.0f * t - 1.0f);
            for (int k = 0; k < character::NUM_PARAMS; ++k)
                params.prm[k].rawValue()->store (character::PARAM_SPECS[k].min + t * (character::PARAM_SPECS[k].max - character::PARAM_SPECS[k].min));
            // Re-read after every change so each apply call sees the newest values; the snapshot's
            // reads are counted as well.
            values.readFrom (p.parameters);
            charactermodel::applyDriveCharacter (driveStages[(size_t) d], d, values.driveSlot[(size_t) d]);
        }
        for (int k = 0; k < TundrelProcessor::numUserStrips; ++k)
        {
            p.parameters.usrDriveParam[k].rawValue()->store ((float) (step % 4));
            // Cab cycles 0 to 10, and only macro step % 4 changes in a step, going from 1 down to
            // -1.
            p.parameters.usrCabParam[k].rawValue()->store ((float) (step % 11));
            p.parameters.usrMacParam[k][step % 4].rawValue()->store (1.0f - 2.0f * t);
            values.readFrom (p.parameters);
            charactermodel::applyUserCharacter (userStages[(size_t) k], values.user[(size_t) k]);
        }
    }
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.deallocations(), 0);
}

TEST (RealTimeSafety, EqualiserAndOctaveShifterNeverAllocate)
{
    StripEQ eq;
    eq.prepare (44100.0);
    OctaveShifter shifter;
    shifter.prepare (44100.0);
    const auto signal = dsptest::noise (4096, 0.5f);
    std::vector<float> block (blockSize), shifted (blockSize), longBlock (5000, 0.25f);

    // Nine equalisers in lanes: a full batch of either width and a remainder.
    StripEqLanes lanes;
    std::array<StripEQ, 9> several;
    std::array<std::vector<float>, 9> severalBlocks;
    std::array<StripEQ*, 9> severalEqs;
    std::array<float*, 9> severalSignals;
    for (size_t k = 0; k < several.size(); ++k)
    {
        several[k].prepare (44100.0);
        severalBlocks[k] = signal;
        severalEqs[k] = &several[k];
        severalSignals[k] = severalBlocks[k].data();
    }

    AllocationCounter::Scope scope;
    for (int i = 0; i < 400; ++i)
    {
        // t repeats a 0-to-1 ramp every 50 iterations, so the 400 iterations cover eight ramps; at
        // t = 1 the targets are 320, 5000, 4200 and 6.
        const float t = (float) (i % 50) / 49.0f;
        eq.setTargets (20.0f + 300.0f * t, 20000.0f - 15000.0f * t, 200.0f + 4000.0f * t, 12.0f * t - 6.0f);
        // Offsets are multiples of 128 below 3968, the largest being 3840, so every copied block
        // ends within the 4096-sample signal.
        std::copy_n (signal.begin() + (i * blockSize) % 3968, blockSize, block.begin());
        eq.process (block.data(), blockSize);

        for (auto& other : several)
            other.setTargets (20.0f + 300.0f * t, 20000.0f, 800.0f, 6.0f - 12.0f * t);
        // The nine blocks are processed in place and never refilled, so each pass filters the
        // previous pass's output.
        lanes.process (severalEqs.data(), severalSignals.data(), (int) several.size(), blockSize);

        // Reads the equaliser's output from this iteration.
        shifter.process (block.data(), shifted.data(), blockSize);
    }
    shifter.process (longBlock.data(), longBlock.data(), (int) longBlock.size()); // more than one chunk
    eq.reset();
    shifter.restart();
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.deallocations(), 0);
}
