#pragma once

// The strip equaliser's lane kernel, written once for any lane count with the compiler's vector
// types and included by each instruction set's source (inside its anonymous namespace, so that no
// function compiled for one instruction set is shared with another). Each lane does the
// operations of StripEQ's one-strip pass in the same order, so it rounds exactly as it does.

#include "engine/eq/EqSectionPass.h"
#include "engine/eq/StripEqLaneKernels.h"

namespace
{
namespace kernel
{
using namespace stripeqlanes;

// T: the compiler's vector of W floats; Mask: of W ints, as its comparisons give.
template <typename T, typename Mask>
struct Lanes
{
    static constexpr int W = (int) (sizeof (T) / sizeof (float));

    static T load (const float* p) noexcept
    {
        T v;
        __builtin_memcpy (&v, p, sizeof (T));
        return v;
    }

    static void store (float* p, T v) noexcept { __builtin_memcpy (p, &v, sizeof (T)); }

    // One section's coefficients and state in registers for one sub-block.
    struct Running
    {
        T a1, a2, a3, k, m, ic1eq, ic2eq;
        Mask primed, on;

        explicit Running (const float* rows) noexcept
            : a1 (load (rows + W * SectionRow::a1)), a2 (load (rows + W * SectionRow::a2)),
              a3 (load (rows + W * SectionRow::a3)), k (load (rows + W * damping)), m (load (rows + W * bellMix)),
              ic1eq (load (rows + W * state1)), ic2eq (load (rows + W * state2)),
              primed (load (rows + W * SectionRow::primed) != 0.0f), on (load (rows + W * inCircuit) != 0.0f)
        {
        }

        void storeState (float* rows) const noexcept
        {
            store (rows + W * state1, ic1eq);
            store (rows + W * state2, ic2eq);
        }

        // svfTick, lane by lane; a primed lane seeds its state from its first input sample.
        void tick (T in, bool first, T& bandPass, T& lowPass) noexcept
        {
            if (first)
            {
                ic1eq = primed ? T {} : ic1eq;
                ic2eq = primed ? in : ic2eq;
            }

            const T d = in - ic2eq;
            bandPass = a1 * ic1eq + a2 * d;
            lowPass = ic2eq + a2 * ic1eq + a3 * d;
            ic1eq = 2.0f * bandPass - ic1eq;
            ic2eq = 2.0f * lowPass - ic2eq;
        }

        T highPass (T in, bool first) noexcept
        {
            T bp, lp;
            tick (in, first, bp, lp);
            return on ? in - k * bp - lp : in;
        }

        T bell (T in, bool first) noexcept
        {
            T bp, lp;
            tick (in, first, bp, lp);
            return on ? in + m * bp : in;
        }

        T lowPass (T in, bool first) noexcept
        {
            T bp, lp;
            tick (in, first, bp, lp);
            return on ? lp : in;
        }
    };

    static float* sectionRows (const LaneBlock& block, int section) noexcept
    {
        return block.rows + section * numSectionRows * W;
    }

    template <bool withHighPass, bool withBell, bool withLowPass>
    static void runSections (const LaneBlock& block) noexcept
    {
        Running hp (sectionRows (block, highPass)), bl (sectionRows (block, bell)), lp (sectionRows (block, lowPass));

        float* x = block.signal;
        runSectionPass<withHighPass, withBell, withLowPass> (
            hp, bl, lp, block.numSamples, [x] (int i) { return load (x + i * W); }, [x] (int i, T y) { store (x + i * W, y); });

        if constexpr (withHighPass)
            hp.storeState (sectionRows (block, highPass));
        if constexpr (withBell)
            bl.storeState (sectionRows (block, bell));
        if constexpr (withLowPass)
            lp.storeState (sectionRows (block, lowPass));
    }

    static void run (const LaneBlock& block) noexcept
    {
        using Run = void (*) (const LaneBlock&) noexcept;
        static constexpr Run runs[] = {
            &runSections<false, false, false>, &runSections<true, false, false>,
            &runSections<false, true, false>,  &runSections<true, true, false>,
            &runSections<false, false, true>,  &runSections<true, false, true>,
            &runSections<false, true, true>,   &runSections<true, true, true>,
        };

        const int route = (block.anyInCircuit[highPass] ? 1 : 0) | (block.anyInCircuit[bell] ? 2 : 0)
                          | (block.anyInCircuit[lowPass] ? 4 : 0);
        runs[route] (block);
    }
};
} // namespace kernel
} // namespace
