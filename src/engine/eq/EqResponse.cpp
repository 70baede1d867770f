/*
 * The Response constructor clamps the settings, decides which sections are in circuit and prewarps
 * their frequencies once. The evaluators then multiply per-section squared magnitudes at a warped
 * frequency and convert the product to dB, so section gains in dB add.
 */
#include "engine/eq/EqResponse.h"

#include <algorithm>
#include <cmath>

namespace eqresponse
{
namespace
{
constexpr float pi = 3.1415927f;
constexpr float floorPower = 1.0e-12f;   // floorDb as a squared magnitude

float floored (float power) noexcept
{
    return power > floorPower ? power : floorPower;   // NaN lands on the floor too
}

// |H|^2 of the second-order Butterworth sections at x = w / wCorner.
float highPassPower (float x) noexcept
{
    const float x2 = x * x;
    const float m = 1.0f - x2;
    // At x = 1, the corner, m is 0 and the power is 1/2, which is -3 dB; the low-pass gives the
    // same at its corner.
    return floored (x2 * x2 / (m * m + 2.0f * x2));
}

float lowPassPower (float x) noexcept
{
    const float x2 = x * x;
    const float m = 1.0f - x2;
    return floored (1.0f / (m * m + 2.0f * x2));
}

// |H|^2 of the peaking section with Q 1: (s^2 + A s + 1) / (s^2 + s / A + 1).
float bellPower (float x, float a) noexcept
{
    const float m = 1.0f - x * x;
    const float xa = x * a, xOverA = x / a;
    // At the centre (x = 1), m is 0 and the power is A^4. For +12 dB, A is about 1.995 and the
    // power about 15.85, which is +12 dB. Far from the centre, m dominates and the power tends to
    // 1.
    return floored ((xa * xa + m * m) / (xOverA * xOverA + m * m));
}

// A NaN (a misbehaving host's automation) takes the neutral value instead of reaching a filter.
float limited (float value, float lowest, float highest, float neutral) noexcept
{
    return std::isnan (value) ? neutral : std::clamp (value, lowest, highest);
}

float toDb (float power) noexcept
{
    return 10.0f * std::log10 (power);
}
} // namespace

Settings clamped (const Settings& s) noexcept
{
    const Settings neutral;
    // The braces follow the struct's field order: hpfHz, bellHz, bellDb, lpfHz.
    return { limited (s.hpfHz, hpfMin, hpfMax, neutral.hpfHz), limited (s.bellHz, bellMinHz, bellMaxHz, neutral.bellHz),
             limited (s.bellDb, -bellMaxDb, bellMaxDb, neutral.bellDb), limited (s.lpfHz, lpfMin, lpfMax, neutral.lpfHz) };
}

bool bellNeutral (float db) noexcept
{
    return std::abs (db) < bellNeutralDb;
}

bool isFlat (const Settings& s) noexcept
{
    return highPassNeutral (s.hpfHz) && bellNeutral (s.bellDb) && lowPassNeutral (s.lpfHz);
}

float prewarp (float hz, double sampleRate) noexcept
{
    // Holding the frequency at 0.49 fs keeps the tan argument below pi/2, so w stays finite. At 48
    // kHz, a 30 kHz request is warped as 23520 Hz.
    const auto limit = (float) (0.49 * sampleRate);
    return std::tan (std::min (limit, hz) * pi / (float) sampleRate);
}

float bellAmplitude (float gainDb) noexcept
{
    return std::pow (10.0f, gainDb / 40.0f);
}

Response::Response (const Settings& settings, double sampleRate) noexcept
{
    const auto s = clamped (settings);
    // The neutral tests run on clamped values, so a NaN setting takes its default (20 Hz, 0 dB, 20
    // kHz) and that section drops out.
    highPassIn = ! highPassNeutral (s.hpfHz);
    lowPassIn = ! lowPassNeutral (s.lpfHz);
    bellIn = ! bellNeutral (s.bellDb);
    hpfW = prewarp (s.hpfHz, sampleRate);
    lpfW = prewarp (s.lpfHz, sampleRate);
    bellW = prewarp (s.bellHz, sampleRate);
    bellA = bellAmplitude (s.bellDb);
}

float Response::filtersPower (float w) const noexcept
{
    // A section out of circuit contributes a power of 1 (0 dB). w is divided by each section's own
    // prewarped corner, so x = 1 falls exactly at that corner.
    return (highPassIn ? highPassPower (w / hpfW) : 1.0f) * (lowPassIn ? lowPassPower (w / lpfW) : 1.0f);
}

float Response::filtersDb (float w) const noexcept
{
    return toDb (filtersPower (w));
}

float Response::totalDb (float w) const noexcept
{
    // The bell's power multiplies the filters' power before one conversion, giving the sum of the
    // three sections in dB.
    return toDb (filtersPower (w) * (bellIn ? bellPower (w / bellW, bellA) : 1.0f));
}
} // namespace eqresponse
