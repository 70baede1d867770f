/*
 * Hands out the three spectral kernels as function pointers: the AVX2 versions for
 * simd::Isa::avx2, and for any other value the plain loops defined here.
 */
#include "engine/convolution/SpectralKernels.h"

namespace spectral
{
namespace
{
constexpr size_t vector = 8;

// Plain loops over whole vectors of eight: the compiler's SSE2 code.
void sumOfProductsSse2 (const SpectrumPairs& pairs, float* sumRe, float* sumIm, size_t bins) noexcept
{
    // There is no remainder loop, so bins must be a multiple of eight; 24 bins take three steps of
    // eight.
    for (size_t k = 0; k < bins; k += vector)
    {
        // Zeroed at each step, so with no pairs every bin is zero; the sums build up over all
        // pairs before one store per bin.
        float re[vector] {}, im[vector] {};
        for (int s = 0; s < pairs.count; ++s)
        {
            const auto p = pairs.from (s, k);
            for (size_t j = 0; j < vector; ++j)
            {
                re[j] += p.xRe[j] * p.hRe[j] - p.xIm[j] * p.hIm[j];
                im[j] += p.xRe[j] * p.hIm[j] + p.xIm[j] * p.hRe[j];
            }
        }
        for (size_t j = 0; j < vector; ++j)
        {
            sumRe[k + j] = re[j];
            sumIm[k + j] = im[j];
        }
    }
}

void splitSse2 (const Bin* spectrum, float* re, float* im, size_t bins) noexcept
{
    for (size_t k = 0; k < bins; ++k)
    {
        re[k] = spectrum[k].real();
        im[k] = spectrum[k].imag();
    }
}

void addProductSse2 (const float* sumRe, const float* sumIm, const float* xRe, const float* xIm, const float* hRe,
                     const float* hIm, Bin* spectrum, size_t bins) noexcept
{
    // Evaluated as (sum + xRe*hRe) - xIm*hIm, the same add-then-subtract order as the AVX2
    // addProduct.
    for (size_t k = 0; k < bins; ++k)
        spectrum[k] = { sumRe[k] + xRe[k] * hRe[k] - xIm[k] * hIm[k], sumIm[k] + xRe[k] * hIm[k] + xIm[k] * hRe[k] };
}
} // namespace

Kernels kernelsFor (simd::Isa isa) noexcept
{
    if (isa == simd::Isa::avx2)
        return { &avx2::sumOfProducts, &avx2::split, &avx2::addProduct };
    return { &sumOfProductsSse2, &splitSse2, &addProductSse2 };
}
} // namespace spectral
