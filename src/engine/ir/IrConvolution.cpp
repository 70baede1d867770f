/*
 * Keeps the last load it accepted as `source` and turns each load into a convolver response
 * through prepareResponse, at the prepared rate and partitioning. prepare rebuilds the kept
 * source, setNow installs a response at once, and post hands it to the audio thread. All of them
 * pass through adopt.
 */
#include "engine/ir/IrConvolution.h"

#include "engine/ir/ResponseLoading.h"

#include <cmath>

std::unique_ptr<ConvolverResponse> IrConvolution::build (const IrLoad& load) const
{
    // Before preparation the partitioning is unknown, so this returns null.
    return ! isPrepared() ? nullptr : prepareResponse (load, sampleRate, convolver.partitioning());
}

void IrConvolution::prepare (const juce::dsp::ProcessSpec& spec, double longestSeconds, double stagger)
{
    sampleRate = spec.sampleRate;
    const int longest = (int) std::ceil (longestSeconds * spec.sampleRate);
    // The kept source is built again only when the convolver accepts the new sizes.
    if (convolver.prepare (spec.sampleRate, (int) spec.maximumBlockSize, longest, stagger))
        convolver.setResponse (build (source));
}

// Keeps the load unless it cannot play (empty, or undecodable once prepared), with its response
// when prepared. False when nothing changes.
bool IrConvolution::adopt (IrLoad&& load, std::unique_ptr<ConvolverResponse>& response)
{
    if (load.isEmpty())
        return false;
    response = build (load);
    // An unprepared convolution keeps the load even though its response is null, so that prepare
    // can build it later. A prepared one rejects only a load that does not decode.
    if (isPrepared() && response == nullptr)
        return false;
    source = std::move (load);
    return true;
}

void IrConvolution::setNow (IrLoad&& load)
{
    std::unique_ptr<ConvolverResponse> response;
    if (adopt (std::move (load), response))
        convolver.setResponse (std::move (response));
}

void IrConvolution::post (IrLoad&& load)
{
    std::unique_ptr<ConvolverResponse> response;
    if (adopt (std::move (load), response))
        convolver.post (std::move (response));
}
