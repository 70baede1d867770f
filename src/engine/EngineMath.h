#pragma once

#include <atomic>
#include <cmath>

// Parameter reads and level conversions shared by the audio-thread code.
namespace engine
{
// A parameter's plain value as the engine may use it. A host can write NaN into a parameter
// (the framework's range clamps let it through); one such value must not reach a filter, a
// ramp or an envelope and stay there. So the value read is the host's value while it is a
// finite number, else the last finite value read (at first the parameter's default).
// Any thread may read; each read is two relaxed atomic operations.
class FiniteParam
{
public:
    FiniteParam() = default;

    void bind (std::atomic<float>* rawValue, float defaultValue) noexcept
    {
        raw = rawValue;
        lastFinite.store (defaultValue, std::memory_order_relaxed);
    }

    float get() const noexcept
    {
        const float value = raw->load (std::memory_order_relaxed);

        if (std::isfinite (value))
        {
            lastFinite.store (value, std::memory_order_relaxed);
            return value;
        }

        return lastFinite.load (std::memory_order_relaxed);
    }

    // The host-side value itself, for tests that play the host (unbound: the last finite value).
    std::atomic<float>* rawValue() const noexcept { return raw; }

private:
    mutable std::atomic<float> lastFinite { 0.0f };
    std::atomic<float>* raw = &lastFinite; // unbound, the parameter reads its own last value
};

inline float read (const FiniteParam& param)
{
    return param.get();
}

// A switch is on when its value is above 0.5.
inline bool isOn (const FiniteParam& param)
{
    return param.get() > 0.5f;
}

// A choice or integer: its value truncated toward zero (kept within what an int holds).
inline int choice (const FiniteParam& param)
{
    const float value = param.get();
    return (int) (value < -1.0e6f ? -1.0e6f : (value > 1.0e6f ? 1.0e6f : value));
}

// 10^(dB/20); -100 dB or less is silence.
inline float dbToGain (float db)
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * db);
}

// A strip or RAW fader at -60 dB or below is silence, not -60 dB.
inline float faderGain (float db)
{
    return db <= -60.0f ? 0.0f : std::pow (10.0f, 0.05f * db);
}

// 1 - exp(-1 / (seconds * sampleRate)), the product formed in 32-bit float.
inline float onePoleCoefficient (float seconds, double sampleRate)
{
    return 1.0f - std::exp (-1.0f / (seconds * (float) sampleRate));
}
// out[i] = x[i]^exponent * 2^log2Scale for n positive, normal x whose result is a normal float, in
// double-precision steps rounded once: within 1e-9 relative of the exact power before that last
// rounding (so within one float step). In place or not; vectorised, for gain curves per sample.
void powerCurve (const float* x, float* out, int n, double exponent, double log2Scale) noexcept;

// The largest magnitude among n samples, for the meters; a NaN sample is passed over.
float peakMagnitude (const float* samples, int n) noexcept;
} // namespace engine
