#include "engine/ConstantPowerPan.h"

#include <gtest/gtest.h>

#include <limits>

// One pan law moved through positions in turn: each position's gains are its own, never the last
// position's, and the hard-panned side is exactly silent.
TEST (ConstantPowerPan, EveryPositionGivesItsOwnGainsWhateverCameBefore)
{
    const float centre = 0.70710677f;
    struct Case
    {
        float pan, left, right;
    };
    const Case cases[] = {
        { 0.0f, centre, centre },
        { 0.0f, centre, centre },
        { -1.0f, 1.0f, 0.0f },
        { 1.0f, 0.0f, 1.0f },
        { 0.5f, 0.38268343f, 0.92387953f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f }, // not a position: only checked not to stick
        { 0.5f, 0.38268343f, 0.92387953f },
        { -0.5f, 0.92387953f, 0.38268343f },
        { -1.0f, 1.0f, 0.0f },
    };

    ConstantPowerPan pan;
    for (const auto& c : cases)
    {
        float left = -1.0f, right = -1.0f;
        pan.gains (c.pan, left, right);
        if (std::isnan (c.pan))
            continue;
        EXPECT_NEAR (left, c.left, 1.0e-7f) << "pan " << c.pan;
        EXPECT_NEAR (right, c.right, 1.0e-7f) << "pan " << c.pan;
    }
}
