// Writes the golden-render fixtures: one text file per scenario, rendered with blocks of 128.
//
//   tundrel_goldens OUT_FOLDER     (the fixtures live in tests/fixtures/golden)

#include "GoldenRender.h"

#include <juce_events/juce_events.h>

#include <cstdio>

// Renders each golden scenario with fixed blocks of 128 and writes its levels as text to
// OUT_FOLDER/<scenario name>.txt, the folder resolved against the working directory and created
// when absent. A wrong argument count, a folder that cannot be created or any file that cannot be
// written ends the run with status 1, leaving files already written in place; each written path is
// printed as it is done.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tundrel_goldens OUT_FOLDER\n");
        return 1;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "tundrel_goldens: cannot create %s\n", argv[1]);
        return 1;
    }
    for (const auto& scenario : golden::scenarios())
    {
        const auto file = folder.getChildFile (scenario.name + ".txt");
        if (! file.replaceWithText (golden::toText (scenario, golden::render (scenario, golden::Blocks::fixed128))))
        {
            std::fprintf (stderr, "tundrel_goldens: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    return 0;
}
