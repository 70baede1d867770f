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

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

void copySamples (float* to, const float* from, int count) noexcept
{
    std::memmove (to, from, (size_t) count * sizeof (float));
}
} // namespace

// ---- the response ----

ConvolverResponse::ConvolverResponse (int partition, int length)
    : partitionSize (partition),
      numSamples (length),
      segments (std::max (1, (length + partition - 1) / partition)),
      stride (binStride (partition)),
      spectra (2 * stride * (size_t) segments)
{
}

std::unique_ptr<ConvolverResponse> ConvolverResponse::make (const float* samples, int length, int partition)
{
    const auto* transform = fft::RealFft::forSize (2 * partition);
    if (transform == nullptr)
        return nullptr;

    length = samples != nullptr ? std::max (length, 0) : 0;
    std::unique_ptr<ConvolverResponse> response (new ConvolverResponse (partition, length));
    fft::Buffer<float> time (2 * (size_t) partition);
    fft::Buffer<fft::Complex> bins ((size_t) partition + 1);
    const float scale = 1.0f / (float) (2 * partition); // the inverse transform is unscaled

    for (int s = 0; s < response->segments; ++s)
    {
        const int start = s * partition;
        time.clear();
        copySamples (time.data(), samples + start, std::clamp (length - start, 0, partition));
        transform->forward (time.data(), bins.data());

        auto* re = const_cast<float*> (response->re (s));
        auto* im = const_cast<float*> (response->im (s));
        for (int k = 0; k <= partition; ++k)
        {
            re[k] = bins[(size_t) k].real() * scale;
            im[k] = bins[(size_t) k].imag() * scale;
        }
    }
    return response;
}

std::unique_ptr<ConvolverResponse> ConvolverResponse::unitImpulse (int partition)
{
    const float one = 1.0f;
    return make (&one, 1, partition);
}

// ---- the convolver ----

PartitionedConvolver::PartitionedConvolver() = default;

PartitionedConvolver::~PartitionedConvolver()
{
    dropAllResponses();
}

bool PartitionedConvolver::prepare (double sampleRate, int maxBlockSize, int maxResponseLength)
{
    dropAllResponses();
    passThrough.reset();
    transform = nullptr;
    partitionSize = 0;

    // A size FFTW cannot serve without allocating moves on to the next one.
    for (int p = nextPowerOfTwo (std::clamp (maxBlockSize, smallestPartition, largestPartition));
         p <= largestPartition && transform == nullptr; p *= 2)
    {
        transform = fft::RealFft::forSize (2 * p);
        partitionSize = transform != nullptr ? p : 0;
    }
    if (transform == nullptr)
        return false;

    const int p = partitionSize;
    maxSegments = std::max (1, (maxResponseLength + p - 1) / p);
    ringSize = maxSegments + 1; // a new response also needs the segment before its longest reach
    stride = ConvolverResponse::binStride (p);
    multiplyAccumulate = spectral::multiplyAccumulateFor (simd::best());

    input = fft::Buffer<float> (2 * (size_t) p);
    spectrum = fft::Buffer<fft::Complex> ((size_t) p + 1);
    historyRe = fft::Buffer<float> ((size_t) ringSize * stride);
    historyIm = fft::Buffer<float> ((size_t) ringSize * stride);
    for (auto& voice : voices)
    {
        voice.tailRe = fft::Buffer<float> (stride);
        voice.tailIm = fft::Buffer<float> (stride);
        voice.time = fft::Buffer<float> (2 * (size_t) p);
        voice.overlap = fft::Buffer<float> ((size_t) p);
    }

    fadeLength = std::max (1, (int) std::floor (crossFadeSeconds * sampleRate));
    passThrough = ConvolverResponse::unitImpulse (p);
    live = 0;
    voices[0].response = passThrough.get();
    reset();
    return true;
}

void PartitionedConvolver::setResponse (std::unique_ptr<ConvolverResponse> response)
{
    if (response == nullptr || transform == nullptr || response->partition() != partitionSize)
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

const float* PartitionedConvolver::historyReAt (int segmentsBack) const noexcept
{
    return historyRe.data() + (size_t) ((current - segmentsBack + ringSize) % ringSize) * stride;
}

const float* PartitionedConvolver::historyImAt (int segmentsBack) const noexcept
{
    return historyIm.data() + (size_t) ((current - segmentsBack + ringSize) % ringSize) * stride;
}

// The older input segments' share of the output segment `back` segments before the current one.
void PartitionedConvolver::sumTail (Voice& voice, int back) noexcept
{
    voice.tailRe.clear();
    voice.tailIm.clear();
    const auto& h = *voice.response;
    const int reach = std::min ({ h.numSegments(), maxSegments, filledSegments - back + 1 });

    for (int i = 1; i < reach; ++i)
        multiplyAccumulate (voice.tailRe.data(), voice.tailIm.data(), historyReAt (back + i), historyImAt (back + i), h.re (i),
                            h.im (i), stride);
}

// voice.time = the output of one segment whose input spectrum is x, with the tail added.
void PartitionedConvolver::renderVoice (Voice& voice, const float* xRe, const float* xIm) noexcept
{
    const float* hr = voice.response->re (0);
    const float* hi = voice.response->im (0);
    const float* tr = voice.tailRe.data();
    const float* ti = voice.tailIm.data();

    for (int k = 0; k <= partitionSize; ++k)
        spectrum[(size_t) k] = { tr[k] + xRe[k] * hr[k] - xIm[k] * hi[k], ti[k] + xRe[k] * hi[k] + xIm[k] * hr[k] };

    transform->inverse (spectrum.data(), voice.time.data());
}

void PartitionedConvolver::install (const ConvolverResponse* response) noexcept
{
    auto& incoming = fadingVoice();
    incoming.response = response;

    // What the previous segment would have spilled into this one with the new response.
    if (filledSegments > 0)
    {
        sumTail (incoming, 1);
        renderVoice (incoming, historyReAt (1), historyImAt (1));
        copySamples (incoming.overlap.data(), incoming.time.data() + partitionSize, partitionSize);
    }
    else
    {
        incoming.overlap.clear();
    }
    sumTail (incoming, 0);

    live = 1 - live;
    fading = true;
    fadePosition = 0;
}

void PartitionedConvolver::takePosted() noexcept
{
    auto* response = posted.exchange (nullptr);
    if (response == nullptr)
        return;
    if (response->partition() != partitionSize)
        retire (response); // made for an earlier preparation
    else
        install (response);
}

void PartitionedConvolver::reset() noexcept
{
    input.clear();
    position = 0;
    current = 0;
    filledSegments = 0;
    for (auto& voice : voices)
    {
        voice.tailRe.clear();
        voice.tailIm.clear();
        voice.overlap.clear();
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
    if (transform == nullptr)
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
        const int count = std::min (numSamples - done, partitionSize - position);
        copySamples (input.data() + position, in + done, count);

        transform->forward (input.data(), spectrum.data());
        auto* xr = historyRe.data() + (size_t) current * stride;
        auto* xi = historyIm.data() + (size_t) current * stride;
        for (int k = 0; k <= partitionSize; ++k)
        {
            xr[k] = spectrum[(size_t) k].real();
            xi[k] = spectrum[(size_t) k].imag();
        }

        renderVoice (liveVoice(), xr, xi);
        if (fading)
            renderVoice (fadingVoice(), xr, xi);
        emit (out + done, count);
        if (fading && fadePosition >= fadeLength)
            endFade();

        position += count;
        done += count;
        if (position == partitionSize)
            finishSegment();
    }
}

void PartitionedConvolver::emit (float* out, int count) noexcept
{
    const auto& now = liveVoice();
    for (int j = 0; j < count; ++j)
        out[j] = now.time[(size_t) (position + j)] + now.overlap[(size_t) (position + j)];

    if (! fading)
        return;

    // The old response's share falls linearly to nothing over the fade.
    const auto& old = fadingVoice();
    for (int j = 0; j < count; ++j)
    {
        const float oldShare = std::max (0.0f, 1.0f - (float) (fadePosition + j + 1) / (float) fadeLength);
        const float previous = old.time[(size_t) (position + j)] + old.overlap[(size_t) (position + j)];
        out[j] = out[j] * (1.0f - oldShare) + previous * oldShare;
    }
    fadePosition += count;
}

void PartitionedConvolver::finishSegment() noexcept
{
    copySamples (liveVoice().overlap.data(), liveVoice().time.data() + partitionSize, partitionSize);
    if (fading)
        copySamples (fadingVoice().overlap.data(), fadingVoice().time.data() + partitionSize, partitionSize);

    current = (current + 1) % ringSize;
    filledSegments = std::min (filledSegments + 1, ringSize - 1);
    position = 0;
    std::fill (input.data(), input.data() + partitionSize, 0.0f);

    sumTail (liveVoice(), 0);
    if (fading)
        sumTail (fadingVoice(), 0);
}
