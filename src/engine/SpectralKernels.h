#pragma once

#include "engine/SimdSupport.h"

#include <cstddef>

// Complex arithmetic on split spectra (real and imaginary parts in separate arrays) for the
// partitioned convolver. Bin counts are multiples of 8.
namespace spectral
{
// One pair of split spectra from bin k on.
struct SpectrumPair
{
    const float *xRe, *xIm, *hRe, *hIm;
};

// `count` pairs of split spectra: x[s] against h[s].
struct SpectrumPairs
{
    const float* const* xRe;
    const float* const* xIm;
    const float* const* hRe;
    const float* const* hIm;
    int count;

    SpectrumPair from (int s, size_t k) const noexcept
    {
        const auto i = (size_t) s;
        return { xRe[i] + k, xIm[i] + k, hRe[i] + k, hIm[i] + k };
    }
};

// sum = the sum of x[s] * h[s] over the pairs, bin by bin, added in the pairs' order (zero for
// no pairs). The sums stay in registers across the pairs, so each bin is stored once.
using SumOfProducts = void (*) (const SpectrumPairs& pairs, float* sumRe, float* sumIm, size_t bins) noexcept;

SumOfProducts sumOfProductsFor (simd::Isa isa) noexcept;

namespace avx2
{
void sumOfProducts (const SpectrumPairs& pairs, float* sumRe, float* sumIm, size_t bins) noexcept;
}
} // namespace spectral
