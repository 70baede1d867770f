#pragma once

// A dry bass DI clip: a plucked-string (Karplus-Strong) model with a pickup comb, fingered notes
// across the bass range (E1 to G3) with varying dynamics. Plain C++, deterministic for a seed.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace disynth
{
namespace detail
{
struct Note
{
    double midi;
    double start;    // seconds
    double length;   // seconds
    double velocity; // 0..1
};

// A short riff that covers open E, walking lines, an octave jump and a held low note.
inline std::vector<Note> riff (double seconds)
{
    const double pattern[][3] = { { 28, 0.5, 0.9 }, { 28, 0.25, 0.6 }, { 31, 0.25, 0.7 }, { 33, 0.5, 0.85 },
                                  { 35, 0.25, 0.55 }, { 36, 0.25, 0.65 }, { 40, 0.5, 1.0 }, { 38, 0.25, 0.5 },
                                  { 43, 0.25, 0.75 }, { 45, 0.5, 0.8 }, { 52, 0.25, 0.6 }, { 55, 0.25, 0.7 },
                                  { 33, 1.0, 0.95 }, { 26, 1.5, 1.0 } };
    std::vector<Note> notes;
    double t = 0.05;
    for (int i = 0; t < seconds - 0.3; i = (i + 1) % (int) (sizeof (pattern) / sizeof (pattern[0])))
    {
        const double length = std::min (pattern[i][1], seconds - 0.3 - t);
        notes.push_back ({ pattern[i][0], t, length, pattern[i][2] });
        t += pattern[i][1];
    }
    return notes;
}

inline void pluck (std::vector<float>& out, const Note& note, double rate, std::mt19937& rng)
{
    const double freq = 440.0 * std::pow (2.0, (note.midi - 69.0) / 12.0);
    const double period = rate / freq;
    const int delay = std::max (2, (int) std::floor (period));
    const double frac = period - delay;

    // The excitation: a finger pluck is a soft, band-limited burst; louder plucks are brighter.
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> line ((size_t) delay + 2);
    double smooth = 0.0;
    const double brightness = 0.25 + 0.5 * note.velocity;
    for (auto& s : line)
    {
        smooth += brightness * (noise (rng) - smooth);
        s = smooth;
    }

    // Loop filter: gentle low-pass with a decay tuned so low notes ring longer, as on a real bass.
    const double decaySeconds = 1.2 + 60.0 / freq;
    const double loopGain = std::pow (10.0, -3.0 / (decaySeconds * freq));
    const size_t first = (size_t) (note.start * rate);
    const size_t count = (size_t) ((note.length + 0.04) * rate);
    const double releaseStart = note.length * rate;
    const double pickupDelay = period * 0.12; // pickup near the bridge: a comb on the string signal
    std::vector<double> history ((size_t) std::ceil (pickupDelay) + 2, 0.0);

    size_t idx = 0;
    double previous = 0.0;
    for (size_t n = 0; n < count && first + n < out.size(); ++n)
    {
        const double a = line[idx % line.size()];
        const double b = line[(idx + 1) % line.size()];
        const double current = a + frac * (b - a);
        const double filtered = loopGain * (0.5 * current + 0.5 * previous);
        previous = current;
        line[idx % line.size()] = filtered;
        ++idx;

        history[n % history.size()] = current;
        const double pickup = current - 0.6 * history[(n + history.size() - (size_t) pickupDelay) % history.size()];
        const double release = n < releaseStart ? 1.0 : std::exp (-(n - releaseStart) / (0.008 * rate));
        out[first + n] += (float) (0.35 * note.velocity * pickup * release);
    }
}
} // namespace detail

// `seconds` of DI at `rate`, peak at most 0.9.
inline std::vector<float> render (int rate, double seconds, unsigned seed = 1)
{
    std::vector<float> out ((size_t) (seconds * rate), 0.0f);
    std::mt19937 rng (seed);
    for (const auto& note : detail::riff (seconds))
        detail::pluck (out, note, rate, rng);

    float peak = 0.0f;
    for (float s : out)
        peak = std::max (peak, std::abs (s));
    if (peak > 0.9f)
        for (auto& s : out)
            s *= 0.9f / peak;
    return out;
}
} // namespace disynth
