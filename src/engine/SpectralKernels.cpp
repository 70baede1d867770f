/*
 * The portable sum-of-products kernel, and the function that selects it or the AVX2 kernel for an
 * instruction set.
 */
#include "engine/SpectralKernels.h"

namespace spectral
{
namespace
{
constexpr size_t vector = 8;

// Plain loops over whole vectors of eight: the compiler's SSE2 code.
void sumOfProductsSse2 (const SpectrumPairs& pairs, float* sumRe, float* sumIm, size_t bins) noexcept
{
    // Bins come in multiples of eight, so each step of eight stays within bins.
    for (size_t k = 0; k < bins; k += vector)
    {
        // The sums start at zero, so with no pairs every bin is written as zero.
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
} // namespace

SumOfProducts sumOfProductsFor (simd::Isa isa) noexcept
{
    // Any instruction set other than AVX2 gets the portable loops.
    return isa == simd::Isa::avx2 ? &avx2::sumOfProducts : &sumOfProductsSse2;
}
} // namespace spectral
