#include "engine/SimdSupport.h"

// Returns AVX2 only when the processor reports both AVX2 and FMA.
simd::Isa simd::best() noexcept
{
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return avx2 ? Isa::avx2 : Isa::sse2;
}
