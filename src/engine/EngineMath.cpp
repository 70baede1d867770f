#include "engine/EngineMath.h"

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
} // namespace engine
