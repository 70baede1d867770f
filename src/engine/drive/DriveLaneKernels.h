#pragma once

// The drive stage run for several voices at once, one voice per SIMD lane: the row layouts the
// kernels read and the kernel entry points of each instruction set. Plain declarations only
// (this header is included by the AVX2 source).
//
// Every per-lane value is a "row" of `width` floats, lane k at index k. A block of samples is
// lane-interleaved: sample i of lane k at i * width + k.
namespace drivelanes
{
// The drive stage's filters, each a biquad of five rows (b0, b1, b2, a1, a2; a0 is 1).
enum Filter : int
{
    tightShelf,
    biteShelf,
    cascShelf,
    hiShelf,
    presenceShelf,
    bodyPeak,
    lowMidPeak75,
    lowMidPeak205,
    lowCut,
    numFilters
};

// The eight harmonic bands are band-pass biquads (b1 = 0, b2 = -b0), of three rows each: b0, a1, a2.
constexpr int numHarmonicBands = 8;

// Per-lane settings, in rows.
enum SettingRow : int
{
    driveGain,
    asym,
    asymReciprocal,  // 1 / max (0.001, asym)
    softWeight,      // 1 - hard
    hardWeight,      // hard
    tame,
    lowAdd,          // gain of the low band added after the cabinet (0 unless low > 0)
    lowCutOn,        // 1 while low < 0, else 0
    makeup,
    compStart,       // auto-gain at the start of the block
    compStep,        // its change per sample across the block
    envAttack,
    envRelease,
    tameFastCoef,
    tameSlowCoef,
    firstHarmonicMix, // casc position times each band's weight, a row per band
    firstBandCoefficient = firstHarmonicMix + numHarmonicBands,
    firstCoefficient = firstBandCoefficient + 3 * numHarmonicBands,
    numSettingRows = firstCoefficient + 5 * numFilters
};

// The oversampler's half-band stages: up and down at the first (base to 2x) and second (2x to
// 4x) stage, each a chain of first-order allpass sections split into a direct and a delayed path.
constexpr int maxAllpassSections = 8;

enum HalfBand : int
{
    upFirst,
    upSecond,
    downSecond,
    downFirst,
    numHalfBands
};

// The sections of each stage's design (its transition width and stopband fix them), the direct
// path's first: known to the kernels, so that a stage's states stay in registers.
constexpr int allpassSections[numHalfBands] { 7, 5, 4, 6 };
constexpr int directSections (int stage) { return allpassSections[stage] - allpassSections[stage] / 2; }

// Per-lane running state, in rows.
enum StateRow : int
{
    lowSplitState,                                      // the 200 Hz Linkwitz-Riley low-pass, 4 rows
    envelope = lowSplitState + 4,
    firstFilterState,                                   // 2 rows per filter
    firstBandState = firstFilterState + 2 * numFilters, // 2 rows per harmonic band, held negated
    firstHalfBandState = firstBandState + 2 * numHarmonicBands, // maxAllpassSections rows per half-band stage
    downSecondDelay = firstHalfBandState + maxAllpassSections * numHalfBands,
    downFirstDelay,
    tameFast,
    tameSlow,
    numStateRows
};

// What depends on the sample rate only: the oversampler's allpass coefficients (the framework's
// polyphase half-band design) and the 200 Hz Linkwitz-Riley low-pass.
struct SharedCoefficients
{
    float allpass[numHalfBands][maxAllpassSections] {};
    float splitG = 0.0f, splitR2 = 0.0f, splitH = 0.0f;
};

// One block of a bank of lanes.
struct LaneBlock
{
    int numSamples = 0;
    int lanesInUse = 0;           // the first lanes; the others run on silence, their results unused
    float* signal = nullptr;      // in and out, lane-interleaved
    float* lowBand = nullptr;     // written by the pre-cabinet stage, read after the cabinet
    float* gain = nullptr;        // scratch, lane-interleaved
    float* oversampled = nullptr; // scratch, four samples per sample, lane-interleaved
    const float* settings = nullptr;
    float* state = nullptr;
    const SharedCoefficients* shared = nullptr;
};

// width = 4 (SSE2) or 8 (AVX2). interleave: `count` (up to the width) signals of numSamples into
// lane-interleaved samples, the lanes beyond `count` silent; deinterleave: back to `count` signals.
namespace sse2
{
constexpr int width = 4;
void preCabinet (const LaneBlock& block) noexcept;
void postCabinet (const LaneBlock& block) noexcept;
void interleave (const float* const* signals, int count, float* interleaved, int numSamples) noexcept;
void deinterleave (const float* interleaved, float* const* signals, int count, int numSamples) noexcept;
void tanh (const float* in, float* out, int count) noexcept; // count: a multiple of the width
} // namespace sse2

namespace avx2
{
constexpr int width = 8;
void preCabinet (const LaneBlock& block) noexcept;
void postCabinet (const LaneBlock& block) noexcept;
void interleave (const float* const* signals, int count, float* interleaved, int numSamples) noexcept;
void deinterleave (const float* interleaved, float* const* signals, int count, int numSamples) noexcept;
void tanh (const float* in, float* out, int count) noexcept;
} // namespace avx2
} // namespace drivelanes
