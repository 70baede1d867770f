// The strip equalisers run side by side in SIMD lanes: every strip comes out exactly as its own
// one-strip pass makes it, whatever the other lanes do.

#include "engine/eq/StripEqLanes.h"

#include "DspTestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
struct EqSetting
{
    float hpf, lpf, bellHz, bellDb;
};

// Sections in and out, gliding, entering primed and leaving, out-of-range values.
constexpr std::array<EqSetting, 8> settings { {
    { 20.0f, 20000.0f, 800.0f, 0.0f },
    { 80.0f, 5000.0f, 800.0f, 6.0f },
    { 20.0f, 20000.0f, 2500.0f, -9.0f },
    { 400.0f, 20000.0f, 120.0f, 0.0f },
    { 20.0f, 1500.0f, 250.0f, -3.0f },
    { 1000.0f, 19000.0f, 8000.0f, 12.0f },
    { 50.0f, 90000.0f, 90000.0f, 0.05f },
    { 100.0f, 200.0f, 80.0f, -40.0f },
} };

// Each strip moves through the settings on its own schedule, so lanes differ at every moment.
const EqSetting& settingOf (int strip, int block, int blocksPerSetting)
{
    // The index is (strip + (block / blocksPerSetting) × (strip % 3 + 1)) mod 8. For strip 4 at
    // block 10 with three blocks per setting, that is 4 + 3 × 2 = 10, which gives setting 2.
    // Strips advance by 1, 2 or 3 settings per step.
    return settings[(size_t) (strip + (block / blocksPerSetting) * (strip % 3 + 1)) % settings.size()];
}

// The same float to the bit, or both NaN (which NaN a lane passes on is not the filter's business).
bool sameSample (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    // Comparing bit patterns makes +0 and -0 count as different, so only genuinely identical
    // results pass.
    return x == y || (std::isnan (a) && std::isnan (b));
}

struct LaneCase
{
    const char* name;
    int count;
    int blockSize;
    bool poisonedStrip; // strip 1 hears NaN and infinity for a while
};
} // namespace

TEST (StripEqLanes, EveryStripMatchesItsOneStripPassExactly)
{
    // Counts and block sizes cover full batches, remainders, single-sample blocks and block sizes
    // that are not multiples of 32.
    const LaneCase cases[] = {
        { "one strip", 1, 128, false },
        { "two strips", 2, 128, false },
        { "a full SSE2 batch", 4, 64, false },
        { "five strips", 5, 17, false },
        { "a full AVX2 batch", 8, 128, false },
        { "a batch and a remainder", 11, 45, false },
        { "fourteen strips, single samples", 14, 1, false },
        { "fourteen strips, sub-block edge", 14, 33, false },
        { "fourteen strips, long blocks", 14, 512, false },
        { "two full batches and one left alone", 17, 128, false },
        { "a poisoned lane", 6, 128, true },
    };
    constexpr double rate = 44100.0;
    constexpr int length = 6000;

    for (auto isa : { simd::Isa::sse2, simd::Isa::avx2 })
    {
        // The AVX2 pass runs only where simd::best() reports it.
        if (isa == simd::Isa::avx2 && simd::best() != simd::Isa::avx2)
            continue;
        SCOPED_TRACE (isa == simd::Isa::avx2 ? "AVX2" : "SSE2");
        StripEqLanes lanes (isa);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Each strip gets two equalisers: alone runs through its own process call, together
            // runs through the lanes. Both are driven by identical targets.
            std::vector<StripEQ> alone ((size_t) c.count), together ((size_t) c.count);
            std::vector<std::vector<float>> expected, actual;
            for (int s = 0; s < c.count; ++s)
            {
                alone[(size_t) s].prepare (rate);
                together[(size_t) s].prepare (rate);
                expected.push_back (dsptest::noise (length, 1.0f, (unsigned) s + 1));
            }
            if (c.poisonedStrip)
            {
                // Only strip 1 is poisoned, and it is poisoned in both copies, so the other lanes
                // must stay exact beside it.
                expected[1][700] = std::numeric_limits<float>::quiet_NaN();
                expected[1][900] = std::numeric_limits<float>::infinity();
            }
            actual = expected;

            // Settings change about every 1500 samples. With blocks of 512 this is every 2 blocks
            // (1024 samples); with single samples it is every 1500.
            const int blocksPerSetting = std::max (1, 1500 / c.blockSize);
            for (int start = 0, block = 0; start < length; start += c.blockSize, ++block)
            {
                const int n = std::min (c.blockSize, length - start);
                std::vector<StripEQ*> equalisers;
                std::vector<float*> signals;
                for (int s = 0; s < c.count; ++s)
                {
                    const auto& setting = settingOf (s, block, blocksPerSetting);
                    // The one-strip pass filters expected in place, one strip at a time.
                    alone[(size_t) s].setTargets (setting.hpf, setting.lpf, setting.bellHz, setting.bellDb);
                    alone[(size_t) s].process (expected[(size_t) s].data() + start, n);
                    // The lane equalisers only receive targets here; lanes.process does all of
                    // their filtering in a single call per block.
                    together[(size_t) s].setTargets (setting.hpf, setting.lpf, setting.bellHz, setting.bellDb);
                    equalisers.push_back (&together[(size_t) s]);
                    signals.push_back (actual[(size_t) s].data() + start);
                }
                lanes.process (equalisers.data(), signals.data(), c.count, n);
            }

            for (int s = 0; s < c.count; ++s)
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (sameSample (actual[(size_t) s][(size_t) i], expected[(size_t) s][(size_t) i]))
                        << "strip " << s << " sample " << i << ": " << actual[(size_t) s][(size_t) i] << " against "
                        << expected[(size_t) s][(size_t) i];
        }
    }
}
