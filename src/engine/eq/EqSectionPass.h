#pragma once

// The strip equaliser's sections in circuit run over one sub-block, sample by sample in their
// order: each sample's steps are independent of the next sample's first, so the processor
// overlaps them. Shared by the one-strip pass (on floats) and the lane kernels (on vectors of
// floats, in each instruction set's own source: hence the anonymous namespace, so that no
// instance is shared between instruction sets). load (i) gives sample i, store (i, y) puts it back.
namespace
{
template <bool withHighPass, bool withBell, bool withLowPass, typename Section, typename Load, typename Store>
void runSectionPass (Section& hp, Section& bl, Section& lp, int numSamples, Load&& load, Store&& store) noexcept
{
    const auto step = [&] (auto in, bool first)
    {
        if constexpr (withHighPass)
            in = hp.highPass (in, first);
        if constexpr (withBell)
            in = bl.bell (in, first);
        if constexpr (withLowPass)
            in = lp.lowPass (in, first);
        return in;
    };

    store (0, step (load (0), true));

    for (int i = 1; i < numSamples; ++i)
        store (i, step (load (i), false));
}
} // namespace
