#include "engine/PartitionedConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr int smallestPartition = 32;
constexpr int largestPartition = 8192;
constexpr double crossFadeSeconds = 0.05;

// The far partition that goes with a near one; larger near partitions take no far level. Chosen
// by instruction counts over the full rig's responses (eight near partitions per far one beat
// sixteen by 4.5% at 64 and 12% at 128; at 32 and 256 sixteen stay best).
int farPartitionFor (int nearPartition)
{
    constexpr std::pair<int, int> farForNear[] { { 32, 512 }, { 64, 512 }, { 128, 1024 }, { 256, 4096 } };
    for (const auto& [near, far] : farForNear)
        if (near == nearPartition)
            return far;
    return 0;
}

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

int segmentsFor (int length, int partition)
{
    return std::max (1, (length + partition - 1) / partition);
}

void copySamples (float* to, const float* from, int count) noexcept
{
    std::memmove (to, from, (size_t) count * sizeof (float));
}

void addSamples (float* to, const float* from, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        to[i] += from[i];
}
} // namespace

// ---- the response ----

SpectralPartitions::SpectralPartitions (const fft::RealFft& transform, const float* samples, int length, int partition)
    : segments (segmentsFor (length, partition)), stride (binStride (partition)), spectra (2 * stride * (size_t) segments)
{
    fft::Buffer<float> time (2 * (size_t) partition);
    fft::Buffer<fft::Complex> bins ((size_t) partition + 1);
    const float scale = 1.0f / (float) (2 * partition); // the inverse transform is unscaled

    for (int s = 0; s < segments; ++s)
    {
        const int start = s * partition;
        time.clear();
        copySamples (time.data(), samples + start, std::clamp (length - start, 0, partition));
        transform.forward (time.data(), bins.data());

        auto* r = const_cast<float*> (re (s));
        auto* i = const_cast<float*> (im (s));
        for (int k = 0; k <= partition; ++k)
        {
            r[k] = bins[(size_t) k].real() * scale;
            i[k] = bins[(size_t) k].imag() * scale;
        }
    }
}

std::unique_ptr<ConvolverResponse> ConvolverResponse::make (const float* samples, int length, Partitioning partitioning)
{
    const auto* near = fft::RealFft::forSize (2 * partitioning.near, partitioning.planning);
    const auto* far = partitioning.far > 0 ? fft::RealFft::forSize (2 * partitioning.far, partitioning.planning) : nullptr;
    if (near == nullptr || (partitioning.far > 0 && far == nullptr))
        return nullptr;

    length = samples != nullptr ? std::max (length, 0) : 0;
    std::unique_ptr<ConvolverResponse> response (new ConvolverResponse (partitioning, length));

    // With a far level the near one holds exactly the first Q samples, the far one the rest.
    const int nearLength = far != nullptr ? std::min (length, partitioning.far) : length;
    response->nearPart = SpectralPartitions (*near, samples, nearLength, partitioning.near);
    if (far != nullptr && length > partitioning.far)
        response->farPart = SpectralPartitions (*far, samples + partitioning.far, length - partitioning.far, partitioning.far);
    return response;
}

std::unique_ptr<ConvolverResponse> ConvolverResponse::unitImpulse (Partitioning partitioning)
{
    const float one = 1.0f;
    return make (&one, 1, partitioning);
}

// ---- one level of input history ----

void PartitionedConvolver::Level::prepare (const fft::RealFft& fft, int partitionSize, int segmentCount)
{
    partition = partitionSize;
    transform = &fft;
    stride = SpectralPartitions::binStride (partitionSize);
    maxSegments = segmentCount;
    ringSize = segmentCount + 2; // a new response also needs the segments before its longest reach
    input = fft::Buffer<float> (2 * (size_t) partition);
    spectrum = fft::Buffer<fft::Complex> (stride);
    historyRe = fft::Buffer<float> ((size_t) ringSize * stride);
    historyIm = fft::Buffer<float> ((size_t) ringSize * stride);
    reset();
}

void PartitionedConvolver::Level::reset() noexcept
{
    input.clear();
    current = 0;
    filled = 0;
}

const float* PartitionedConvolver::Level::re (int back) const noexcept
{
    return historyRe.data() + (size_t) ((current - back + ringSize) % ringSize) * stride;
}

const float* PartitionedConvolver::Level::im (int back) const noexcept
{
    return historyIm.data() + (size_t) ((current - back + ringSize) % ringSize) * stride;
}

// The bins past the spectrum's end stay zero throughout: the transforms never write them.
void PartitionedConvolver::Level::transformInput (spectral::Split split) noexcept
{
    transform->forward (input.data(), spectrum.data());
    split (spectrum.data(), historyRe.data() + (size_t) current * stride, historyIm.data() + (size_t) current * stride, stride);
}

void PartitionedConvolver::Level::advance() noexcept
{
    current = (current + 1) % ringSize;
    filled = std::min (filled + 1, ringSize - 1);
    std::fill (input.data(), input.data() + partition, 0.0f);
}

// ---- the convolver ----

PartitionedConvolver::PartitionedConvolver() = default;

PartitionedConvolver::~PartitionedConvolver()
{
    dropAllResponses();
}

bool PartitionedConvolver::prepare (double sampleRate, int maxBlockSize, int maxResponseLength, fft::Planning planning)
{
    dropAllResponses();
    passThrough.reset();
    cut = {};
    cut.planning = planning;

    // A size FFTW cannot serve without allocating moves on to the next one.
    const fft::RealFft* nearTransform = nullptr;
    for (int p = nextPowerOfTwo (std::clamp (maxBlockSize, smallestPartition, largestPartition));
         p <= largestPartition && nearTransform == nullptr; p *= 2)
    {
        nearTransform = fft::RealFft::forSize (2 * p, planning);
        cut.near = nearTransform != nullptr ? p : 0;
    }
    if (nearTransform == nullptr)
        return false;

    const int p = cut.near, q = farPartitionFor (p);
    const fft::RealFft* farTransform = nullptr;
    if (q > 0 && maxResponseLength > 2 * q)
        farTransform = fft::RealFft::forSize (2 * q, planning);
    cut.far = farTransform != nullptr ? q : 0;

    if (hasFarLevel())
    {
        nearLevel.prepare (*nearTransform, p, q / p);
        farLevel.prepare (*farTransform, q, segmentsFor (maxResponseLength - q, q));
        farSumRe = fft::Buffer<float> (farLevel.stride);
        farSumIm = fft::Buffer<float> (farLevel.stride);
        farTime = fft::Buffer<float> (2 * (size_t) q);
    }
    else
    {
        nearLevel.prepare (*nearTransform, p, segmentsFor (maxResponseLength, p));
    }

    kernels = spectral::kernelsFor (simd::best());
    for (auto* pointers : { &pairXRe, &pairXIm, &pairHRe, &pairHIm })
        pointers->assign ((size_t) std::max (nearLevel.maxSegments, farLevel.maxSegments), nullptr);
    for (auto& voice : voices)
    {
        voice.olderRe = fft::Buffer<float> (nearLevel.stride);
        voice.olderIm = fft::Buffer<float> (nearLevel.stride);
        voice.time = fft::Buffer<float> (2 * (size_t) p);
        voice.overlap = fft::Buffer<float> ((size_t) p);
        voice.farOut = fft::Buffer<float> ((size_t) cut.far);
        voice.farSpill = fft::Buffer<float> ((size_t) cut.far);
    }

    fadingOut = fft::Buffer<float> ((size_t) p);
    fadeLength = std::max (1, (int) std::floor (crossFadeSeconds * sampleRate));
    passThrough = ConvolverResponse::unitImpulse (cut);
    live = 0;
    voices[0].response = passThrough.get();
    reset();
    return true;
}

void PartitionedConvolver::setResponse (std::unique_ptr<ConvolverResponse> response)
{
    if (response == nullptr || cut.near == 0 || ! (response->partitioning() == cut))
        return;

    // Nothing processes: whatever waits or fades is superseded and can go at once.
    release (posted.exchange (nullptr));
    freeReturned();
    release (retiring);
    retiring = nullptr;
    if (fading)
        release (std::exchange (fadingVoice().response, nullptr));

    install (response.release());
    fading = false;
    release (std::exchange (fadingVoice().response, nullptr));
}

void PartitionedConvolver::post (std::unique_ptr<ConvolverResponse> response)
{
    freeReturned();
    if (response != nullptr)
        release (posted.exchange (response.release()));
}

void PartitionedConvolver::freeReturned()
{
    release (returned.exchange (nullptr));
}

void PartitionedConvolver::release (const ConvolverResponse* response) noexcept
{
    if (response != passThrough.get())
        delete response;
}

void PartitionedConvolver::dropAllResponses()
{
    release (posted.exchange (nullptr));
    freeReturned();
    release (retiring);
    retiring = nullptr;
    for (auto& voice : voices)
        release (std::exchange (voice.response, nullptr));
    fading = false;
}

void PartitionedConvolver::retire (const ConvolverResponse* response) noexcept
{
    if (response == nullptr || response == passThrough.get())
        return;
    ConvolverResponse* expected = nullptr;
    if (! returned.compare_exchange_strong (expected, const_cast<ConvolverResponse*> (response)))
        retiring = response; // the loader has not emptied the slot yet: try again next block
}

int PartitionedConvolver::currentLength() const noexcept
{
    const auto* response = voices[live].response;
    return response != nullptr ? response->length() : 0;
}

void PartitionedConvolver::accumulate (const Level& level, const SpectralPartitions& h, int firstSegment, int back, float* sumRe,
                                       float* sumIm) noexcept
{
    // Partitions beyond the prepared length are cut; inputs older than the last reset are silence.
    const int reach = std::min ({ h.count(), level.maxSegments, level.filled - back + 1 });

    int count = 0;
    for (int s = firstSegment; s < reach; ++s, ++count)
    {
        pairXRe[(size_t) count] = level.re (back + s);
        pairXIm[(size_t) count] = level.im (back + s);
        pairHRe[(size_t) count] = h.re (s);
        pairHIm[(size_t) count] = h.im (s);
    }
    kernels.sumOfProducts ({ pairXRe.data(), pairXIm.data(), pairHRe.data(), pairHIm.data(), count }, sumRe, sumIm, level.stride);
}

// The older near segments' share of the output segment `back` segments before the current one.
void PartitionedConvolver::sumOlderNear (Voice& voice, int back) noexcept
{
    accumulate (nearLevel, voice.response->near(), 1, back, voice.olderRe.data(), voice.olderIm.data());
}

// voice.time = the near output of one segment whose input spectrum is x, with the older
// segments' share (voice.older) added.
void PartitionedConvolver::renderNear (Voice& voice, const float* xRe, const float* xIm) noexcept
{
    const auto& h = voice.response->near();
    kernels.addProduct (voice.olderRe.data(), voice.olderIm.data(), xRe, xIm, h.re (0), h.im (0), nearLevel.spectrum.data(),
                        nearLevel.stride);
    nearLevel.transform->inverse (nearLevel.spectrum.data(), voice.time.data());
}

// farTime = the far output of the far segment `back` segments before the current one.
void PartitionedConvolver::renderFar (const SpectralPartitions& h, int back) noexcept
{
    accumulate (farLevel, h, 0, back, farSumRe.data(), farSumIm.data());
    for (int k = 0; k <= cut.far; ++k)
        farLevel.spectrum[(size_t) k] = { farSumRe[(size_t) k], farSumIm[(size_t) k] };
    farLevel.transform->inverse (farLevel.spectrum.data(), farTime.data());
}

// The far level's output for the current far segment, as if the voice had always played.
void PartitionedConvolver::startFar (Voice& voice) noexcept
{
    voice.farOut.clear();
    voice.farSpill.clear();
    const auto& h = voice.response->far();
    if (h.count() == 0 || farLevel.filled == 0)
        return;

    renderFar (h, 1);
    copySamples (voice.farOut.data(), farTime.data(), cut.far);
    copySamples (voice.farSpill.data(), farTime.data() + cut.far, cut.far);
    renderFar (h, 2);
    addSamples (voice.farOut.data(), farTime.data() + cut.far, cut.far);
}

void PartitionedConvolver::install (const ConvolverResponse* response) noexcept
{
    auto& incoming = fadingVoice();
    incoming.response = response;

    // What the previous near segment would have spilled into this one with the new response.
    incoming.overlap.clear();
    if (nearLevel.filled > 0)
    {
        sumOlderNear (incoming, 1);
        renderNear (incoming, nearLevel.re (1), nearLevel.im (1));
        copySamples (incoming.overlap.data(), incoming.time.data() + cut.near, cut.near);
    }
    sumOlderNear (incoming, 0);
    if (hasFarLevel())
        startFar (incoming);

    live = 1 - live;
    fading = true;
    fadePosition = 0;
}

void PartitionedConvolver::takePosted() noexcept
{
    auto* response = posted.exchange (nullptr);
    if (response == nullptr)
        return;
    if (! (response->partitioning() == cut))
        retire (response); // made for an earlier preparation
    else
        install (response);
}

void PartitionedConvolver::reset() noexcept
{
    nearLevel.reset();
    farLevel.reset();
    position = 0;
    farPosition = 0;
    for (auto& voice : voices)
    {
        voice.olderRe.clear();
        voice.olderIm.clear();
        voice.overlap.clear();
        voice.farOut.clear();
        voice.farSpill.clear();
    }
    if (fading)
        endFade();
}

void PartitionedConvolver::endFade() noexcept
{
    fading = false;
    retire (std::exchange (fadingVoice().response, nullptr));
}

void PartitionedConvolver::process (const float* in, float* out, int numSamples) noexcept
{
    if (cut.near == 0)
    {
        if (in != out && numSamples > 0)
            copySamples (out, in, numSamples);
        return;
    }

    if (retiring != nullptr)
    {
        const auto* waiting = std::exchange (retiring, nullptr);
        retire (waiting);
    }
    if (! fading && retiring == nullptr)
        takePosted();

    for (int done = 0; done < numSamples;)
    {
        // A chunk never crosses a near segment, nor so a far one (a whole number of near ones).
        const int count = std::min (numSamples - done, cut.near - position);
        copySamples (nearLevel.input.data() + position, in + done, count);
        if (hasFarLevel())
            copySamples (farLevel.input.data() + farPosition, in + done, count);

        nearLevel.transformInput (kernels.split);
        const float* xr = nearLevel.re (0);
        const float* xi = nearLevel.im (0);
        renderNear (liveVoice(), xr, xi);
        if (fading)
            renderNear (fadingVoice(), xr, xi);
        emit (out + done, count);
        if (fading && fadePosition >= fadeLength)
            endFade();

        done += count;
        position += count;
        if (position == cut.near)
            finishNearSegment();
        if (hasFarLevel() && (farPosition += count) == cut.far)
            finishFarSegment();
    }
}

// out = the voice's output for the next `count` samples of the current segments. Whole arrays
// at a time, so the compiler vectorises them.
void PartitionedConvolver::writeOutput (const Voice& voice, float* out, int count) const noexcept
{
    const float* time = voice.time.data() + position;
    const float* overlap = voice.overlap.data() + position;
    for (int j = 0; j < count; ++j)
        out[j] = time[j] + overlap[j];

    if (hasFarLevel())
        addSamples (out, voice.farOut.data() + farPosition, count);
}

void PartitionedConvolver::emit (float* out, int count) noexcept
{
    writeOutput (liveVoice(), out, count);
    if (! fading)
        return;

    // The old response's share falls linearly to nothing over the fade.
    float* old = fadingOut.data();
    writeOutput (fadingVoice(), old, count);
    for (int j = 0; j < count; ++j)
    {
        const float oldShare = std::max (0.0f, 1.0f - (float) (fadePosition + j + 1) / (float) fadeLength);
        out[j] = out[j] * (1.0f - oldShare) + old[j] * oldShare;
    }
    fadePosition += count;
}

void PartitionedConvolver::finishNearSegment() noexcept
{
    copySamples (liveVoice().overlap.data(), liveVoice().time.data() + cut.near, cut.near);
    if (fading)
        copySamples (fadingVoice().overlap.data(), fadingVoice().time.data() + cut.near, cut.near);

    nearLevel.advance();
    position = 0;

    sumOlderNear (liveVoice(), 0);
    if (fading)
        sumOlderNear (fadingVoice(), 0);
}

// A whole far segment is in: its share of the next far segment's output is due from the next
// sample on (the far level starts Q samples into the response).
void PartitionedConvolver::finishFarSegment() noexcept
{
    farLevel.transformInput (kernels.split);
    farLevel.advance();
    farPosition = 0;

    continueFar (liveVoice());
    if (fading)
        continueFar (fadingVoice());
}

void PartitionedConvolver::continueFar (Voice& voice) noexcept
{
    const auto& h = voice.response->far();
    if (h.count() == 0)
        return; // nothing on the far level: its output stays silent
    renderFar (h, 1);
    for (int i = 0; i < cut.far; ++i)
        voice.farOut[(size_t) i] = farTime[(size_t) i] + voice.farSpill[(size_t) i];
    copySamples (voice.farSpill.data(), farTime.data() + cut.far, cut.far);
}
