#pragma once

#include <cmath>
#include <limits>

// A strip's constant-power pan law, worked out again only when its position moves (a sine and a
// cosine per strip and block otherwise).
class ConstantPowerPan
{
public:
    // The left and right gains of a position in -1..1: cos and sin of a quarter turn across it.
    // cos and sin of the end angles are not exactly 0 in float; the hard-panned side is silent.
    void gains (float pan, float& left, float& right) noexcept
    {
        if (! (pan == position)) // true at first, and for a NaN, which is never kept
        {
            const float angle = (pan * 0.5f + 0.5f) * quarterTurn;
            leftGain = pan >= 1.0f ? 0.0f : std::cos (angle);
            rightGain = pan <= -1.0f ? 0.0f : std::sin (angle);
            position = pan;
        }

        left = leftGain;
        right = rightGain;
    }

private:
    static constexpr float quarterTurn = 1.57079637f; // pi / 2 in float
    float position = std::numeric_limits<float>::quiet_NaN();
    float leftGain = 0.0f, rightGain = 0.0f;
};
