#include "engine/eq/SvfSection.h"

#include <algorithm>
#include <cmath>

// Prewarps the cutoff with tan(pi fc / rate) and derives the trapezoidal coefficients; at 48 kHz
// the cutoff stops at 23520 Hz.
void SvfSection::design (float cutoffHz, double sampleRate) noexcept
{
    const float rate = (float) sampleRate;
    const float fc = std::min (cutoffHz, (float) (0.49 * sampleRate));
    g = std::tan (3.1415927f * fc / rate);
    a1 = 1.0f / (1.0f + g * (g + K));
    a2 = g * a1;
    a3 = g * a2;
}
