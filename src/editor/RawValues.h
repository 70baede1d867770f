#pragma once

#include <atomic>
#include <cmath>

namespace tdx
{
// A raw parameter value as a number: `fallback` when the parameter is missing or its value is
// not finite (a misbehaving host can automate NaN). Every raw value the editor uses passes here.
inline float rawNumber (const std::atomic<float>* raw, float fallback) noexcept
{
    if (raw == nullptr)
        return fallback;

    const float value = raw->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : fallback;
}

// A switch is on when its value is above 0.5; missing counts as off.
inline bool rawSwitchOn (const std::atomic<float>* raw) noexcept
{
    return rawNumber (raw, 0.0f) > 0.5f;
}
} // namespace tdx
