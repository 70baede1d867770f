// The whole plug-in boundary on the audio thread: the built module's process(), reached through
// the raw VST3 interfaces by a host that allocates nothing around the call, allocates nothing
// either, in every bus set, block size and processing mode, with parameters automated.

#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

using tundrel::test::Vst3TestHost;

namespace
{
// Failure is only EXPECTed here so the loader's error text is printed; the caller ASSERTs on the
// null result.
std::unique_ptr<vst3::Module> loadBuiltModule()
{
    juce::String error;
    auto module = vst3::Module::load (juce::File (TUNDREL_VST3_BUNDLE), error);
    EXPECT_NE (module, nullptr) << error;
    return module;
}

// Automation a host sends at block starts: plain values, group power, and the switches whose
// changes make the processor reload responses or change its latency.
constexpr const char* automatedIds[] = { "in_gain", "lofx57_gain", "hih_pan", "grp_room_on", "grp_hi_on",
                                         "hioct_oct", "usr1_active", "usr1_cab", "amp_family", "lofx57_voicing" };
// Normalised values handed out in rotation to the automated IDs.
constexpr double automatedValues[] = { 0.0, 0.35, 1.0, 0.7 };

// Totals across all process calls, plus whether every output sample stayed finite.
struct Counts
{
    int calls = 0, callsThatAllocated = 0;
    int64_t allocations = 0, deallocations = 0;
    bool finite = true;
};

// Block sizes are used in rotation, including 0. The input is filled from a one-second 55 Hz sine
// that wraps by position, with the sidechain bus at 0.3 of the main level.
Counts runBlocks (Vst3TestHost& host, const std::vector<int>& blockSizes, int numCalls)
{
    const auto di = dsptest::sine (55.0, 48000.0, 48000, 0.5f);
    Counts counts;
    size_t position = 0;
    for (int n = 0; n < numCalls; ++n)
    {
        const int size = blockSizes[(size_t) n % blockSizes.size()];
        for (int bus = 0; bus < Vst3TestHost::numInputBuses; ++bus)
            for (int ch = 0; ch < Vst3TestHost::channelsPerBus; ++ch)
                for (int i = 0; i < size; ++i)
                    host.input (bus, ch)[i] = di[(position + (size_t) i) % di.size()] * (bus == 0 ? 1.0f : 0.3f);
        position += (size_t) size;

        // Automation arrives on every third call. On odd multiples of three only every second ID
        // changes, and the value index shifts by n / 3 so each change differs from the last.
        if (n % 3 == 0)
            for (size_t k = 0; k < std::size (automatedIds); k += 1 + (size_t) n % 2)
                host.changes().add (Vst3TestHost::parameterIdFor (automatedIds[k]), 0,
                                    automatedValues[(k + (size_t) n / 3) % std::size (automatedValues)]);

        int64_t allocations = 0, deallocations = 0;
        {
            // The counting scope covers only the process call, so filling inputs and queueing
            // changes are not counted.
            AllocationCounter::Scope scope;
            host.process (size);
            allocations = scope.allocations();
            deallocations = scope.deallocations();
        }

        ++counts.calls;
        counts.allocations += allocations;
        counts.deallocations += deallocations;
        // A call counts as allocating if it allocated or freed anything.
        if (allocations + deallocations > 0)
            ++counts.callsThatAllocated;
        for (int bus = 0; bus < Vst3TestHost::numOutputBuses; ++bus)
            for (int ch = 0; ch < Vst3TestHost::channelsPerBus; ++ch)
                for (int i = 0; i < size; ++i)
                    counts.finite = counts.finite && std::isfinite (host.output (bus, ch)[i]);
    }
    return counts;
}
} // namespace

TEST (PluginBoundary, ProcessAllocatesNothing)
{
    const auto module = loadBuiltModule();
    ASSERT_NE (module, nullptr);

    struct Case
    {
        const char* name;
        Vst3TestHost::Setup setup;
        std::vector<int> blockSizes;
    };
    const Case cases[] = {
        { "main buses, 512", { 48000.0, 512, false, false, false }, { 512 } },
        { "sidechain, uneven blocks", { 48000.0, 512, true, false, false }, { 1, 17, 64, 333, 0, 512 } },
        { "sidechain and direct outs at 96 kHz", { 96000.0, 256, true, true, false }, { 256, 31, 128 } },
        { "offline bounce with direct outs", { 44100.0, 1024, false, true, true }, { 1024, 7, 500 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vst3TestHost host (*module, c.setup);
        ASSERT_TRUE (host.isReady());

        // 150 calls run the block-size list and the automation pattern many times in each setup.
        const auto counts = runBlocks (host, c.blockSizes, 150);
        EXPECT_EQ (counts.callsThatAllocated, 0) << "of " << counts.calls << " process calls; " << counts.allocations
                                                 << " allocations, " << counts.deallocations << " frees";
        EXPECT_TRUE (counts.finite);
    }
}
