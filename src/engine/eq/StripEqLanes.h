#pragma once

#include "engine/SimdSupport.h"
#include "engine/eq/StripEQ.h"
#include "engine/eq/StripEqLaneKernels.h"

#include <array>

// Runs several strips' equalisers side by side, one strip per SIMD lane (8 lanes with AVX2, 4
// with SSE2). Each lane does what StripEQ::process does for its strip, operation for operation,
// so the output is the same to the bit. An equaliser with every section out is passed over, and
// one left alone in its batch runs its own one-strip pass. Allocation-free.
class StripEqLanes
{
public:
    explicit StripEqLanes (simd::Isa isa = simd::best()) noexcept;
    int width() const noexcept { return lanes; }

    // Audio thread: numSamples of each signal through its equaliser, whose targets are set, in place.
    void process (StripEQ* const* equalisers, float* const* signals, int count, int numSamples) noexcept;

private:
    using Kernel = void (*) (const stripeqlanes::LaneBlock&) noexcept;
    using Interleave = void (*) (const float* const*, int, float*, int) noexcept;
    using Deinterleave = void (*) (const float*, float* const*, int, int) noexcept;
    static constexpr int maxWidth = stripeqlanes::avx2::width;
    static constexpr int numRows = int (stripeqlanes::numSections) * stripeqlanes::numSectionRows;

    int lanes;
    Kernel kernel;
    Interleave interleave;
    Deinterleave deinterleave;

    // An equaliser's sections in the order of the lanes' rows.
    template <typename Equaliser>
    static auto sectionsOf (Equaliser& equaliser) noexcept
    {
        return std::array { &equaliser.highPass, &equaliser.bell, &equaliser.lowPass };
    }
    template <typename Row>
    Row& rowOf (Row* rows, int section, stripeqlanes::SectionRow row, int lane) const noexcept
    {
        return rows[(section * stripeqlanes::numSectionRows + row) * lanes + lane];
    }

    void runBatch (StripEQ* const* equalisers, float* const* signals, int count, int numSamples) const noexcept;
    void pack (const StripEQ& equaliser, int lane, stripeqlanes::LaneBlock& block) const noexcept;
    void packCoefficients (const StripEQ& equaliser, int lane, float* rows) const noexcept;
    void unpack (StripEQ& equaliser, int lane, const float* rows) const noexcept;
};
