#include "engine/octave/OctaveShifter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double pi = 3.141592653589793238;
constexpr double silentTemplateEnergy = 1.0e-12;

int64_t nearestEven (double x) noexcept
{
    return (int64_t) std::nearbyint (x); // default rounding mode: ties to even
}

// The ring (mask + 1 samples) read between samples, linearly.
double readInterpolated (const double* ring, int64_t mask, double position) noexcept
{
    const double floorPosition = std::floor (position);
    const auto index = (int64_t) floorPosition;
    const double a = ring[index & mask];
    return a + (position - floorPosition) * (ring[(index + 1) & mask] - a);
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
    while (span >= ringSize)
        ringSize *= 2;
    ring.assign ((size_t) ringSize, 0.0);
    ringMask = ringSize - 1;

    const double fc = std::min (0.49 * sampleRate, 6000.0);
    const double k = std::tan (pi * fc / sampleRate);
    const double norm = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
    lpB0 = k * k * norm;
    lpB1 = 2.0 * lpB0;
    lpB2 = lpB0;
    lpA1 = 2.0 * (k * k - 1.0) * norm;
    lpA2 = (1.0 - std::sqrt (2.0) * k + k * k) * norm;

    const auto m = (size_t) std::max (templateLength, 0);
    const auto lags = (size_t) std::max (lagCount + 1, 0);
    templateBuf.assign (m, 0.0);
    candidateBuf.assign (lags - 1 + m, 0.0);
    correlator.prepare ((int) m, (int) lags);
    inBuf.assign (maxChunk, 0.0);
    outBuf.assign (maxChunk, 0.0);

    restart();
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
    beginAlignment (1); // head 1 starts the first grain
}

int OctaveShifter::latencySamples() const noexcept
{
    return (int) std::lround ((lagCount + grainLength) / 2.0);
}

// The filter runs on local copies: the ring could alias the members, and every sample would
// store and reload the filter's state.
void OctaveShifter::writeInput (const double* in, int count) noexcept
{
    const double b0 = lpB0, b1 = lpB1, b2 = lpB2, a1 = lpA1, a2 = lpA2;
    double z1 = lpZ1, z2 = lpZ2;
    double* history = ring.data();
    for (int i = 0; i < count; ++i)
    {
        const double x = in[i];
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        history[(written + i) & ringMask] = y;
    }
    lpZ1 = z1;
    lpZ2 = z2;
}

// The phase runs from 1 at a restart down to 0 at the next; outside that range the weight is 0.
void OctaveShifter::seedWeight (int head, int64_t time) noexcept
{
    const double phase = (restartTime[head] - (double) time) / period;
    const double angle = pi * std::min (phase, 1.0);
    weightSin[head] = phase < 0.0 ? 0.0 : std::sin (angle); // sin(pi) past the end: tiny, not zero
    weightCos[head] = std::cos (angle);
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

    for (int64_t j = written, segmentEnd = 0; j < end; j = segmentEnd)
    {
        const double nextRestart = std::min (restartTime[0], restartTime[1]);
        segmentEnd = (double) end > nextRestart ? std::min ((int64_t) std::ceil (nextRestart), end) : end;
        renderSegment (j, segmentEnd, out + (j - written));
        restartDueHeads (segmentEnd, end);
    }

    written = end;
    advanceAlignment (end);
}

// Plays the samples [from, to), between restarts: each head reads the ring at its delay, which
// falls from a grain's length to 0, and the two are mixed by their cross-fade weights, which then
// turn by one sample's angle. Runs of samples go in three passes, so that the divisions of the
// first and the last run two at a time; the heads' state is held in locals, which the output
// cannot alias.
void OctaveShifter::renderSegment (int64_t from, int64_t to, double* out) noexcept
{
    constexpr int run = 256;
    double position[2][run], mixed[run], weightSum[run];
    const double* history = ring.data();
    const int64_t mask = ringMask;
    const double headPeriod = period, length = grainLength, turnCos = stepCos, turnSin = stepSin;
    const double restart[2] = { restartTime[0], restartTime[1] }, shift[2] = { offset[0], offset[1] };
    double sine[2] = { weightSin[0], weightSin[1] }, cosine[2] = { weightCos[0], weightCos[1] };

    for (int64_t first = from; first < to; first += run)
    {
        const int count = (int) std::min<int64_t> (run, to - first);
        const auto firstTime = (double) first;

        for (int head = 0; head < 2; ++head)
            for (int k = 0; k < count; ++k)
            {
                const double time = firstTime + (double) k;
                const double phase = (restart[head] - time) / headPeriod;
                position[head][k] = time - (phase * length + shift[head]);
            }

        for (int k = 0; k < count; ++k)
        {
            const double read0 = readInterpolated (history, mask, position[0][k]);
            const double read1 = readInterpolated (history, mask, position[1][k]);
            mixed[k] = read0 * sine[0] + read1 * sine[1];
            weightSum[k] = sine[0] + sine[1] + 1.0e-12;

            for (int head = 0; head < 2; ++head)
            {
                const double s = sine[head], c = cosine[head];
                sine[head] = s * turnCos - c * turnSin;
                cosine[head] = c * turnCos + s * turnSin;
            }
        }

        for (int k = 0; k < count; ++k)
            out[k] = mixed[k] / weightSum[k];
        out += count;
    }

    for (int head = 0; head < 2; ++head)
    {
        weightSin[head] = sine[head];
        weightCos[head] = cosine[head];
    }
}

void OctaveShifter::restartDueHeads (int64_t segmentEnd, int64_t chunkEnd) noexcept
{
    for (int head = 0; head < 2; ++head)
    {
        const double u = restartTime[head];
        if (u <= (double) segmentEnd && u < (double) chunkEnd)
        {
            restartTime[head] = u + period;
            advanceAlignment (std::numeric_limits<int64_t>::max()); // what remains of it is due now
            offset[head] = next.offset;
            seedWeight (head, segmentEnd); // the next sample played
            beginAlignment (1 - head);     // the other head starts the next grain
        }
    }
}

void OctaveShifter::beginAlignment (int head) noexcept
{
    next = { head, restartTime[head], 0, 0.0 };
}

// Where the other head reads when the grain starts (the template ends there), and where the grain
// starts without a lag (the candidates end there). Neither changes before the grain starts.
int64_t OctaveShifter::otherHeadReads() const noexcept
{
    const int other = 1 - next.head;
    return nearestEven (next.restartAt - (restartTime[other] - next.restartAt) / period * grainLength - offset[other]);
}

int64_t OctaveShifter::nominalStart() const noexcept
{
    return nearestEven (next.restartAt - grainLength);
}

void OctaveShifter::advanceAlignment (int64_t available) noexcept
{
    while (next.stepsDone < Alignment::steps)
    {
        // Step k is due three, two and one eighths of a period before the start, and never before
        // the samples it reads are in.
        const int64_t lastRead = next.stepsDone == 0 ? otherHeadReads() : nominalStart();
        const auto due = std::max ((double) lastRead + 1.0, next.restartAt - (Alignment::steps - next.stepsDone) * period / 8.0);
        if ((double) available < due)
            return;
        alignmentStep();
    }
}

void OctaveShifter::alignmentStep() noexcept
{
    const int n = lagCount, m = templateLength;
    const int step = next.stepsDone++;
    if (n < 1 || m < 1)
    {
        next.stepsDone = Alignment::steps;
        return;
    }

    if (step == 0)
    {
        const int64_t reads = otherHeadReads();
        double templateEnergy = 0.0;
        for (int i = 0; i < m; ++i)
        {
            templateBuf[(size_t) i] = ringAt (reads - m + 1 + i);
            templateEnergy += templateBuf[(size_t) i] * templateBuf[(size_t) i];
        }
        if (templateEnergy < silentTemplateEnergy)
            next.stepsDone = Alignment::steps; // nothing to align with: no lag
        else
            correlator.takeTemplate (templateBuf.data());
    }
    else if (step == 1)
    {
        const int64_t start = nominalStart();
        const int candidates = n + m;
        for (int l = 0; l < candidates; ++l)
            candidateBuf[(size_t) l] = ringAt (start - candidates + 1 + l);
        correlator.takeCandidates (candidateBuf.data());
    }
    else
    {
        next.offset = (double) (n - correlator.bestLagOfTaken());
    }
}
