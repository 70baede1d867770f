// Compiled with AVX2 and FMA; called only where the processor has both.

#include "engine/SpectralKernels.h"

#include <immintrin.h>

namespace spectral::avx2
{
void multiplyAccumulate (float* accRe, float* accIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                         size_t count) noexcept
{
    for (size_t k = 0; k < count; k += 8)
    {
        const __m256 xr = _mm256_loadu_ps (xRe + k), xi = _mm256_loadu_ps (xIm + k);
        const __m256 hr = _mm256_loadu_ps (hRe + k), hi = _mm256_loadu_ps (hIm + k);
        __m256 re = _mm256_loadu_ps (accRe + k), im = _mm256_loadu_ps (accIm + k);
        re = _mm256_fnmadd_ps (xi, hi, _mm256_fmadd_ps (xr, hr, re));
        im = _mm256_fmadd_ps (xi, hr, _mm256_fmadd_ps (xr, hi, im));
        _mm256_storeu_ps (accRe + k, re);
        _mm256_storeu_ps (accIm + k, im);
    }
}
} // namespace spectral::avx2
