// Writes the synthesised bass DI (DiSynth.h) as a mono 32-bit float WAV.
//
//   tundrel_disynth OUT.wav [--rate 48000] [--seconds 8] [--seed 1]

#include "DiSynth.h"
#include "FloatWav.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Options are read as flag and value pairs starting at argv[2]; an unknown flag is skipped
// together with its value, and a flag given last with no value is ignored.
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
        // atoi and atof return 0 for text that is not a number, which the check below rejects for
        // rate and seconds, while a bad seed quietly becomes 0.
        if (! std::strcmp (argv[i], "--rate")) rate = std::atoi (argv[i + 1]);
        else if (! std::strcmp (argv[i], "--seconds")) seconds = std::atof (argv[i + 1]);
        else if (! std::strcmp (argv[i], "--seed")) seed = (unsigned) std::atoi (argv[i + 1]);
    }
    if (rate < 8000 || seconds <= 0.0 || seconds > 600.0)
    {
        std::fprintf (stderr, "tundrel_disynth: rate must be at least 8000 and seconds in (0, 600]\n");
        return 1;
    }

    // The whole clip is rendered in memory first and then written as one channel at the chosen
    // rate.
    if (! wav::writeFloat (argv[1], disynth::render (rate, seconds, seed), { 1, rate }))
    {
        std::fprintf (stderr, "tundrel_disynth: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
