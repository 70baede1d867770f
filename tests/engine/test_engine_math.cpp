// The meters' peak on plain buffers.

#include "engine/EngineMath.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// The peak may sit in the vector part or the tail of any length, on either sign; NaN samples are
// passed over wherever they sit.
TEST (PeakMagnitude, LargestMagnitudeAnywhereNaNPassedOver)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        int length;
        int peakAt;       // -1: no peak placed
        float peak;
        int nanAt;        // -1: none
        float expected;
    };
    const Case cases[] = {
        { "empty", 0, -1, 0.0f, -1, 0.0f },
        { "one sample", 1, 0, -0.5f, -1, 0.5f },
        { "first of a vector", 8, 0, 2.0f, -1, 2.0f },
        { "last of a vector", 8, 7, -3.0f, -1, 3.0f },
        { "in the tail", 11, 10, 1.5f, -1, 1.5f },
        { "middle of a long block", 128, 61, -0.9f, -1, 0.9f },
        { "NaN in a vector", 16, 3, 0.75f, 2, 0.75f },
        { "NaN after the peak in its lane", 16, 1, 0.75f, 13, 0.75f },
        { "NaN in the tail", 7, 1, 0.75f, 6, 0.75f },
        { "only NaN and quiet", 9, -1, 0.0f, 4, 0.25f },
    };

    for (const auto& c : cases)
    {
        std::vector<float> samples ((size_t) c.length);
        for (int i = 0; i < c.length; ++i)
            samples[(size_t) i] = (i % 2 == 0 ? 0.25f : -0.125f);
        if (c.peakAt >= 0)
            samples[(size_t) c.peakAt] = c.peak;
        if (c.nanAt >= 0)
            samples[(size_t) c.nanAt] = nan;

        EXPECT_EQ (engine::peakMagnitude (samples.data(), c.length), c.expected) << c.name;
    }
}
