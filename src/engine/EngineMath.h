#pragma once

#include <atomic>
#include <cmath>

// Parameter reads and level conversions shared by the audio-thread code.
namespace engine
{
// Plain value of a cached parameter, or the fallback when the parameter does not exist.
inline float read (const std::atomic<float>* param, float fallback)
{
    return param != nullptr ? param->load (std::memory_order_relaxed) : fallback;
}

// A switch is on when its value is above 0.5.
inline bool isOn (const std::atomic<float>* param)
{
    return read (param, 0.0f) > 0.5f;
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
} // namespace engine
