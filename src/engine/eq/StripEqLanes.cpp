/*
 * Runs strip equalisers side by side in SIMD lanes. process skips equalisers with every section
 * out and groups the rest by lane width. runBatch packs each equaliser's coefficients and states
 * into per-lane rows, then for each sub-block interleaves the signals, runs the kernel and
 * deinterleaves. The constructor picks the kernel and the drive module's interleave functions for
 * one instruction set together.
 */
#include "engine/eq/StripEqLanes.h"

#include "engine/drive/DriveLaneKernels.h"

#include <algorithm>

using namespace stripeqlanes;

StripEqLanes::StripEqLanes (simd::Isa isa) noexcept
    : lanes (isa == simd::Isa::avx2 ? avx2::width : sse2::width),
      kernel (isa == simd::Isa::avx2 ? &avx2::run : &sse2::run),
      interleave (isa == simd::Isa::avx2 ? &drivelanes::avx2::interleave : &drivelanes::sse2::interleave),
      deinterleave (isa == simd::Isa::avx2 ? &drivelanes::avx2::deinterleave : &drivelanes::sse2::deinterleave)
{
    // The signal layout comes from the drive module's interleave, so its width must equal the
    // kernel's lane count.
    static_assert (avx2::width == drivelanes::avx2::width && sse2::width == drivelanes::sse2::width);
}

void StripEqLanes::process (StripEQ* const* equalisers, float* const* signals, int count, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    StripEQ* batch[maxWidth];
    float* batchSignals[maxWidth];
    int filled = 0;

    for (int i = 0; i < count; ++i)
    {
        if (! equalisers[i]->anyInCircuit())
            continue;

        batch[filled] = equalisers[i];
        batchSignals[filled] = signals[i];

        if (++filled == lanes)
        {
            runBatch (batch, batchSignals, filled, numSamples);
            filled = 0;
        }
    }

    // One leftover equaliser runs its own pass; two or more share a batch with the spare lanes
    // zeroed. With eight lanes, ten equalisers give batches of 8 and 2.
    if (filled == 1)
        batch[0]->process (batchSignals[0], numSamples);
    else if (filled > 1)
        runBatch (batch, batchSignals, filled, numSamples);
}

// Sub-block by sub-block, as the one-strip pass goes: each equaliser takes its glide step. The
// sections' rows are packed into the lanes once; afterwards only coefficients that a glide step
// changed are written again, and the states, which the kernel keeps in the rows, are put back
// after the last sub-block. Priming seeds only the first sub-block.
void StripEqLanes::runBatch (StripEQ* const* equalisers, float* const* signals, int count, int numSamples) const noexcept
{
    static_assert (StripEQ::subBlock == maxSubBlock);
    float rows[numRows * maxWidth];
    float signal[maxSubBlock * maxWidth];
    float* starts[maxWidth];

    LaneBlock block;
    block.signal = signal;
    block.rows = rows;
    // Zero rows make each unused lane pass through every section, and give empty states for the
    // unused lanes.
    std::fill (rows, rows + numRows * lanes, 0.0f);

    for (int start = 0; start < numSamples; start += maxSubBlock)
    {
        block.numSamples = std::min (maxSubBlock, numSamples - start);
        for (int k = 0; k < count; ++k)
        {
            // The glide step comes before packing, as StripEQ::process advances before it filters,
            // so the first sub-block uses the stepped coefficients.
            const bool glided = equalisers[k]->advanceGlides();
            if (start == 0)
                pack (*equalisers[k], k, block);
            else if (glided)
                packCoefficients (*equalisers[k], k, rows);
            starts[k] = signals[k] + start;
        }

        interleave (starts, count, signal, block.numSamples);
        kernel (block);
        deinterleave (signal, starts, count, block.numSamples);

        // The kernel leaves the primed rows as they are, so they are cleared after the first
        // sub-block; otherwise later sub-blocks would seed again.
        if (start == 0)
            for (int s = 0; s < numSections; ++s)
                std::fill_n (rows + (s * numSectionRows + primed) * lanes, lanes, 0.0f);
    }

    for (int k = 0; k < count; ++k)
        unpack (*equalisers[k], k, rows);
}

void StripEqLanes::packCoefficients (const StripEQ& equaliser, int lane, float* rows) const noexcept
{
    const auto sections = sectionsOf (equaliser);
    for (int s = 0; s < numSections; ++s)
    {
        const auto& section = *sections[(size_t) s];
        rowOf (rows, s, a1, lane) = section.a1;
        rowOf (rows, s, a2, lane) = section.a2;
        rowOf (rows, s, a3, lane) = section.a3;
        rowOf (rows, s, damping, lane) = section.k;
        rowOf (rows, s, bellMix, lane) = section.m;
    }
}

void StripEqLanes::pack (const StripEQ& equaliser, int lane, LaneBlock& block) const noexcept
{
    packCoefficients (equaliser, lane, block.rows);
    const auto sections = sectionsOf (equaliser);
    for (int s = 0; s < numSections; ++s)
    {
        const auto& section = *sections[(size_t) s];
        rowOf (block.rows, s, state1, lane) = section.ic1eq;
        rowOf (block.rows, s, state2, lane) = section.ic2eq;
        rowOf (block.rows, s, primed, lane) = section.prime ? 1.0f : 0.0f;
        rowOf (block.rows, s, inCircuit, lane) = section.inCircuit ? 1.0f : 0.0f;
        // The block's flags are set only while packing the first sub-block. They OR every lane's
        // state, so a section runs whenever any lane has it in circuit.
        block.anyInCircuit[s] = block.anyInCircuit[s] || section.inCircuit;
    }
}

// A section out of the circuit keeps its cleared state; one in it has used up its priming.
void StripEqLanes::unpack (StripEQ& equaliser, int lane, const float* rows) const noexcept
{
    const auto sections = sectionsOf (equaliser);
    for (int s = 0; s < numSections; ++s)
    {
        auto& section = *sections[(size_t) s];
        if (! section.inCircuit)
            continue;

        // States come back only for sections in circuit; an out section keeps the zeros leave gave
        // it.
        section.ic1eq = rowOf (rows, s, state1, lane);
        section.ic2eq = rowOf (rows, s, state2, lane);
        section.prime = false;
    }
}
