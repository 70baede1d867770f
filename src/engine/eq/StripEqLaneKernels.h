#pragma once

// The strip equaliser run for several strips at once, one strip per SIMD lane: the rows the
// kernels read and their entry points for each instruction set. Plain declarations only (this
// header is included by the AVX2 source).
//
// Every per-lane value is a row of `width` floats, lane k at index k.
namespace stripeqlanes
{
enum Section : int
{
    highPass,
    bell,
    lowPass,
    numSections
};

// A section's rows, numSectionRows of them per section in the order of Section.
enum SectionRow : int
{
    a1,
    a2,
    a3,
    damping,      // k: the high-pass output takes it
    bellMix,      // m = A - 1/A: the bell output takes it
    state1,       // the two integrator states, read and written back
    state2,
    primed,       // 1: seed the state from this sub-block's first input sample
    inCircuit,    // 1: the section filters this lane; 0: the lane passes through it
    numSectionRows
};

constexpr int maxSubBlock = 32;

// One sub-block of a set of lanes; an unused lane has rows of zeros.
struct LaneBlock
{
    float* signal = nullptr; // numSamples (1..maxSubBlock) lane-interleaved: sample i of lane k at i * width + k
    int numSamples = 0;
    float* rows = nullptr;   // numSections * numSectionRows rows
    bool anyInCircuit[numSections] {};
};

namespace sse2
{
constexpr int width = 4;
void run (const LaneBlock& block) noexcept;
} // namespace sse2

namespace avx2
{
constexpr int width = 8;
void run (const LaneBlock& block) noexcept;
} // namespace avx2
} // namespace stripeqlanes
