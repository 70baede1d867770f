// Compiled with AVX2 and FMA; called only where the processor has both.

#include "engine/SpectralKernels.h"

#include <immintrin.h>

namespace spectral::avx2
{
namespace
{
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
} // namespace spectral::avx2
