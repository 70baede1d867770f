#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/octave/LagCorrelation.h"

// Time-domain octave-up shifter in double precision. The low-passed input is written into a
// ring; two read heads half a period apart each sweep one grain at twice the input speed under
// a half-sine cross-fade, and every new grain's start is aligned by normalised
// cross-correlation with what the other head is playing at that moment. Everything that search
// reads is in the ring well before the grain starts, so it runs in three steps spread over the
// last three eighths of a period before the start, instead of all in the block of the start.
class OctaveShifter
{
public:
    // What the sample rate sets: the delay one grain sweeps (also the period of a head), the
    // lags the alignment tries beyond 0, and the samples it compares.
    struct Sizes
    {
        double grainLength = 0.0;
        int lagCount = 0;
        int templateLength = 0;
    };

    OctaveShifter();

    // Sizes every buffer and designs the input low-pass for a sample rate (allocates).
    void prepare (double newSampleRate);
    // Empties the history before a new use; sizes and coefficients stay.
    void restart() noexcept;
    // Shifts n input samples into n output samples, any n, in place or not; the shifter converts
    // through its own double-precision chunks. Allocation-free.
    void process (const float* in, float* out, int n) noexcept;
    // Reported latency while the shifter is in use.
    int latencySamples() const noexcept;
    Sizes sizes() const noexcept { return { grainLength, lagCount, templateLength }; }

private:
    static constexpr int maxChunk = 4096;

    double sampleRate = 48000.0;
    double grainLength = 0.0; // L: delay swept by one grain
    double period = 0.0;      // P: samples between two restarts of one head (equals L)
    int lagCount = 0;         // n: the alignment tries lags 0..n
    int templateLength = 0;   // m: samples compared by the alignment
    double restartTime[2] = {};
    double offset[2] = {};
    // Each head's cross-fade weight sin(pi * phase) at the next sample and its cosine; they turn
    // by one sample's angle at a time, from values taken with sin and cos at each restart.
    double weightSin[2] = {}, weightCos[2] = {};
    double stepCos = 1.0, stepSin = 0.0;
    std::vector<double> ring;
    int64_t ringMask = 0;
    int64_t written = 0;
    double lpB0 = 0, lpB1 = 0, lpB2 = 0, lpA1 = 0, lpA2 = 0;
    double lpZ1 = 0, lpZ2 = 0;
    std::vector<double> templateBuf;
    std::vector<double> candidateBuf;
    std::vector<double> inBuf, outBuf; // one chunk of the caller's input and output
    LagCorrelation correlator;

    // The alignment of the next grain to start: for which head, its start, and how many of its
    // three steps (template, candidates, lag) are done; the lag is ready after the third.
    struct Alignment
    {
        static constexpr int steps = 3;
        int head = 1;
        double restartAt = 0.0;
        int stepsDone = 0;
        double offset = 0.0;
    } next;

    void setSizes (double newSampleRate) noexcept;
    void processChunk (const double* in, double* out, int count) noexcept;
    double ringAt (int64_t index) const noexcept { return ring[(std::size_t) (index & ringMask)]; }
    void seedWeight (int head, int64_t time) noexcept;
    void renderSegment (int64_t from, int64_t to, double* out) noexcept;
    void writeInput (const double* in, int count) noexcept;
    void restartDueHeads (int64_t segmentEnd, int64_t chunkEnd) noexcept;
    void beginAlignment (int head) noexcept;
    // Runs the alignment's steps that are due once `available` samples are in the ring (all of
    // them when `available` is past the grain's start).
    void advanceAlignment (int64_t available) noexcept;
    void alignmentStep() noexcept;
    int64_t otherHeadReads() const noexcept;
    int64_t nominalStart() const noexcept;
};
