// The strip equaliser's lane kernel for SSE2, four lanes.

#include "engine/eq/StripEqLaneKernelBody.h"

namespace
{
typedef float Floats __attribute__ ((vector_size (16)));
typedef int Ints __attribute__ ((vector_size (16)));
} // namespace

void stripeqlanes::sse2::run (const LaneBlock& block) noexcept
{
    static_assert (kernel::Lanes<Floats, Ints>::W == width);
    kernel::Lanes<Floats, Ints>::run (block);
}
