// Writes the synthesised bass DI (DiSynth.h) as a mono 32-bit float WAV.
//
//   tundrel_disynth OUT.wav [--rate 48000] [--seconds 8] [--seed 1]

#include "DiSynth.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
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

    writeFloatWav (argv[1], disynth::render (rate, seconds, seed), rate);
    return 0;
}
