// Compiled with AVX2 and FMA; called only where the processor has both.

#include "engine/convolution/SpectralKernels.h"

#include <immintrin.h>

namespace spectral::avx2
{
namespace
{
// Asks for the bins two steps of the wide kernel ahead of `from` in each of a pair's arrays: a
// far level's spectra come from memory in short runs, one per partition, too many at once for
// the processor to see them coming.
void fetchAhead (const SpectrumPair& p) noexcept
{
    for (const float* from : { p.xRe, p.xIm, p.hRe, p.hIm })
    {
        _mm_prefetch (reinterpret_cast<const char*> (from + 64), _MM_HINT_T0);
        _mm_prefetch (reinterpret_cast<const char*> (from + 80), _MM_HINT_T0);
    }
}

// Bins k .. k + 8 * Vectors of every pair, summed in registers.
template <size_t Vectors>
void sumBins (const SpectrumPairs& pairs, float* sumRe, float* sumIm, size_t k) noexcept
{
    __m256 re[Vectors], im[Vectors];
    for (size_t v = 0; v < Vectors; ++v)
        re[v] = im[v] = _mm256_setzero_ps();

    for (int s = 0; s < pairs.count; ++s)
    {
        const auto p = pairs.from (s, k);
        if (Vectors > 1)
            fetchAhead (p);
        for (size_t v = 0; v < Vectors; ++v)
        {
            const __m256 xr = _mm256_loadu_ps (p.xRe + 8 * v), xi = _mm256_loadu_ps (p.xIm + 8 * v);
            const __m256 hr = _mm256_loadu_ps (p.hRe + 8 * v), hi = _mm256_loadu_ps (p.hIm + 8 * v);
            re[v] = _mm256_fnmadd_ps (xi, hi, _mm256_fmadd_ps (xr, hr, re[v]));
            im[v] = _mm256_fmadd_ps (xi, hr, _mm256_fmadd_ps (xr, hi, im[v]));
        }
    }

    for (size_t v = 0; v < Vectors; ++v)
    {
        _mm256_storeu_ps (sumRe + k + 8 * v, re[v]);
        _mm256_storeu_ps (sumIm + k + 8 * v, im[v]);
    }
}
} // namespace

void sumOfProducts (const SpectrumPairs& pairs, float* sumRe, float* sumIm, size_t bins) noexcept
{
    // Eight registers of sums (four vectors of bins, real and imaginary) and four of operands.
    constexpr size_t wide = 32;
    size_t k = 0;
    for (; k + wide <= bins; k += wide)
        sumBins<4> (pairs, sumRe, sumIm, k);
    for (; k < bins; k += 8)
        sumBins<1> (pairs, sumRe, sumIm, k);
}

// Eight bins: split into real and imaginary parts, and back.
void split (const Bin* spectrum, float* re, float* im, size_t bins) noexcept
{
    for (size_t k = 0; k < bins; k += 8)
    {
        const auto* pairs = reinterpret_cast<const float*> (spectrum + k);
        const __m256 a = _mm256_loadu_ps (pairs), b = _mm256_loadu_ps (pairs + 8);
        const __m256 low = _mm256_permute2f128_ps (a, b, 0x20), high = _mm256_permute2f128_ps (a, b, 0x31);
        _mm256_storeu_ps (re + k, _mm256_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm256_storeu_ps (im + k, _mm256_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)));
    }
}

void addProduct (const float* sumRe, const float* sumIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                 Bin* spectrum, size_t bins) noexcept
{
    for (size_t k = 0; k < bins; k += 8)
    {
        const __m256 xr = _mm256_loadu_ps (xRe + k), xi = _mm256_loadu_ps (xIm + k);
        const __m256 hr = _mm256_loadu_ps (hRe + k), hi = _mm256_loadu_ps (hIm + k);
        const __m256 re = _mm256_sub_ps (_mm256_add_ps (_mm256_loadu_ps (sumRe + k), _mm256_mul_ps (xr, hr)), _mm256_mul_ps (xi, hi));
        const __m256 im = _mm256_add_ps (_mm256_add_ps (_mm256_loadu_ps (sumIm + k), _mm256_mul_ps (xr, hi)), _mm256_mul_ps (xi, hr));
        const __m256 low = _mm256_unpacklo_ps (re, im), high = _mm256_unpackhi_ps (re, im);
        auto* pairs = reinterpret_cast<float*> (spectrum + k);
        _mm256_storeu_ps (pairs, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (pairs + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }
}
} // namespace spectral::avx2
