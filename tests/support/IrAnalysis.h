#pragma once

// Measurements of impulse responses for the tests: a strict reader of our WAV layout, smoothed
// magnitude response, band edges, early-energy share and Schroeder reverberation time.
// Plain C++ so the measurements do not depend on the code under test.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ir_analysis
{
constexpr double rate = 48000.0;

struct Chunk
{
    std::string id;
    uint32_t size;
};

struct Peak
{
    float value;
    uint32_t position;
};

struct WavInfo
{
    bool valid = false;
    std::vector<Chunk> chunks;
    uint32_t riffSize = 0;
    uint16_t formatTag = 0, channels = 0, bits = 0, blockAlign = 0;
    int extensionSize = -1; // when the format chunk has the field
    uint32_t sampleRate = 0, byteRate = 0, factFrames = 0;
    std::vector<Peak> peaks; // PEAK chunk, one per channel
    std::vector<float> samples;
};

inline uint32_t readU32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
inline uint16_t readU16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

inline WavInfo parseWav (const void* data, size_t size)
{
    WavInfo info;
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return info;
    info.riffSize = readU32 (bytes + 4);

    size_t pos = 12;
    while (pos + 8 <= size)
    {
        const std::string id (reinterpret_cast<const char*> (bytes + pos), 4);
        const uint32_t chunkSize = readU32 (bytes + pos + 4);
        const unsigned char* body = bytes + pos + 8;
        if (pos + 8 + chunkSize > size)
            return info;
        info.chunks.push_back ({ id, chunkSize });

        if (id == "fmt " && chunkSize >= 16)
        {
            info.formatTag = readU16 (body);
            info.channels = readU16 (body + 2);
            info.sampleRate = readU32 (body + 4);
            info.byteRate = readU32 (body + 8);
            info.blockAlign = readU16 (body + 12);
            info.bits = readU16 (body + 14);
            if (chunkSize >= 18)
                info.extensionSize = readU16 (body + 16);
        }
        else if (id == "fact" && chunkSize >= 4)
        {
            info.factFrames = readU32 (body);
        }
        else if (id == "PEAK")
        {
            for (uint32_t at = 8; at + 8 <= chunkSize; at += 8)
            {
                Peak peak { 0.0f, readU32 (body + at + 4) };
                std::memcpy (&peak.value, body + at, 4);
                info.peaks.push_back (peak);
            }
        }
        else if (id == "data")
        {
            info.samples.resize (chunkSize / 4);
            if (! info.samples.empty()) // an empty vector's data may be null, which memcpy must not get
                std::memcpy (info.samples.data(), body, info.samples.size() * 4);
        }
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    info.valid = pos == size;
    return info;
}

// In-place iterative radix-2 FFT (size a power of two).
inline void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * M_PI / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Power spectrum of a response zero-padded to 65536 points (0.73 Hz per bin).
class Spectrum
{
public:
    explicit Spectrum (const std::vector<float>& h, size_t points = 65536)
    {
        std::vector<std::complex<double>> x (std::max (points, h.size()));
        for (size_t i = 0; i < h.size(); ++i)
            x[i] = h[i];
        fft (x);
        binHz = rate / (double) x.size();
        power.resize (x.size() / 2 + 1);
        for (size_t i = 0; i < power.size(); ++i)
            power[i] = std::norm (x[i]);
    }

    // Level in dB averaged (in power) over the band [lo, hi].
    double bandDb (double lo, double hi) const
    {
        const auto a = (size_t) std::max (1.0, std::floor (lo / binHz));
        const auto b = std::min (power.size() - 1, (size_t) std::ceil (hi / binHz));
        double sum = 0.0;
        for (size_t i = a; i <= b; ++i)
            sum += power[i];
        return 10.0 * std::log10 (sum / (double) (b - a + 1) + 1e-30);
    }

    // Third-octave smoothed level at f.
    double smoothedDb (double hz) const { return bandDb (hz * std::pow (2.0, -1.0 / 6.0), hz * std::pow (2.0, 1.0 / 6.0)); }

    double dcDb() const { return 10.0 * std::log10 (power[0] + 1e-30); }

    // Frequency of the largest smoothed level between lo and hi (1/24-octave steps).
    double peakHz (double lo, double hi) const
    {
        double best = lo, bestDb = -1e9;
        for (double f = lo; f <= hi; f *= std::pow (2.0, 1.0 / 24.0))
            if (const double db = smoothedDb (f); db > bestDb)
            {
                bestDb = db;
                best = f;
            }
        return best;
    }

    // First frequency above `from` (upwards) or below it (downwards) where the smoothed level
    // falls `dropDb` under `referenceDb`.
    double edgeHz (double from, double referenceDb, double dropDb, bool upwards) const
    {
        const double step = std::pow (2.0, upwards ? 1.0 / 24.0 : -1.0 / 24.0);
        for (double f = from; f > 10.0 && f < 23000.0; f *= step)
            if (smoothedDb (f) <= referenceDb - dropDb)
                return f;
        return upwards ? 23000.0 : 10.0;
    }

    // Centre of gravity of the power between lo and hi, on a log-frequency scale.
    double centroidHz (double lo, double hi) const
    {
        double weighted = 0.0, total = 0.0;
        for (double f = lo; f <= hi; f *= std::pow (2.0, 1.0 / 12.0))
        {
            const double p = std::pow (10.0, smoothedDb (f) / 10.0);
            weighted += p * std::log2 (f);
            total += p;
        }
        return std::pow (2.0, weighted / total);
    }

    std::vector<double> power;
    double binHz = 1.0;
};

inline double energyShare (const std::vector<float>& h, size_t firstSamples)
{
    double early = 0.0, total = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        total += (double) h[i] * h[i];
        if (i < firstSamples)
            early += (double) h[i] * h[i];
    }
    return total > 0.0 ? early / total : 0.0;
}

// The response restricted to [lo, hi] Hz (zero-phase brick wall, padded against wrap-around).
inline std::vector<float> bandLimited (const std::vector<float>& h, double lo, double hi)
{
    size_t n = 1;
    while (n < 2 * h.size())
        n <<= 1;
    std::vector<std::complex<double>> x (n);
    for (size_t i = 0; i < h.size(); ++i)
        x[i] = h[i];
    fft (x);
    for (size_t i = 0; i < n; ++i)
    {
        const double f = rate * (double) std::min (i, n - i) / (double) n;
        if (f < lo || f > hi)
            x[i] = 0.0;
    }
    for (auto& c : x)
        c = std::conj (c);
    fft (x);
    std::vector<float> out (h.size());
    for (size_t i = 0; i < h.size(); ++i)
        out[i] = (float) (x[i].real() / (double) n);
    return out;
}

// RT60 from the Schroeder backward integral: the slope of a least-squares line through the
// decay curve between -5 and -25 dB (T20), extrapolated to 60 dB.
inline double schroederRt60 (const std::vector<float>& h)
{
    std::vector<double> edc (h.size());
    double acc = 0.0;
    for (size_t i = h.size(); i-- > 0;)
    {
        acc += (double) h[i] * h[i];
        edc[i] = acc;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0, count = 0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        const double db = 10.0 * std::log10 (edc[i] / edc[0] + 1e-30);
        if (db > -5.0 || db < -25.0)
            continue;
        const double t = (double) i / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        count += 1;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

inline size_t firstArrival (const std::vector<float>& h, double belowPeakDb)
{
    float peak = 0.0f;
    for (float x : h)
        peak = std::max (peak, std::abs (x));
    const float threshold = peak * (float) std::pow (10.0, -belowPeakDb / 20.0);
    for (size_t i = 0; i < h.size(); ++i)
        if (std::abs (h[i]) >= threshold)
            return i;
    return h.size();
}

// Largest level difference of two responses over [lo, hi] after matching their levels in the
// band, third-octave smoothed: how different they sound in tone.
inline double toneDifferenceDb (const Spectrum& a, const Spectrum& b, double lo, double hi)
{
    std::vector<double> diff;
    for (double f = lo; f <= hi; f *= std::pow (2.0, 1.0 / 6.0))
        diff.push_back (a.smoothedDb (f) - b.smoothedDb (f));
    double mean = 0.0;
    for (double d : diff)
        mean += d;
    mean /= (double) diff.size();
    double worst = 0.0;
    for (double d : diff)
        worst = std::max (worst, std::abs (d - mean));
    return worst;
}
} // namespace ir_analysis
