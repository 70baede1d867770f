#include "engine/EngineMath.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace engine
{
// Four running maxima side by side: one chain of scalar maxima would wait on itself every sample.
float peakMagnitude (const float* samples, int n) noexcept
{
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peaks = _mm_setzero_ps();
    int i = 0;

    // maxps keeps its second operand when either is NaN: the peak so far.
    for (; i + 4 <= n; i += 4)
        peaks = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (samples + i), magnitudeMask), peaks);

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    float peak = 0.0f;

    for (const float lane : lanes)
        peak = peak < lane ? lane : peak;

    for (; i < n; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        peak = peak < magnitude ? magnitude : peak;
    }

    return peak;
}

namespace
{
constexpr double ln2 = 0.69314718055994530942;

// log2 of a positive, normal float: its exponent, taken so that the mantissa m lies in
// [sqrt(1/2), sqrt(2)), plus log2 (m) = 2 atanh (s) / ln 2 with s = (m - 1) / (m + 1), |s| < 0.172,
// from the series up to s^9 (the rest is below 1e-9).
inline double log2Of (float x) noexcept
{
    constexpr uint32_t sqrtHalfBits = 0x3f3504f3u;
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const uint32_t shifted = bits - sqrtHalfBits;
    const auto exponent = (double) ((int32_t) shifted >> 23);
    const uint32_t mantissaBits = (shifted & 0x007fffffu) + sqrtHalfBits;
    float mantissa;
    std::memcpy (&mantissa, &mantissaBits, sizeof mantissa);

    const double m = mantissa, s = (m - 1.0) / (m + 1.0), z = s * s;
    constexpr double c1 = 2.0 / ln2, c3 = c1 / 3.0, c5 = c1 / 5.0, c7 = c1 / 7.0, c9 = c1 / 9.0;
    return exponent + s * (c1 + z * (c3 + z * (c5 + z * (c7 + z * c9))));
}

// 2^y for |y| < 1000: the nearest integer k goes into the exponent, 2^(y - k) comes from the
// exponential series up to the 8th power (the rest is below 3e-10 of the result).
inline double exp2Of (double y) noexcept
{
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: the sum's low bits hold round (y)
    const double shifted = y + roundingShift;
    const double g = (y - (shifted - roundingShift)) * ln2;
    const double fraction = 1.0 + g * (1.0 + g * (1.0 / 2 + g * (1.0 / 6 + g * (1.0 / 24 + g * (1.0 / 120 + g * (1.0 / 720 + g * (1.0 / 5040 + g * (1.0 / 40320))))))));

    uint64_t integerBits, fractionBits;
    std::memcpy (&integerBits, &shifted, sizeof integerBits);
    std::memcpy (&fractionBits, &fraction, sizeof fractionBits);
    fractionBits += integerBits << 52;
    double result;
    std::memcpy (&result, &fractionBits, sizeof result);
    return result;
}
} // namespace

void powerCurve (const float* x, float* out, int n, double exponent, double log2Scale) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (float) exp2Of (exponent * log2Of (x[i]) + log2Scale);
}
} // namespace engine
