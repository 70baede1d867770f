#pragma once

#include "engine/convolution/PartitionedConvolver.h"
#include "engine/ir/ImpulseResponses.h"

#include <memory>

// Turns a load request into what a PartitionedConvolver plays: the first channel of the
// embedded WAV bytes or decoded samples, resampled to the processing rate when it differs and
// normalised to a fixed energy (0.125 / sqrt (sum of squares), as the catalogue's responses have
// always been played). An empty response becomes a unit impulse. Null when the bytes do not
// decode or no transform exists for the partitioning. Allocates: never on the audio thread.
std::unique_ptr<ConvolverResponse> prepareResponse (const IrLoad& load, double sampleRate, Partitioning partitioning);
