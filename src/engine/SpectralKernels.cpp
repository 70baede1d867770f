#include "engine/SpectralKernels.h"

namespace spectral
{
namespace
{
// Plain loops over whole vectors of four: the compiler's SSE2 code.
void multiplyAccumulateSse2 (float* accRe, float* accIm, const float* xRe, const float* xIm, const float* hRe,
                             const float* hIm, size_t count) noexcept
{
    for (size_t k = 0; k < count; ++k)
    {
        accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}
} // namespace

MultiplyAccumulate multiplyAccumulateFor (simd::Isa isa) noexcept
{
    return isa == simd::Isa::avx2 ? &avx2::multiplyAccumulate : &multiplyAccumulateSse2;
}
} // namespace spectral
