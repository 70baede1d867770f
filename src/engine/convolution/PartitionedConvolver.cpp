#include "engine/convolution/PartitionedConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr int smallestPartition = 32;
constexpr int largestPartition = 8192;
constexpr int largestFarPartition = 16384;
// Each far size is at least this many times the one before, so that the staggers can put a
// level's segment ends away from both blocks in which the level before works (see phaseOf).
constexpr int farRatio = 4;
constexpr double crossFadeSeconds = 0.05;

bool isPowerOfTwo (int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The slices of an older sum take whole runs of this many bins, so that each partition's spectra
// are read in runs long enough for the processor to fetch ahead.
constexpr size_t sliceGrain = 256;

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

// What convolving one sample with a response of `length` samples costs under a partitioning, in
// multiply-adds of one bin: each level transforms its input and output once per partition of
// samples (a pair of transforms of twice the partition, worth transformBins (size) per sample)
// and multiplies every bin of each of its partitions once per partition of samples. Fitted to
// the full rig's responses at 48 to 192 kHz (bench_convolver.cpp, rigPartitioning).
double modelledCost (const Partitioning& cut, int length)
{
    const auto transformBins = [] (int size) { return 8.0 + 0.5 * std::log2 ((double) size); };
    const int levels = cut.farLevels();
    double cost = 0.0;
    for (int level = -1; level < levels; ++level)
    {
        const int size = level < 0 ? cut.near : cut.far[(size_t) level];
        const int start = level < 0 ? 0 : cut.farStart (level);
        const int end = level < 0 ? cut.nearEnd (length) : cut.farEnd (level, length);
        cost += transformBins (size) + segmentsFor (end - start, size) * (double) SpectralPartitions::binStride (size) / size;
    }
    return cost;
}

// Far sizes up to `coarsest` and below the response's length, each at least farRatio times the
// one before (the near partition for the first), with `chosen` holding the levels so far: keeps in
// `best` the cheapest partitioning.
void searchFarLevels (Partitioning& chosen, int level, int coarsest, int length, Partitioning& best, double& bestCost)
{
    const double cost = modelledCost (chosen, length);
    if (cost < bestCost)
    {
        best = chosen;
        bestCost = cost;
    }
    if (level == Partitioning::maxFarLevels)
        return;
    for (int size = farRatio * (level == 0 ? chosen.near : chosen.far[(size_t) level - 1]); size <= coarsest && size < length; size *= 2)
    {
        chosen.far[(size_t) level] = size;
        searchFarLevels (chosen, level + 1, coarsest, length, best, bestCost);
        chosen.far[(size_t) level] = 0;
    }
}
} // namespace

// ---- the partitioning ----

int Partitioning::farLevels() const noexcept
{
    int levels = 0;
    while (levels < maxFarLevels && far[(size_t) levels] > 0)
        ++levels;
    return levels;
}

int Partitioning::nearEnd (int length) const noexcept
{
    return farLevels() > 0 ? std::min (length, farStart (0)) : length;
}

int Partitioning::farEnd (int level, int length) const noexcept
{
    return level + 1 < farLevels() ? std::min (length, farStart (level + 1)) : length;
}

bool Partitioning::isValid() const noexcept
{
    if (! isPowerOfTwo (near) || near < 2)
        return false;
    int before = near;
    for (int size : far)
    {
        if (size == 0)
            before = 0;
        else if (before == 0 || ! isPowerOfTwo (size) || size < farRatio * before)
            return false;
        else
            before = size;
    }
    return true;
}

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
    if (! partitioning.isValid())
        return nullptr;
    const auto* near = fft::RealFft::forSize (2 * partitioning.near, partitioning.planning);
    const int levels = partitioning.farLevels();
    std::array<const fft::RealFft*, Partitioning::maxFarLevels> far {};
    for (int i = 0; i < levels; ++i)
        if ((far[(size_t) i] = fft::RealFft::forSize (2 * partitioning.far[(size_t) i], partitioning.planning)) == nullptr)
            return nullptr;
    if (near == nullptr)
        return nullptr;

    length = samples != nullptr ? std::max (length, 0) : 0;
    std::unique_ptr<ConvolverResponse> response (new ConvolverResponse (partitioning, length));

    response->nearPart = SpectralPartitions (*near, samples, partitioning.nearEnd (length), partitioning.near);
    for (int i = 0; i < levels; ++i)
    {
        const int start = partitioning.farStart (i), end = partitioning.farEnd (i, length);
        if (end > start)
            response->farParts[(size_t) i] = SpectralPartitions (*far[(size_t) i], samples + start, end - start, partitioning.far[(size_t) i]);
    }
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
    ringSize = segmentCount + 3; // a new response also needs the segments before its longest reach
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

// ---- one far level ----

size_t PartitionedConvolver::FarLevel::sliceStart (int slice) const noexcept
{
    if (slice > slices)
        return history.stride;
    const size_t start = history.stride * (size_t) (slice - 1) / (size_t) slices;
    return start - start % sliceGrain;
}

// ---- the convolver ----

PartitionedConvolver::PartitionedConvolver() = default;

PartitionedConvolver::~PartitionedConvolver()
{
    dropAllResponses();
}

// Where far level `level` starts its segments after a reset, in near partitions: at `stagger`
// of its period, moved to half a period of the level before from that level's segment ends, so
// that a convolver's own levels do their coarse work (two near partitions each) in different
// blocks: half the level before's period (farRatio near partitions or more) misses both of its
// blocks. Each period is a whole number of the one before's, so the phase, rounded down to one of
// those and moved on by less than one, stays within its own.
int PartitionedConvolver::phaseOf (int level, double stagger) const noexcept
{
    const int period = cut.far[(size_t) level] / cut.near;
    int phase = std::min ((int) (stagger * period), period - 1);
    if (level > 0)
    {
        const int before = cut.far[(size_t) level - 1] / cut.near;
        const int wanted = (phaseOf (level - 1, stagger) + before / 2) % before;
        phase += wanted - phase % before;
    }
    return phase;
}

// The near partition follows the block; far levels follow the response's length in samples, so
// the rate. A far level's segment end costs its convolver a transform of twice its partition in
// each of two blocks, so partitions stay within 32 near ones.
Partitioning PartitionedConvolver::partitioningFor (int maxBlockSize, int maxResponseLength, fft::Planning planning)
{
    Partitioning chosen;
    chosen.planning = planning;
    // A size FFTW cannot serve without allocating moves on to the next one.
    for (int p = nextPowerOfTwo (std::clamp (maxBlockSize, smallestPartition, largestPartition)); p <= largestPartition; p *= 2)
    {
        if (fft::RealFft::forSize (2 * p, planning) != nullptr)
        {
            chosen.near = p;
            break;
        }
    }
    if (chosen.near == 0)
        return chosen;

    const int length = std::max (maxResponseLength, 1);
    Partitioning best = chosen;
    double bestCost = modelledCost (chosen, length);
    searchFarLevels (chosen, 0, std::min (32 * chosen.near, largestFarPartition), length, best, bestCost);

    // Levels from one FFTW cannot serve on fold into the level before.
    for (auto& size : best.far)
        if (size > 0 && fft::RealFft::forSize (2 * size, planning) == nullptr)
            std::fill (&size, best.far.data() + best.far.size(), 0);
    return best;
}

bool PartitionedConvolver::prepare (double sampleRate, int maxBlockSize, int maxResponseLength, double stagger, fft::Planning planning)
{
    return prepare (partitioningFor (maxBlockSize, maxResponseLength, planning), sampleRate, maxResponseLength, stagger);
}

bool PartitionedConvolver::prepare (Partitioning partitioning, double sampleRate, int maxResponseLength, double stagger)
{
    dropAllResponses();
    passThrough.reset();
    cut = {};
    farLevelCount = 0;

    if (! partitioning.isValid())
        return false;
    const int p = partitioning.near, levels = partitioning.farLevels();
    const auto* nearTransform = fft::RealFft::forSize (2 * p, partitioning.planning);
    if (nearTransform == nullptr)
        return false;
    for (int i = 0; i < levels; ++i)
        if (fft::RealFft::forSize (2 * partitioning.far[(size_t) i], partitioning.planning) == nullptr)
            return false;

    cut = partitioning;
    farLevelCount = levels;
    maxResponseLength = std::max (maxResponseLength, 1);
    stagger = std::clamp (stagger, 0.0, 1.0);

    nearLevel.prepare (*nearTransform, p, segmentsFor (cut.nearEnd (maxResponseLength), p));
    int longestLevel = nearLevel.maxSegments;
    for (int i = 0; i < levels; ++i)
    {
        auto& level = farLevels[(size_t) i];
        const int size = cut.far[(size_t) i];
        const int taps = std::max (cut.farEnd (i, maxResponseLength) - cut.farStart (i), 1);
        level.history.prepare (*fft::RealFft::forSize (2 * size, cut.planning), size, segmentsFor (taps, size));
        const int nearPerSegment = size / p;
        level.slices = nearPerSegment - 1;
        level.phase = phaseOf (i, stagger) * p;
        level.sumRe = fft::Buffer<float> (level.history.stride);
        level.sumIm = fft::Buffer<float> (level.history.stride);
        level.time = fft::Buffer<float> (2 * (size_t) size);
        longestLevel = std::max (longestLevel, level.history.maxSegments);
    }

    kernels = spectral::kernelsFor (simd::best());
    for (auto* pointers : { &pairXRe, &pairXIm, &pairHRe, &pairHIm })
        pointers->assign ((size_t) longestLevel, nullptr);
    for (auto& voice : voices)
    {
        voice.olderRe = fft::Buffer<float> (nearLevel.stride);
        voice.olderIm = fft::Buffer<float> (nearLevel.stride);
        voice.time = fft::Buffer<float> (2 * (size_t) p);
        voice.overlap = fft::Buffer<float> ((size_t) p);
        for (int i = 0; i < Partitioning::maxFarLevels; ++i)
        {
            const bool used = i < levels;
            const size_t size = used ? (size_t) cut.far[(size_t) i] : 0, stride = used ? farLevels[(size_t) i].history.stride : 0;
            auto& share = voice.far[(size_t) i];
            share.olderRe = fft::Buffer<float> (stride);
            share.olderIm = fft::Buffer<float> (stride);
            share.out = fft::Buffer<float> (size);
            share.spill = fft::Buffer<float> (size);
        }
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
                                       float* sumIm, size_t fromBin, size_t toBin) noexcept
{
    // Partitions beyond the prepared length are cut; inputs older than the last reset are silence.
    const int reach = std::min ({ h.count(), level.maxSegments, level.filled - back + 1 });

    int count = 0;
    for (int s = firstSegment; s < reach; ++s, ++count)
    {
        pairXRe[(size_t) count] = level.re (back + s) + fromBin;
        pairXIm[(size_t) count] = level.im (back + s) + fromBin;
        pairHRe[(size_t) count] = h.re (s) + fromBin;
        pairHIm[(size_t) count] = h.im (s) + fromBin;
    }
    kernels.sumOfProducts ({ pairXRe.data(), pairXIm.data(), pairHRe.data(), pairHIm.data(), count }, sumRe + fromBin, sumIm + fromBin,
                           toBin - fromBin);
}

// The older near segments' share of the output segment `back` segments before the current one.
void PartitionedConvolver::sumOlderNear (Voice& voice, int back) noexcept
{
    accumulate (nearLevel, voice.response->near(), 1, back, voice.olderRe.data(), voice.olderIm.data(), 0, nearLevel.stride);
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

// level.time = the level's output of the segment `back` segments before the current one, from
// all its partitions at once.
void PartitionedConvolver::renderFar (FarLevel& level, const SpectralPartitions& h, int back) noexcept
{
    auto& history = level.history;
    accumulate (history, h, 0, back, level.sumRe.data(), level.sumIm.data(), 0, history.stride);
    for (int k = 0; k <= history.partition; ++k)
        history.spectrum[(size_t) k] = { level.sumRe[(size_t) k], level.sumIm[(size_t) k] };
    history.transform->inverse (history.spectrum.data(), level.time.data());
}

// A new voice's share of a far level as if it had always played: the current output segment,
// its spill and the older segments' share of the next one, as far as the level has summed it.
// Between a segment's end and its output (the level's first near partition) the newest segment
// waits, transformed, for the older segments' share of its own output.
void PartitionedConvolver::startFar (Voice& voice, int levelIndex) noexcept
{
    auto& level = farLevels[(size_t) levelIndex];
    auto& share = voice.far[(size_t) levelIndex];
    for (auto* buffer : { &share.olderRe, &share.olderIm, &share.out, &share.spill })
        buffer->clear();
    const auto& h = voice.response->far (levelIndex);
    if (h.count() == 0 || level.history.filled == 0)
        return;

    const int size = level.history.partition;
    const bool waiting = level.position < cut.near;
    const int playing = waiting ? 2 : 1; // the segment whose output plays now
    renderFar (level, h, playing);
    copySamples (share.out.data(), level.time.data(), size);
    copySamples (share.spill.data(), level.time.data() + size, size);
    renderFar (level, h, playing + 1);
    addSamples (share.out.data(), level.time.data() + size, size);
    if (waiting)
        accumulate (level.history, h, 1, 1, share.olderRe.data(), share.olderIm.data(), 0, level.history.stride);
    else
        sumOlderFar (voice, levelIndex, 0, level.sliceStart (level.position / cut.near + 1));
}

// Bins [fromBin, toBin) of the older segments' share of the level's next output segment.
void PartitionedConvolver::sumOlderFar (Voice& voice, int levelIndex, size_t fromBin, size_t toBin) noexcept
{
    const auto& h = voice.response->far (levelIndex);
    auto& share = voice.far[(size_t) levelIndex];
    if (h.count() > 0 && toBin > fromBin)
        accumulate (farLevels[(size_t) levelIndex].history, h, 1, 0, share.olderRe.data(), share.olderIm.data(), fromBin, toBin);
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
    for (int i = 0; i < farLevelCount; ++i)
        startFar (incoming, i);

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
    position = 0;
    for (int i = 0; i < farLevelCount; ++i)
    {
        auto& level = farLevels[(size_t) i];
        level.history.reset();
        level.position = level.phase;
    }
    for (auto& voice : voices)
    {
        voice.olderRe.clear();
        voice.olderIm.clear();
        voice.overlap.clear();
        for (auto& share : voice.far)
            for (auto* buffer : { &share.olderRe, &share.olderIm, &share.out, &share.spill })
                buffer->clear();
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
        // A chunk never crosses a near segment, nor so a far one (each far level's segments end
        // where near ones do).
        const int count = std::min (numSamples - done, cut.near - position);
        copySamples (nearLevel.input.data() + position, in + done, count);
        for (int i = 0; i < farLevelCount; ++i)
        {
            auto& level = farLevels[(size_t) i];
            copySamples (level.history.input.data() + level.position, in + done, count);
        }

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
        for (int i = 0; i < farLevelCount; ++i)
            farLevels[(size_t) i].position += count;
        if (position == cut.near)
        {
            finishNearSegment();
            for (int i = 0; i < farLevelCount; ++i)
                advanceFarLevel (i);
        }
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

    // A far level's output segment starts a near partition after its input segment.
    for (int i = 0; i < farLevelCount; ++i)
    {
        const auto& level = farLevels[(size_t) i];
        const int played = level.position >= cut.near ? level.position - cut.near : level.position + level.history.partition - cut.near;
        addSamples (out, voice.far[(size_t) i].out.data() + played, count);
    }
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

// At the end of a near segment: a far segment that is complete is transformed; a near partition
// later its output is due and rendered; in between comes the next slice of the older sum.
void PartitionedConvolver::advanceFarLevel (int levelIndex) noexcept
{
    auto& level = farLevels[(size_t) levelIndex];
    if (level.position == level.history.partition)
    {
        level.history.transformInput (kernels.split);
        level.history.advance();
        level.position = 0;
        return;
    }

    if (level.position == cut.near)
    {
        renderFarSegment (liveVoice(), levelIndex);
        if (fading)
            renderFarSegment (fadingVoice(), levelIndex);
    }
    const int slice = level.position / cut.near;
    sumOlderFar (liveVoice(), levelIndex, level.sliceStart (slice), level.sliceStart (slice + 1));
    if (fading)
        sumOlderFar (fadingVoice(), levelIndex, level.sliceStart (slice), level.sliceStart (slice + 1));
}

// The voice's output of the far segment that starts now: the older sum plus the newest segment's
// product with the first partition, and what the last segment spilled.
void PartitionedConvolver::renderFarSegment (Voice& voice, int levelIndex) noexcept
{
    auto& level = farLevels[(size_t) levelIndex];
    auto& history = level.history;
    const auto& h = voice.response->far (levelIndex);
    if (h.count() == 0 || history.filled == 0)
        return; // nothing on this level yet: its output stays silent

    auto& share = voice.far[(size_t) levelIndex];
    kernels.addProduct (share.olderRe.data(), share.olderIm.data(), history.re (1), history.im (1), h.re (0), h.im (0),
                        history.spectrum.data(), history.stride);
    history.transform->inverse (history.spectrum.data(), level.time.data());

    const int size = history.partition;
    for (int i = 0; i < size; ++i)
        share.out[(size_t) i] = level.time[(size_t) i] + share.spill[(size_t) i];
    copySamples (share.spill.data(), level.time.data() + size, size);
}
