#pragma once

// Second-order sections in double precision, designed by the bilinear transform of the usual
// analogue prototypes (the "Audio EQ Cookbook" forms). Every section used here is minimum phase
// (its zeros lie on or inside the unit circle), so a cascade of them is a minimum-phase response:
// exactly how a close-miked loudspeaker behaves, with its energy at the very start.

#include <cmath>
#include <vector>

namespace irgen
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static Biquad normalised (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }
};

using Chain = std::vector<Biquad>;

struct Angle
{
    double cosW, sinW;
    explicit Angle (double hz) : cosW (std::cos (2.0 * pi * hz / sampleRate)), sinW (std::sin (2.0 * pi * hz / sampleRate)) {}
};

inline Biquad lowPass (double hz, double q)
{
    const Angle w (hz);
    const double alpha = w.sinW / (2.0 * q);
    return Biquad::normalised ((1.0 - w.cosW) / 2.0, 1.0 - w.cosW, (1.0 - w.cosW) / 2.0,
                               1.0 + alpha, -2.0 * w.cosW, 1.0 - alpha);
}

inline Biquad highPass (double hz, double q)
{
    const Angle w (hz);
    const double alpha = w.sinW / (2.0 * q);
    return Biquad::normalised ((1.0 + w.cosW) / 2.0, -(1.0 + w.cosW), (1.0 + w.cosW) / 2.0,
                               1.0 + alpha, -2.0 * w.cosW, 1.0 - alpha);
}

inline Biquad peak (double hz, double q, double gainDb)
{
    const Angle w (hz);
    const double alpha = w.sinW / (2.0 * q);
    const double a = std::pow (10.0, gainDb / 40.0);
    return Biquad::normalised (1.0 + alpha * a, -2.0 * w.cosW, 1.0 - alpha * a,
                               1.0 + alpha / a, -2.0 * w.cosW, 1.0 - alpha / a);
}

inline Biquad shelf (double hz, double q, double gainDb, bool high)
{
    const Angle w (hz);
    const double a = std::pow (10.0, gainDb / 40.0);
    const double alpha = w.sinW / (2.0 * q);
    const double rootA = 2.0 * std::sqrt (a) * alpha;
    const double s = high ? -1.0 : 1.0; // the high shelf is the low shelf with cos w mirrored
    return Biquad::normalised (a * ((a + 1.0) - s * (a - 1.0) * w.cosW + rootA),
                               s * 2.0 * a * ((a - 1.0) - s * (a + 1.0) * w.cosW),
                               a * ((a + 1.0) - s * (a - 1.0) * w.cosW - rootA),
                               (a + 1.0) + s * (a - 1.0) * w.cosW + rootA,
                               -s * 2.0 * ((a - 1.0) + s * (a + 1.0) * w.cosW),
                               (a + 1.0) + s * (a - 1.0) * w.cosW - rootA);
}

inline Biquad lowShelf (double hz, double q, double gainDb)  { return shelf (hz, q, gainDb, false); }
inline Biquad highShelf (double hz, double q, double gainDb) { return shelf (hz, q, gainDb, true); }

// Fourth-order Butterworth, as two sections: the steep final roll-off of a cone, and the
// room model's band split.
inline Chain lowPass4 (double hz) { return { lowPass (hz, 0.5411961), lowPass (hz, 1.3065630) }; }

// Linkwitz-Riley crossover slope (two Butterworth second-order sections).
inline Chain crossoverHighPass (double hz) { return { highPass (hz, 0.7071068), highPass (hz, 0.7071068) }; }

inline Chain operator+ (Chain a, const Chain& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

inline void filterInPlace (const Chain& chain, std::vector<double>& signal)
{
    for (const auto& s : chain)
    {
        double z1 = 0.0, z2 = 0.0; // transposed direct form II
        for (auto& x : signal)
        {
            const double y = s.b0 * x + z1;
            z1 = s.b1 * x - s.a1 * y + z2;
            z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
    }
}

inline std::vector<double> impulseOf (const Chain& chain, int length)
{
    std::vector<double> h ((size_t) length, 0.0);
    h[0] = 1.0;
    filterInPlace (chain, h);
    return h;
}

// Adds a delayed, scaled copy (linear interpolation for the fractional part): one acoustic
// reflection of everything rendered so far. With |gain| < 1 the result stays minimum phase.
inline void addReflection (std::vector<double>& signal, double delayMs, double gain)
{
    const double delay = delayMs * 0.001 * sampleRate;
    const auto whole = (size_t) delay;
    const double frac = delay - (double) whole;
    const std::vector<double> dry = signal;

    for (size_t n = whole + 1; n < signal.size(); ++n)
        signal[n] += gain * ((1.0 - frac) * dry[n - whole] + frac * dry[n - whole - 1]);
}

// Deterministic noise: xorshift64*, Box-Muller. Same numbers on every build and machine.
class Noise
{
public:
    explicit Noise (unsigned long long seed) : state (seed * 0x9E3779B97F4A7C15ull + 1ull) {}

    double uniform() // in (0, 1)
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return ((double) ((state * 0x2545F4914F6CDD1Dull) >> 11) + 0.5) / 9007199254740992.0;
    }

    double gaussian()
    {
        const double r = std::sqrt (-2.0 * std::log (uniform()));
        return r * std::cos (2.0 * pi * uniform());
    }

private:
    unsigned long long state;
};
} // namespace irgen
