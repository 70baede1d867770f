// Synthesises a dry bass DI clip: a plucked-string (Karplus-Strong) model with a pickup comb,
// fingered notes across the bass range (E1 to G3) with varying dynamics, written as a mono
// 32-bit float WAV.
//
//   tundrel_disynth OUT.wav [--rate 48000] [--seconds 8] [--seed 1]

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Note
{
    double midi;
    double start;    // seconds
    double length;   // seconds
    double velocity; // 0..1
};

// A short riff that covers open E, walking lines, an octave jump and a held low note.
std::vector<Note> riff (double seconds)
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

void pluck (std::vector<float>& out, const Note& note, double rate, std::mt19937& rng)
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

void writeFloatWav (const std::string& path, const std::vector<float>& samples, int rate)
{
    std::ofstream f (path, std::ios::binary);
    auto u32 = [&] (uint32_t v) { f.write (reinterpret_cast<const char*> (&v), 4); };
    auto u16 = [&] (uint16_t v) { f.write (reinterpret_cast<const char*> (&v), 2); };
    const uint32_t dataBytes = (uint32_t) (samples.size() * 4);
    f.write ("RIFF", 4); u32 (36 + dataBytes); f.write ("WAVE", 4);
    f.write ("fmt ", 4); u32 (16); u16 (3); u16 (1); u32 ((uint32_t) rate); u32 ((uint32_t) rate * 4); u16 (4); u16 (32);
    f.write ("data", 4); u32 (dataBytes);
    f.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) dataBytes);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: tundrel_disynth OUT.wav [--rate 48000] [--seconds 8] [--seed 1]\n");
        return 1;
    }
    int rate = 48000;
    double seconds = 8.0;
    unsigned seed = 1;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        if (! std::strcmp (argv[i], "--rate")) rate = std::atoi (argv[i + 1]);
        else if (! std::strcmp (argv[i], "--seconds")) seconds = std::atof (argv[i + 1]);
        else if (! std::strcmp (argv[i], "--seed")) seed = (unsigned) std::atoi (argv[i + 1]);
    }
    if (rate < 8000 || seconds <= 0.0 || seconds > 600.0)
    {
        std::fprintf (stderr, "tundrel_disynth: rate must be at least 8000 and seconds in (0, 600]\n");
        return 1;
    }

    std::vector<float> out ((size_t) (seconds * rate), 0.0f);
    std::mt19937 rng (seed);
    for (const auto& note : riff (seconds))
        pluck (out, note, rate, rng);

    float peak = 0.0f;
    for (float s : out)
        peak = std::max (peak, std::abs (s));
    if (peak > 0.9f)
        for (auto& s : out)
            s *= 0.9f / peak;

    writeFloatWav (argv[1], out, rate);
    return 0;
}
