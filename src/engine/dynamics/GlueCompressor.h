#pragma once

#include "engine/SmoothedGain.h"
#include "engine/dynamics/PeakCompressor.h"

// The mix's glue: a stereo compressor whose threshold (-3 to -24 dB) and ratio (1:1 to 6:1) follow
// one amount from 0 to 1, with up to 4 dB of makeup that ramps when the amount moves. At 0 it
// leaves the mix alone. Plain buffers; allocation-free after prepare.
class GlueCompressor
{
public:
    void prepare (double sampleRate);
    void process (float* left, float* right, int n, float amount) noexcept;

private:
    PeakCompressor compressor;
    SmoothedGain makeup;
};
