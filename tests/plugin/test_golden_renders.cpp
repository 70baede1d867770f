// Golden renders: what the whole processor makes of the synthesised DI, per output bus and 10 ms,
// for the defaults, every factory preset and every strip sounding at once, must stay what the
// fixtures in tests/fixtures/golden recorded. The tolerance admits float reordering (vectorised or
// FFT-based arithmetic that computes the same sums in another order), nothing a listener could hear.
//
// Remake the fixtures only when a change of the sound is intended and has been checked by ear and
// by its own tests (never to make this test pass after a refactoring):
//   cmake --build build --target tundrel_goldens && build/tools/goldens/tundrel_goldens tests/fixtures/golden
// and commit them with the change that explains them.

#include "GoldenRender.h"

#include <gtest/gtest.h>

namespace
{
juce::File fixtureFor (const golden::Scenario& scenario)
{
    return juce::File (TUNDREL_TEST_DATA_DIR).getChildFile ("fixtures/golden").getChildFile (scenario.name + ".txt");
}

class GoldenRenders : public ::testing::TestWithParam<golden::Blocks>
{
};
} // namespace

// The fixtures were made with blocks of 128; a list of block sizes from 0 to 512 must give the same
// sound, since nothing in a steady setting depends on where blocks begin.
TEST_P (GoldenRenders, EveryBusStaysAtItsRecordedLevels)
{
    for (const auto& scenario : golden::scenarios())
    {
        SCOPED_TRACE (scenario.name);
        const auto expected = golden::fromText (fixtureFor (scenario).loadFileAsString());
        ASSERT_FALSE (expected.empty()) << "missing or malformed fixture " << fixtureFor (scenario).getFullPathName();
        const auto actual = golden::render (scenario, GetParam());
        ASSERT_EQ (actual.size(), expected.size());
        ASSERT_EQ (actual.front().size(), expected.front().size());

        int mismatches = 0;
        for (size_t w = 0; w < expected.size(); ++w)
            for (size_t b = 0; b < expected[w].size(); ++b)
            {
                const auto& e = expected[w][b];
                const auto& a = actual[w][b];
                if (golden::levelsMatch (e.rmsDb, a.rmsDb) && golden::levelsMatch (e.peakDb, a.peakDb))
                    continue;
                if (mismatches++ < 5)
                    ADD_FAILURE() << "window " << w << " (" << w * 10 << " ms), bus " << b << ": RMS " << a.rmsDb
                                  << " dB, peak " << a.peakDb << " dB; recorded " << e.rmsDb << " / " << e.peakDb;
            }
        EXPECT_EQ (mismatches, 0) << "windows and buses off their recorded levels";
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, GoldenRenders, ::testing::Values (golden::Blocks::fixed128, golden::Blocks::varying),
                          [] (const auto& blocks) { return blocks.param == golden::Blocks::fixed128 ? "Of128" : "Varying"; });
