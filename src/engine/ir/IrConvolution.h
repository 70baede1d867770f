#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/convolution/PartitionedConvolver.h"
#include "engine/ir/ImpulseResponses.h"

// One strip's cabinet or room convolution: a PartitionedConvolver that keeps the response it was
// last given as loaded, so that a new preparation (another rate or block size) builds it again.
//
// Threads: the loaders call `post` one at a time (they serialise among themselves); the caller's
// thread decodes, resamples and transforms the response, and the audio thread takes it in
// `process` and cross-fades to it. `prepare` and `setNow` run while nothing processes. Until a
// response is loaded, and for an empty one, the signal passes unchanged (a unit impulse).
class IrConvolution
{
public:
    // Sizes everything for the given rate and largest block and for responses up to
    // `longestSeconds` (longer ones are cut), and builds the kept response anew. `stagger` (0 to
    // 1) places the convolver's coarse work in time: convolutions that play together take
    // different ones (PartitionedConvolver::prepare).
    void prepare (const juce::dsp::ProcessSpec& spec, double longestSeconds, double stagger);

    // While nothing processes: plays this response from the next block on, with no cross-fade.
    void setNow (IrLoad&& load);
    // Loader side: builds the response and hands it to the audio thread, replacing one still
    // waiting. A response that does not decode changes nothing.
    void post (IrLoad&& load);
    // Whether a posted response still waits for the audio thread (a snapshot, any thread).
    bool isWaiting() const noexcept { return convolver.isWaiting(); }

    // Audio thread: convolves n samples in place (any n).
    void process (float* samples, int n) noexcept { convolver.process (samples, samples, n); }
    // Audio thread: the next output starts from silence.
    void reset() noexcept { convolver.reset(); }
    // Audio thread: the length of the response playing, in samples at the processing rate.
    int getCurrentIRSize() const noexcept { return convolver.currentLength(); }

private:
    IrLoad source;
    double sampleRate = 0.0;
    PartitionedConvolver convolver;

    bool isPrepared() const noexcept { return convolver.partitioning().near > 0; }
    std::unique_ptr<ConvolverResponse> build (const IrLoad& load) const;
    bool adopt (IrLoad&& load, std::unique_ptr<ConvolverResponse>& response);
};
