#pragma once

#include "engine/convolution/FftPlans.h"
#include "engine/convolution/SpectralKernels.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// How a convolver cuts responses. Up to three far levels take partitions of far[i] samples: level
// i the samples from far[i] + near on, up to where the next level starts (the last level to the
// end). The head before the first far level is cut into partitions of `near` samples. Sizes are
// powers of two, each at least four times the one before; a far size of 0 ends the list. And how
// the transforms are planned.
struct Partitioning
{
    static constexpr int maxFarLevels = 3;
    int near = 0;
    std::array<int, maxFarLevels> far {};
    fft::Planning planning = fft::Planning::measured;

    int farLevels() const noexcept;
    // Where the near level ends and where far level `level` starts and ends, in a response of
    // `length` samples.
    int nearEnd (int length) const noexcept;
    int farStart (int level) const noexcept { return far[(size_t) level] + near; }
    int farEnd (int level, int length) const noexcept;
    bool isValid() const noexcept;
    bool operator== (const Partitioning& other) const noexcept
    {
        return near == other.near && far == other.far && planning == other.planning;
    }
};

// One level of a response: consecutive partitions of its samples, each zero-padded to twice
// the partition and transformed. The spectra are stored split (real parts, then imaginary
// parts) and padded to a multiple of eight bins, so the multiply-accumulate runs in whole SIMD
// vectors.
class SpectralPartitions
{
public:
    SpectralPartitions() = default;
    // Partitions `length` samples (at least one partition, of silence when length is 0).
    SpectralPartitions (const fft::RealFft& transform, const float* samples, int length, int partition);

    int count() const noexcept { return segments; }
    const float* re (int segment) const noexcept { return spectra.data() + (size_t) (2 * segment) * stride; }
    const float* im (int segment) const noexcept { return re (segment) + stride; }

    // Bins of one partition's spectrum (partition + 1), rounded up to whole vectors.
    static size_t binStride (int partition) noexcept { return ((size_t) partition + 1 + 7) & ~(size_t) 7; }

private:
    int segments = 0;
    size_t stride = 0;
    fft::Buffer<float> spectra;
};

// One impulse response prepared for a PartitionedConvolver of the same partitioning. Made off
// the audio thread (it allocates and transforms), never changed afterwards.
class ConvolverResponse
{
public:
    // Null when no transform exists for the partitioning. An empty response is silence.
    static std::unique_ptr<ConvolverResponse> make (const float* samples, int length, Partitioning partitioning);
    // The response that passes the signal unchanged.
    static std::unique_ptr<ConvolverResponse> unitImpulse (Partitioning partitioning);

    Partitioning partitioning() const noexcept { return cut; }
    int length() const noexcept { return numSamples; }
    const SpectralPartitions& near() const noexcept { return nearPart; }
    // Empty where the response ends before the level starts.
    const SpectralPartitions& far (int level) const noexcept { return farParts[(size_t) level]; }

private:
    ConvolverResponse (Partitioning partitioning, int length) : cut (partitioning), numSamples (length) {}

    Partitioning cut;
    int numSamples;
    SpectralPartitions nearPart;
    std::array<SpectralPartitions, Partitioning::maxFarLevels> farParts;
};

// Partitioned FFT convolution of one channel with zero latency for any block size.
//
// The near partition follows the largest block the host announced; every call transforms the
// near segment filled so far (a block shorter than the partition does not wait for a full one),
// multiplies it with the response's first partition and adds the contribution of the older
// segments, which is summed once per near partition. Each far level of partition F convolves
// once every F samples: when a segment of F input samples is complete it is transformed, and a
// near partition later, in time for the level's first output sample F + near samples into the
// response, multiplied with the level's first partition, added to the older segments' share and
// transformed back. That share is summed in slices, one range of bins at the end of each near
// partition in between. The levels of one convolver, and convolvers given different staggers,
// reach their segment ends in different blocks, so that the transforms of many convolutions do
// not pile up in one block.
//
// All responses share the convolver's history of input spectra, so a new response starts in
// its steady state: a response change cross-fades from the old output to the new one over
// 50 ms, with no build-up of the new tail.
//
// Threads: `prepare`, `setResponse` and the destructor run while nothing processes. A loader
// thread (one at a time) hands responses over with `post`; the audio thread takes them in
// `process` and gives used ones back through a return slot that `post` empties, so the audio
// thread never allocates, frees, locks or waits. Until a response is loaded the convolver
// passes its input unchanged (a unit impulse).
class PartitionedConvolver
{
public:
    PartitionedConvolver();
    ~PartitionedConvolver();

    // The partitioning `prepare` takes for a largest block and a longest response (in samples,
    // so the rate counts through it).
    static Partitioning partitioningFor (int maxBlockSize, int maxResponseLength, fft::Planning planning = fft::Planning::measured);

    // Sizes everything for a sample rate, the host's largest block and the longest response to
    // be played (longer ones are cut to it). `stagger` (0 to 1) places the far levels' segment
    // ends within their periods; give convolvers that play together different ones. Drops every
    // response: a unit impulse plays until one is loaded. False when no transform could be
    // planned; the input then passes unchanged. The planning of the transforms is there for
    // comparing their speed.
    bool prepare (double sampleRate, int maxBlockSize, int maxResponseLength, double stagger = 0.0,
                  fft::Planning planning = fft::Planning::measured);
    // The same with a partitioning of the caller's choice; false when it is not valid or a
    // transform it needs cannot be planned.
    bool prepare (Partitioning partitioning, double sampleRate, int maxResponseLength, double stagger = 0.0);

    // What posted responses must be made for ({ 0 } before a successful prepare).
    Partitioning partitioning() const noexcept { return cut; }

    // While nothing processes: plays this response from now on, with no cross-fade.
    void setResponse (std::unique_ptr<ConvolverResponse> response);

    // Loader side: hands a response to the audio thread, replacing one still waiting. A response
    // made for another partitioning is refused by the audio thread and comes back here.
    void post (std::unique_ptr<ConvolverResponse> response);
    // Whether a posted response still waits for the audio thread (a snapshot, any thread).
    bool isWaiting() const noexcept { return posted.load() != nullptr; }

    // Audio thread. `in` and `out` may be the same array; any block size.
    void process (const float* in, float* out, int numSamples) noexcept;
    // Audio thread: forgets all input (the next output starts from silence) and ends a
    // cross-fade in favour of the new response.
    void reset() noexcept;
    // Audio thread: the length of the response now playing (1 for the unit impulse).
    int currentLength() const noexcept;

private:
    // The input history of one level: a ring of transformed input segments.
    struct Level
    {
        int partition = 0;
        const fft::RealFft* transform = nullptr;
        size_t stride = 0;
        int ringSize = 0;
        int maxSegments = 0;    // of a response, on this level
        int current = 0;        // ring slot of the segment being filled
        int filled = 0;         // finished segments since the last reset
        fft::Buffer<float> input;           // the segment being filled, zero-padded to twice the partition
        fft::Buffer<fft::Complex> spectrum; // transform scratch (stride bins)
        fft::Buffer<float> historyRe, historyIm;

        void prepare (const fft::RealFft& fft, int partitionSize, int segmentCount);
        void reset() noexcept;
        const float* re (int back) const noexcept;
        const float* im (int back) const noexcept;
        void transformInput (spectral::Split split) noexcept; // into the current slot
        void advance() noexcept;
    };

    // A far level: its input history, where its segment stands and its scratch.
    struct FarLevel
    {
        Level history;
        int position = 0;    // samples of the current segment received so far
        int phase = 0;       // the position a reset starts from (whole near partitions)
        int slices = 1;      // near partitions per segment but one: the older sum's slices
        fft::Buffer<float> sumRe, sumIm; // a whole sum (when a response comes in)
        fft::Buffer<float> time;         // inverse transform (twice the partition)

        // The first bin of slice 1..slices (slices + 1: the end of the spectrum).
        size_t sliceStart (int slice) const noexcept;
    };

    // A voice's share of one far level.
    struct FarShare
    {
        fft::Buffer<float> olderRe, olderIm; // older segments' share of the next segment's output, slice by slice
        fft::Buffer<float> out;              // the level's output for the current segment
        fft::Buffer<float> spill;            // and what it spills into the next one
    };

    struct Voice
    {
        const ConvolverResponse* response = nullptr;
        fft::Buffer<float> olderRe, olderIm; // older near segments' share of the current output segment
        fft::Buffer<float> time;             // the last near inverse transform (2P)
        fft::Buffer<float> overlap;          // what the last near segment spilled into this one (P)
        std::array<FarShare, Partitioning::maxFarLevels> far;
    };

    Partitioning cut;
    int farLevelCount = 0;
    spectral::Kernels kernels {};
    // The spectra one accumulation pairs up, sized for the longest level.
    std::vector<const float*> pairXRe, pairXIm, pairHRe, pairHIm;
    Level nearLevel;
    std::array<FarLevel, Partitioning::maxFarLevels> farLevels;
    int position = 0;    // samples of the current near segment received so far
    int fadeLength = 1;
    int fadePosition = 0;
    fft::Buffer<float> fadingOut; // the fading voice's output of one chunk (P)

    Voice voices[2];
    int live = 0; // the voice that plays; the other one fades out while fading
    bool fading = false;
    const ConvolverResponse* retiring = nullptr; // finished with, waiting for a free return slot

    std::unique_ptr<ConvolverResponse> passThrough;
    std::atomic<ConvolverResponse*> posted { nullptr };
    std::atomic<ConvolverResponse*> returned { nullptr };

    int phaseOf (int level, double stagger) const noexcept;
    Voice& liveVoice() noexcept { return voices[live]; }
    Voice& fadingVoice() noexcept { return voices[1 - live]; }

    void takePosted() noexcept;
    void install (const ConvolverResponse* response) noexcept;
    void retire (const ConvolverResponse* response) noexcept;
    void release (const ConvolverResponse* response) noexcept;
    void freeReturned();
    void dropAllResponses();

    // sum = the partitions from `firstSegment` on, each against the input `back` + its index,
    // over bins [fromBin, toBin).
    void accumulate (const Level& level, const SpectralPartitions& h, int firstSegment, int back, float* sumRe, float* sumIm,
                     size_t fromBin, size_t toBin) noexcept;
    void sumOlderNear (Voice& voice, int back) noexcept;
    void renderNear (Voice& voice, const float* xRe, const float* xIm) noexcept;
    void renderFar (FarLevel& level, const SpectralPartitions& h, int back) noexcept;
    void startFar (Voice& voice, int level) noexcept;
    void sumOlderFar (Voice& voice, int level, size_t fromBin, size_t toBin) noexcept;
    void renderFarSegment (Voice& voice, int level) noexcept;
    void writeOutput (const Voice& voice, float* out, int count) const noexcept;
    void emit (float* out, int count) noexcept;
    void endFade() noexcept;
    void finishNearSegment() noexcept;
    void advanceFarLevel (int level) noexcept;

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;
};
