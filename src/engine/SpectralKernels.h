#pragma once

#include "engine/SimdSupport.h"

#include <cstddef>

// Complex arithmetic on split spectra (real and imaginary parts in separate arrays) for the
// partitioned convolver. Counts are multiples of 8.
namespace spectral
{
// acc += x * h, bin by bin.
using MultiplyAccumulate = void (*) (float* accRe, float* accIm, const float* xRe, const float* xIm, const float* hRe,
                                     const float* hIm, size_t count) noexcept;

MultiplyAccumulate multiplyAccumulateFor (simd::Isa isa) noexcept;

namespace avx2
{
void multiplyAccumulate (float* accRe, float* accIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                         size_t count) noexcept;
}
} // namespace spectral
