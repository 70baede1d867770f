// The one gain ramp every stage and strip uses, on plain buffers.

#include "engine/SmoothedGain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// apply, addTo and writeTo give each sample exactly at()'s gain times the sample.
void expectEveryWayGivesAt (const SmoothedGain& gain, int n, const char* name)
{
    std::vector<float> source ((size_t) n), added ((size_t) n), written ((size_t) n, 9.0f);
    for (int i = 0; i < n; ++i)
    {
        source[(size_t) i] = 0.3f - 0.7f * (float) i;
        added[(size_t) i] = 0.1f * (float) (i + 1);
    }
    auto scaled = source;
    const auto before = added;
    gain.apply (scaled.data());
    gain.addTo (added.data(), source.data());
    gain.writeTo (written.data(), source.data());

    for (int i = 0; i < n; ++i)
    {
        const float product = gain.at (i) * source[(size_t) i];
        EXPECT_EQ (scaled[(size_t) i], product) << name << ", sample " << i;
        EXPECT_EQ (written[(size_t) i], product) << name << ", sample " << i;
        EXPECT_EQ (added[(size_t) i], before[(size_t) i] + product) << name << ", sample " << i;
    }
}
} // namespace

// Sample i of an n-sample block gets start + (target - start)(i + 1)/n, the last exactly the
// target; the block after reset() starts at its target; an empty block's jump is where the next
// ramp starts; a gain is silent only while both ends are 0.
TEST (SmoothedGain, EachBlockRampsFromWhereTheLastEndedToItsOwnTarget)
{
    struct Case
    {
        const char* name;
        std::function<void (SmoothedGain&)> before;
        float target;
        std::vector<float> expected;
        bool silent;
    };
    const Case cases[] = {
        { "the first block starts at its target", [] (SmoothedGain&) {}, 0.5f, { 0.5f, 0.5f, 0.5f, 0.5f }, false },
        { "a change ramps across the block", [] (SmoothedGain& g) { g.moveTo (1.0f, 8); }, 0.0f, { 0.75f, 0.5f, 0.25f, 0.0f }, false },
        { "the ramp spans this block, not the last", [] (SmoothedGain& g) { g.moveTo (0.0f, 3); }, 1.0f, { 0.5f, 1.0f }, false },
        { "a one-sample block is its target", [] (SmoothedGain& g) { g.moveTo (1.0f, 8); }, 0.25f, { 0.25f }, false },
        { "reset forgets the gain reached", [] (SmoothedGain& g) { g.moveTo (1.0f, 8); g.reset(); }, 0.5f, { 0.5f, 0.5f, 0.5f }, false },
        { "an empty block jumps", [] (SmoothedGain& g) { g.moveTo (1.0f, 8); g.jumpTo (0.0f); }, 1.0f, { 0.25f, 0.5f, 0.75f, 1.0f }, false },
        { "silent from 0 to 0", [] (SmoothedGain& g) { g.moveTo (0.0f, 8); }, 0.0f, { 0.0f, 0.0f }, true },
        { "not silent while fading in", [] (SmoothedGain& g) { g.moveTo (0.0f, 8); }, 1.0f, { 0.5f, 1.0f }, false },
    };

    for (const auto& c : cases)
    {
        SmoothedGain gain;
        gain.reset();
        c.before (gain);
        const int n = (int) c.expected.size();
        gain.moveTo (c.target, n);

        std::vector<float> ones ((size_t) n, 1.0f);
        gain.apply (ones.data());
        for (int i = 0; i < n; ++i)
        {
            EXPECT_FLOAT_EQ (gain.at (i), c.expected[(size_t) i]) << c.name << ", sample " << i;
            EXPECT_FLOAT_EQ (ones[(size_t) i], c.expected[(size_t) i]) << c.name << ", sample " << i;
        }
        EXPECT_EQ (gain.at (n - 1), c.target) << c.name;
        EXPECT_EQ (ones.back(), c.target) << c.name;

        expectEveryWayGivesAt (gain, n, c.name);
        EXPECT_EQ (gain.targetGain(), c.target) << c.name;
        EXPECT_EQ (gain.isSilent(), c.silent) << c.name;
    }
}

// Blocks long enough for the vector loops and their scalar tails: ramps up, down and steady.
TEST (SmoothedGain, LongBlocksGiveEverySampleItsRampGain)
{
    for (const int n : { 37, 128, 509 })
        for (const auto& [from, to] : { std::pair { 0.2f, 1.3f }, std::pair { 1.0f, 0.0f }, std::pair { 0.7f, 0.7f } })
        {
            SmoothedGain gain;
            gain.reset();
            gain.moveTo (from, n);
            gain.moveTo (to, n);
            expectEveryWayGivesAt (gain, n, (std::to_string (n) + " samples").c_str());
        }
}
