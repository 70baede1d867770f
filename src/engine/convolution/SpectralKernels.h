#pragma once

#include "engine/SimdSupport.h"

#include <complex>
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

using Bin = std::complex<float>;

// sum = the sum of x[s] * h[s] over the pairs, bin by bin, added in the pairs' order (zero for
// no pairs). The sums stay in registers across the pairs, so each bin is stored once.
using SumOfProducts = void (*) (const SpectrumPairs& pairs, float* sumRe, float* sumIm, size_t bins) noexcept;
// re, im = the parts of an interleaved spectrum, as the forward transform gives it.
using Split = void (*) (const Bin* spectrum, float* re, float* im, size_t bins) noexcept;
// spectrum = sum + x * h, interleaved for the inverse transform: (sumRe + xRe hRe - xIm hIm,
// sumIm + xRe hIm + xIm hRe), each product rounded on its own and added left to right.
using AddProduct = void (*) (const float* sumRe, const float* sumIm, const float* xRe, const float* xIm, const float* hRe,
                             const float* hIm, Bin* spectrum, size_t bins) noexcept;

// The same operations in either instruction set, so both give the same bits, except the sum of
// products, which fuses its multiply-adds on AVX2.
struct Kernels
{
    SumOfProducts sumOfProducts;
    Split split;
    AddProduct addProduct;
};

Kernels kernelsFor (simd::Isa isa) noexcept;

namespace avx2
{
void sumOfProducts (const SpectrumPairs& pairs, float* sumRe, float* sumIm, size_t bins) noexcept;
void split (const Bin* spectrum, float* re, float* im, size_t bins) noexcept;
void addProduct (const float* sumRe, const float* sumIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                 Bin* spectrum, size_t bins) noexcept;
} // namespace avx2
} // namespace spectral
