// The strip equaliser's lane kernel for AVX2, eight lanes. Compiled for AVX2; called only where
// the processor has it.

#include "engine/eq/StripEqLaneKernelBody.h"

namespace
{
typedef float Floats __attribute__ ((vector_size (32)));
typedef int Ints __attribute__ ((vector_size (32)));
} // namespace

void stripeqlanes::avx2::run (const LaneBlock& block) noexcept
{
    static_assert (kernel::Lanes<Floats, Ints>::W == width);
    kernel::Lanes<Floats, Ints>::run (block);
}
