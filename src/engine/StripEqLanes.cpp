/*
 * Runs several strips' equalisers side by side in SIMD lanes, with an AVX2 or SSE2 kernel chosen
 * at construction. process() batches only equalisers that have some section in circuit, up to the
 * lane width. A lone leftover runs through StripEQ::process; two or more share a partial batch.
 * runBatch packs coefficients and states into lane rows, interleaves the signals and runs the
 * kernel per sub-block. It then writes the states back to the equalisers.
 */
#include "engine/StripEqLanes.h"

#include "engine/DriveLaneKernels.h"

#include <algorithm>

using namespace stripeqlanes;

// All four pointers are chosen from the same ISA, so the kernel's lane width and the interleave
// layout agree; the static_assert ties those widths together.
StripEqLanes::StripEqLanes (simd::Isa isa) noexcept
    : lanes (isa == simd::Isa::avx2 ? avx2::width : sse2::width),
      kernel (isa == simd::Isa::avx2 ? &avx2::run : &sse2::run),
      interleave (isa == simd::Isa::avx2 ? &drivelanes::avx2::interleave : &drivelanes::sse2::interleave),
      deinterleave (isa == simd::Isa::avx2 ? &drivelanes::avx2::deinterleave : &drivelanes::sse2::deinterleave)
{
    static_assert (avx2::width == drivelanes::avx2::width && sse2::width == drivelanes::sse2::width);
}

void StripEqLanes::process (StripEQ* const* equalisers, float* const* signals, int count, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // `filled` resets on reaching `lanes`, so these arrays stay within bounds only while lanes ≤
    // maxWidth.
    StripEQ* batch[maxWidth];
    float* batchSignals[maxWidth];
    int filled = 0;

    for (int i = 0; i < count; ++i)
    {
        if (! equalisers[i]->anyInCircuit())
            continue;

        batch[filled] = equalisers[i];
        batchSignals[filled] = signals[i];

        // With 4 lanes and 6 strips in circuit, one full batch runs here and 2 strips share a
        // partial batch. With 5 strips, the fifth runs alone.
        if (++filled == lanes)
        {
            runBatch (batch, batchSignals, filled, numSamples);
            filled = 0;
        }
    }

    // A single equaliser uses its own path instead of a batch of mostly idle lanes.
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
    // Zeroed rows leave unused lanes of a partial batch with zero coefficients, states and
    // in-circuit flags.
    std::fill (rows, rows + numRows * lanes, 0.0f);

    for (int start = 0; start < numSamples; start += maxSubBlock)
    {
        block.numSamples = std::min (maxSubBlock, numSamples - start);
        for (int k = 0; k < count; ++k)
        {
            // Each equaliser takes one glide step per sub-block, as in the one-strip pass. The
            // result says whether its coefficients changed.
            const bool glided = equalisers[k]->advanceGlides();
            // The first sub-block packs everything. Later ones refresh only changed coefficients,
            // because the states live in the rows between sub-blocks.
            if (start == 0)
                pack (*equalisers[k], k, block);
            else if (glided)
                packCoefficients (*equalisers[k], k, rows);
            starts[k] = signals[k] + start;
        }

        interleave (starts, count, signal, block.numSamples);
        kernel (block);
        deinterleave (signal, starts, count, block.numSamples);

        // Clearing the primed rows after the first pass stops the kernel from seeding again on
        // later sub-blocks.
        if (start == 0)
            for (int s = 0; s < numSections; ++s)
                std::fill_n (rows + (s * numSectionRows + primed) * lanes, lanes, 0.0f);
    }

    for (int k = 0; k < count; ++k)
        unpack (*equalisers[k], k, rows);
}

void StripEqLanes::packCoefficients (const StripEQ& equaliser, int lane, float* rows) const noexcept
{
    const StripEQ::Section* sections[numSections] = { &equaliser.highPass, &equaliser.bell, &equaliser.lowPass };

    for (int s = 0; s < numSections; ++s)
    {
        const auto& section = *sections[s];
        // Section s owns numSectionRows rows, each `lanes` wide. With 4 lanes, section 1 row r
        // lane 2 sits at (numSectionRows + r)·4 + 2.
        const auto row = [&] (SectionRow r) -> float& { return rows[(s * numSectionRows + r) * lanes + lane]; };
        row (a1) = section.a1;
        row (a2) = section.a2;
        row (a3) = section.a3;
        row (damping) = section.k;
        row (bellMix) = section.m;
    }
}

void StripEqLanes::pack (const StripEQ& equaliser, int lane, LaneBlock& block) const noexcept
{
    packCoefficients (equaliser, lane, block.rows);
    const StripEQ::Section* sections[numSections] = { &equaliser.highPass, &equaliser.bell, &equaliser.lowPass };

    for (int s = 0; s < numSections; ++s)
    {
        const auto& section = *sections[s];
        const auto row = [&] (SectionRow r) -> float& { return block.rows[(s * numSectionRows + r) * lanes + lane]; };
        row (state1) = section.ic1eq;
        row (state2) = section.ic2eq;
        row (primed) = section.prime ? 1.0f : 0.0f;
        row (inCircuit) = section.inCircuit ? 1.0f : 0.0f;
        // This flag accumulates across pack calls: it is true when any packed lane has that
        // section in circuit.
        block.anyInCircuit[s] = block.anyInCircuit[s] || section.inCircuit;
    }
}

// A section out of the circuit keeps its cleared state; one in it has used up its priming.
void StripEqLanes::unpack (StripEQ& equaliser, int lane, const float* rows) const noexcept
{
    StripEQ::Section* sections[numSections] = { &equaliser.highPass, &equaliser.bell, &equaliser.lowPass };

    for (int s = 0; s < numSections; ++s)
    {
        auto& section = *sections[s];
        if (! section.inCircuit)
            continue;

        // State rows are read back with the same layout that pack wrote them in.
        const float* sectionRows = rows + s * numSectionRows * lanes;
        section.ic1eq = sectionRows[state1 * lanes + lane];
        section.ic2eq = sectionRows[state2 * lanes + lane];
        section.prime = false;
    }
}
