// The drive-stage kernels for SSE2, four lanes.

#include <emmintrin.h>

namespace
{
// The same adapter built on SSE2, with four floats per vector; operations SSE2 lacks are composed
// from other instructions.
struct V
{
    using T = __m128;
    static constexpr int width = 4;

    static T load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void store (float* p, T v) noexcept { _mm_storeu_ps (p, v); }
    static T set (float v) noexcept { return _mm_set1_ps (v); }
    static T add (T a, T b) noexcept { return _mm_add_ps (a, b); }
    static T sub (T a, T b) noexcept { return _mm_sub_ps (a, b); }
    static T mul (T a, T b) noexcept { return _mm_mul_ps (a, b); }
    static T div (T a, T b) noexcept { return _mm_div_ps (a, b); }
    // SSE2 has no fused multiply-add, so the product is rounded before the add. Results can differ
    // in the last bit from the AVX2 kernels.
    static T mulAdd (T a, T b, T c) noexcept { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    static T min (T a, T b) noexcept { return _mm_min_ps (a, b); }
    static T max (T a, T b) noexcept { return _mm_max_ps (a, b); }
    static T abs (T a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
    static T greater (T a, T b) noexcept { return _mm_cmpgt_ps (a, b); }
    static T greaterEqual (T a, T b) noexcept { return _mm_cmpge_ps (a, b); }
    static T less (T a, T b) noexcept { return _mm_cmplt_ps (a, b); }
    // The and/andnot/or blend is exact only for masks whose lanes are all ones or all zeros, as
    // the comparisons above produce.
    static T select (T mask, T a, T b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
    static bool any (T mask) noexcept { return _mm_movemask_ps (mask) != 0; }
    // The standard macro transposes the four rows in place.
    static void transpose (T r[4]) noexcept { _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]); }

    // Rounds through an int32 conversion in the current rounding mode, which is nearest-even by
    // default. It is valid only while |a| is below 2^31.
    static T roundToIntegral (T a) noexcept { return _mm_cvtepi32_ps (_mm_cvtps_epi32 (a)); }
    // Uses the same exponent-field addition as the AVX2 version, with the same range condition on
    // a and the result.
    static T scaleByPowerOfTwo (T a, T n) noexcept
    {
        const __m128i exponent = _mm_slli_epi32 (_mm_cvtps_epi32 (n), 23);
        return _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (a), exponent));
    }
    static T copySign (T magnitude, T sign) noexcept { return _mm_or_ps (magnitude, _mm_and_ps (sign, _mm_set1_ps (-0.0f))); }
};
} // namespace

#include "engine/drive/DriveLaneKernelBody.h"

namespace drivelanes::sse2
{
static_assert (width == V::width);
void preCabinet (const LaneBlock& block) noexcept { kernel::Lanes<V>::preCabinet (block); }
void postCabinet (const LaneBlock& block) noexcept { kernel::Lanes<V>::postCabinet (block); }
void interleave (const float* const* signals, int count, float* interleaved, int numSamples) noexcept
{
    kernel::Lanes<V>::interleave (signals, count, interleaved, numSamples);
}
void deinterleave (const float* interleaved, float* const* signals, int count, int numSamples) noexcept
{
    kernel::Lanes<V>::deinterleave (interleaved, signals, count, numSamples);
}
void tanh (const float* in, float* out, int count) noexcept { kernel::Lanes<V>::tanhBlock (in, out, count); }
} // namespace drivelanes::sse2
