#pragma once

#include "engine/FftPlans.h"
#include "engine/SpectralKernels.h"

#include <atomic>
#include <memory>

// One impulse response cut into partitions and transformed for a PartitionedConvolver of the
// same partition size. Made off the audio thread (it allocates and transforms), never changed
// afterwards. The spectra are stored split (real parts, then imaginary parts) and padded to a
// multiple of eight bins, so the multiply-accumulate runs in whole SIMD vectors.
class ConvolverResponse
{
public:
    // Null when no transform exists for twice the partition size. An empty response gives one
    // partition of silence.
    static std::unique_ptr<ConvolverResponse> make (const float* samples, int length, int partition);
    // The response that passes the signal unchanged.
    static std::unique_ptr<ConvolverResponse> unitImpulse (int partition);

    int partition() const noexcept { return partitionSize; }
    int length() const noexcept { return numSamples; }
    int numSegments() const noexcept { return segments; }
    const float* re (int segment) const noexcept { return spectra.data() + (size_t) (2 * segment) * stride; }
    const float* im (int segment) const noexcept { return re (segment) + stride; }

    // Bins of one partition's spectrum (partition + 1), rounded up to whole vectors.
    static size_t binStride (int partition) noexcept { return ((size_t) partition + 1 + 7) & ~(size_t) 7; }

private:
    ConvolverResponse (int partition, int length);

    int partitionSize, numSamples, segments;
    size_t stride;
    fft::Buffer<float> spectra;
};

// Uniformly partitioned FFT convolution of one channel with zero latency for any block size.
//
// The partition P follows the largest block the host announced; every call transforms the
// segment filled so far (a block shorter than P does not wait for a full partition), multiplies
// it with the response's first partition and adds the contribution of the older segments,
// which is summed once per partition. All responses share the convolver's history of input
// spectra, so a new response starts in its steady state: a response change cross-fades from
// the old output to the new one over 50 ms, with no build-up of the new tail.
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

    // Sizes everything for a sample rate, the host's largest block and the longest response to
    // be played (longer ones are cut to it). Drops every response: a unit impulse plays until
    // one is loaded. False when no transform could be planned; the input then passes unchanged.
    bool prepare (double sampleRate, int maxBlockSize, int maxResponseLength);

    // The partition size that posted responses must be made for (0 before a successful prepare).
    int partition() const noexcept { return partitionSize; }

    // While nothing processes: plays this response from now on, with no cross-fade.
    void setResponse (std::unique_ptr<ConvolverResponse> response);

    // Loader side: hands a response to the audio thread, replacing one still waiting. A response
    // made for another partition size is refused by the audio thread and comes back here.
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
    struct Voice
    {
        const ConvolverResponse* response = nullptr;
        fft::Buffer<float> tailRe, tailIm; // older segments' share of the current output segment
        fft::Buffer<float> time;           // the last inverse transform (2P)
        fft::Buffer<float> overlap;        // what the last segment spilled into this one (P)
    };

    const fft::RealFft* transform = nullptr;
    spectral::MultiplyAccumulate multiplyAccumulate = nullptr;
    int partitionSize = 0;
    int ringSize = 0;   // input spectra kept, one more than the longest response's segments
    int maxSegments = 0;
    size_t stride = 0;
    int position = 0;   // samples of the current segment received so far
    int current = 0;    // ring slot of the current segment
    int filledSegments = 0; // finished segments in the history since the last reset
    int fadeLength = 1;
    int fadePosition = 0;

    fft::Buffer<float> input;           // the current segment, zero-padded to 2P
    fft::Buffer<fft::Complex> spectrum; // transform scratch (P + 1 bins)
    fft::Buffer<float> historyRe, historyIm;
    Voice voices[2];
    int live = 0;           // the voice that plays; the other one fades out while fading
    bool fading = false;
    const ConvolverResponse* retiring = nullptr; // finished with, waiting for a free return slot

    std::unique_ptr<ConvolverResponse> passThrough;
    std::atomic<ConvolverResponse*> posted { nullptr };
    std::atomic<ConvolverResponse*> returned { nullptr };

    Voice& liveVoice() noexcept { return voices[live]; }
    Voice& fadingVoice() noexcept { return voices[1 - live]; }
    const float* historyReAt (int segmentsBack) const noexcept;
    const float* historyImAt (int segmentsBack) const noexcept;

    void takePosted() noexcept;
    void install (const ConvolverResponse* response) noexcept;
    void retire (const ConvolverResponse* response) noexcept;
    void release (const ConvolverResponse* response) noexcept;
    void freeReturned();
    void dropAllResponses();

    void sumTail (Voice& voice, int firstSegmentBack) noexcept;
    void renderVoice (Voice& voice, const float* xRe, const float* xIm) noexcept;
    void emit (float* out, int count) noexcept;
    void endFade() noexcept;
    void finishSegment() noexcept;

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;
};
