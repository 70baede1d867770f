// The drive-stage kernels for AVX2 with FMA, eight lanes. Compiled for AVX2; called only where
// the processor has it.

#include <immintrin.h>

namespace
{
// V maps the operations kernel::Lanes<V> needs onto AVX2 intrinsics, eight floats per vector.
// Loads and stores are unaligned, so the buffers passed in need no 32-byte alignment.
struct V
{
    using T = __m256;
    static constexpr int width = 8;

    static T load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, T v) noexcept { _mm256_storeu_ps (p, v); }
    static T set (float v) noexcept { return _mm256_set1_ps (v); }
    static T add (T a, T b) noexcept { return _mm256_add_ps (a, b); }
    static T sub (T a, T b) noexcept { return _mm256_sub_ps (a, b); }
    static T mul (T a, T b) noexcept { return _mm256_mul_ps (a, b); }
    static T div (T a, T b) noexcept { return _mm256_div_ps (a, b); }
    static T mulAdd (T a, T b, T c) noexcept { return _mm256_fmadd_ps (a, b, c); }
    static T min (T a, T b) noexcept { return _mm256_min_ps (a, b); }
    static T max (T a, T b) noexcept { return _mm256_max_ps (a, b); }
    // -0.0f has only the sign bit set, so andnot clears that bit and keeps the rest of a, giving
    // |a| even for NaN and infinity.
    static T abs (T a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
    // The ordered predicates give a false (all-zero) lane whenever either operand is NaN.
    static T greater (T a, T b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    static T greaterEqual (T a, T b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
    static T less (T a, T b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    // blendv takes its second operand where the mask's sign bit is set, so the operands are
    // swapped to give mask ? a : b.
    static T select (T mask, T a, T b) noexcept { return _mm256_blendv_ps (b, a, mask); }
    static bool any (T mask) noexcept { return _mm256_movemask_ps (mask) != 0; }

    // Transposes eight rows in place so that afterwards r[j] holds element j of every original
    // row. unpack and shuffle work only within each 128-bit half, so the last step joins the low
    // halves (0x20) and high halves (0x31) of quads k and k + 4.
    static void transpose (T r[8]) noexcept
    {
        T pairs[8], quads[8];
        for (int k = 0; k < 8; k += 2)
        {
            pairs[k] = _mm256_unpacklo_ps (r[k], r[k + 1]);
            pairs[k + 1] = _mm256_unpackhi_ps (r[k], r[k + 1]);
        }
        for (int k = 0; k < 8; k += 4)
        {
            quads[k] = _mm256_shuffle_ps (pairs[k], pairs[k + 2], _MM_SHUFFLE (1, 0, 1, 0));
            quads[k + 1] = _mm256_shuffle_ps (pairs[k], pairs[k + 2], _MM_SHUFFLE (3, 2, 3, 2));
            quads[k + 2] = _mm256_shuffle_ps (pairs[k + 1], pairs[k + 3], _MM_SHUFFLE (1, 0, 1, 0));
            quads[k + 3] = _mm256_shuffle_ps (pairs[k + 1], pairs[k + 3], _MM_SHUFFLE (3, 2, 3, 2));
        }
        for (int k = 0; k < 4; ++k)
        {
            r[k] = _mm256_permute2f128_ps (quads[k], quads[k + 4], 0x20);
            r[k + 4] = _mm256_permute2f128_ps (quads[k], quads[k + 4], 0x31);
        }
    }

    // Rounds to the nearest integer, with ties to even, and suppresses floating-point exceptions.
    static T roundToIntegral (T a) noexcept { return _mm256_round_ps (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    // Multiplies by 2^n by adding n into the exponent field at bit 23. For example, 1.5 with n = 3
    // gives 12.0. This holds only while a is normal and the resulting exponent stays in range.
    static T scaleByPowerOfTwo (T a, T n) noexcept
    {
        const __m256i exponent = _mm256_slli_epi32 (_mm256_cvtps_epi32 (n), 23);
        return _mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (a), exponent));
    }
    // ORs in the sign bit of sign; magnitude must have a clear sign bit, because OR cannot clear
    // one.
    static T copySign (T magnitude, T sign) noexcept { return _mm256_or_ps (magnitude, _mm256_and_ps (sign, _mm256_set1_ps (-0.0f))); }
};
} // namespace

#include "engine/drive/DriveLaneKernelBody.h"

namespace drivelanes::avx2
{
// The lane count seen through this namespace must match the vector width, or the block layouts
// would disagree.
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
} // namespace drivelanes::avx2
