/*
 * Shifts input up an octave with two grain heads that read a ring of low-passed input at twice
 * speed, half a period apart. processChunk writes each chunk into the ring and then mixes the two
 * heads by sine weights. When a head's restart time comes, alignGrain picks its new offset by
 * correlating against the other head's current read, and seedWeight restarts its weight. prepare
 * must run before process does anything but output zeros.
 */
#include "engine/OctaveShifter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238;
constexpr double silentTemplateEnergy = 1.0e-12;

int64_t nearestEven (double x) noexcept
{
    return (int64_t) std::nearbyint (x); // default rounding mode: ties to even
}
} // namespace

OctaveShifter::OctaveShifter()
{
    setSizes (sampleRate);
}

void OctaveShifter::setSizes (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    const double t = 0.032 * sampleRate;
    grainLength = period = std::max (t, 8.0);
    // At 48 kHz t is 1536, so period, grainLength and lagCount are all 1536 and templateLength is
    // 384.
    lagCount = (int) std::nearbyint (t); // ties to even
    templateLength = (int) (0.008 * sampleRate);
    stepCos = std::cos (pi / period);
    stepSin = std::sin (pi / period);
}

void OctaveShifter::prepare (double newSampleRate)
{
    setSizes (newSampleRate);

    const int64_t span = (int64_t) grainLength + lagCount + templateLength + 8195;
    int64_t ringSize = 1;
    // The ring is strictly larger than span; at 48 kHz span is 11651 and the ring is 16384,
    // indexed through ringMask.
    while (span >= ringSize)
        ringSize *= 2;
    ring.assign ((size_t) ringSize, 0.0);
    ringMask = ringSize - 1;

    const double fc = std::min (0.49 * sampleRate, 6000.0);
    // This is a Butterworth-shaped second-order low-pass built with tan prewarping, with its
    // corner at 6 kHz or just under Nyquist; since the heads play at twice speed, that corner
    // doubles at the output.
    const double k = std::tan (pi * fc / sampleRate);
    const double norm = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
    lpB0 = k * k * norm;
    lpB1 = 2.0 * lpB0;
    lpB2 = lpB0;
    lpA1 = 2.0 * (k * k - 1.0) * norm;
    lpA2 = (1.0 - std::sqrt (2.0) * k + k * k) * norm;

    const auto m = (size_t) std::max (templateLength, 0);
    // There are lagCount + 1 lags, giving offsets 0 to lagCount; candidateBuf then holds lagCount
    // + templateLength samples, the count alignGrain fills.
    const auto lags = (size_t) std::max (lagCount + 1, 0);
    templateBuf.assign (m, 0.0);
    candidateBuf.assign (lags - 1 + m, 0.0);
    correlator.prepare ((int) m, (int) lags);
    inBuf.assign (maxChunk, 0.0);
    outBuf.assign (maxChunk, 0.0);

    written = 0;
    restartTime[0] = period;
    restartTime[1] = period / 2.0;
    offset[0] = offset[1] = 0.0;
    lpZ1 = lpZ2 = 0.0;
    seedWeight (0, 0);
    seedWeight (1, 0);
}

void OctaveShifter::restart() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0);
    written = 0;
    restartTime[0] = period;
    restartTime[1] = 0.5 * period;
    offset[0] = offset[1] = 0.0;
    lpZ1 = lpZ2 = 0.0;
    seedWeight (0, 0);
    seedWeight (1, 0);
}

int OctaveShifter::latencySamples() const noexcept
{
    return (int) std::lround ((lagCount + grainLength) / 2.0);
}

void OctaveShifter::writeInput (const double* in, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double x = in[i];
        const double y = lpB0 * x + lpZ1;
        lpZ1 = lpB1 * x - lpA1 * y + lpZ2;
        lpZ2 = lpB2 * x - lpA2 * y;
        ring[(size_t) ((written + i) & ringMask)] = y;
    }
}

double OctaveShifter::readInterpolated (double position) const noexcept
{
    const double floorPosition = std::floor (position);
    const auto index = (int64_t) floorPosition;
    const double a = ringAt (index);
    // The value is linear between the two neighbours: position 10.25 gives ring 10 plus a quarter
    // of the step to ring 11.
    return a + (position - floorPosition) * (ringAt (index + 1) - a);
}

// The phase runs from 1 at a restart down to 0 at the next; outside that range the weight is 0.
void OctaveShifter::seedWeight (int head, int64_t time) noexcept
{
    const double phase = (restartTime[head] - (double) time) / period;
    const double angle = pi * std::min (phase, 1.0);
    weightSin[head] = phase < 0.0 ? 0.0 : std::sin (angle); // sin(pi) past the end: tiny, not zero
    weightCos[head] = std::cos (angle);
}

// Both heads one sample on: their angles fall by pi / period.
void OctaveShifter::advanceWeights() noexcept
{
    for (int head = 0; head < 2; ++head)
    {
        const double sine = weightSin[head], cosine = weightCos[head];
        // These are sin(a - d) and cos(a - d) from the angle-difference identities, which avoids a
        // sin call per sample; each restart reseeds the head through seedWeight.
        weightSin[head] = sine * stepCos - cosine * stepSin;
        weightCos[head] = cosine * stepCos + sine * stepSin;
    }
}

double OctaveShifter::readHead (int head, int64_t time) const noexcept
{
    const double phase = (restartTime[head] - (double) time) / period;
    // The delay falls by exactly 1 per sample because grainLength equals period, so the read point
    // advances 2 samples per output sample.
    const double delay = phase * grainLength + offset[head];
    return readInterpolated ((double) time - delay);
}

void OctaveShifter::process (const float* in, float* out, int n) noexcept
{
    if (ring.empty()) // unprepared
    {
        std::fill (out, out + std::max (n, 0), 0.0f);
        return;
    }

    for (int start = 0; start < n; start += maxChunk)
    {
        const int count = std::min (maxChunk, n - start);
        for (int i = 0; i < count; ++i)
            inBuf[(size_t) i] = (double) in[start + i];

        processChunk (inBuf.data(), outBuf.data(), count);

        for (int i = 0; i < count; ++i)
            out[start + i] = (float) outBuf[(size_t) i];
    }
}

// count is 1..maxChunk and the shifter is prepared.
void OctaveShifter::processChunk (const double* in, double* out, int count) noexcept
{
    writeInput (in, count);
    const int64_t end = written + count;

    for (int64_t j = written; j < end;)
    {
        const double nextRestart = std::min (restartTime[0], restartTime[1]);
        // The segment stops at the first sample at or past the earliest restart: with written =
        // 1000, count = 512 and a restart at 1200.5, samples 1000 to 1200 render, then that head
        // restarts with its weight seeded at 1201.
        const int64_t segmentEnd = (double) end > nextRestart ? std::min ((int64_t) std::ceil (nextRestart), end) : end;

        for (; j < segmentEnd; ++j)
        {
            const double w0 = weightSin[0], w1 = weightSin[1];
            // The output is a weighted mean, so the two sines need not sum to one; the 1e-12 keeps
            // it finite when both weights are near zero.
            out[j - written] = (readHead (0, j) * w0 + readHead (1, j) * w1) / (w0 + w1 + 1.0e-12);
            advanceWeights();
        }

        restartDueHeads (segmentEnd, end);
    }

    written = end;
}

void OctaveShifter::restartDueHeads (int64_t segmentEnd, int64_t chunkEnd) noexcept
{
    for (int head = 0; head < 2; ++head)
    {
        const double u = restartTime[head];
        // A restart exactly at the chunk end waits for the next chunk, which restarts the head
        // before rendering any sample.
        if (u <= (double) segmentEnd && u < (double) chunkEnd)
        {
            restartTime[head] = u + period;
            offset[head] = alignGrain (head, u);
            seedWeight (head, segmentEnd); // the next sample played
        }
    }
}

double OctaveShifter::alignGrain (int head, double restartAt) noexcept
{
    const int n = lagCount, m = templateLength;
    if (n < 1 || m < 1)
        return 0.0;

    const int other = 1 - head;
    // This is the other head's read position at restartAt, taken from readHead's delay formula and
    // rounded to a sample.
    const int64_t otherReads = nearestEven (restartAt - (restartTime[other] - restartAt) / period * grainLength - offset[other]);

    double templateEnergy = 0.0;
    for (int i = 0; i < m; ++i)
    {
        templateBuf[(size_t) i] = ringAt (otherReads - m + 1 + i);
        templateEnergy += templateBuf[(size_t) i] * templateBuf[(size_t) i];
    }
    if (templateEnergy < silentTemplateEnergy)
        return 0.0;

    // This is where the restarting head reads at phase 1 with offset 0. Lag l picks the window
    // ending at nominalStart - n + l, and offset n - l starts the new grain on that window's last
    // sample, matched to the other head's current one; l = n gives offset 0.
    const int64_t nominalStart = nearestEven (restartAt - grainLength);
    const int candidates = n + m;
    for (int l = 0; l < candidates; ++l)
        candidateBuf[(size_t) l] = ringAt (nominalStart - candidates + 1 + l);

    return (double) (n - correlator.bestLag (templateBuf.data(), candidateBuf.data()));
}
