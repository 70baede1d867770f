#pragma once

// The instruction sets our SIMD kernels come in. SSE2 is part of every x86-64 processor; the
// AVX2 kernels (with FMA) live in sources of their own compiled for it (file names ending in
// Avx2) and are only called when the processor running us has both. Those sources include
// nothing but declarations, so no inline function is ever compiled for AVX2 and shared.
namespace simd
{
enum class Isa
{
    sse2,
    avx2
};

// The best instruction set this processor runs.
Isa best() noexcept;
} // namespace simd
