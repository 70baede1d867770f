// Replays the committed fuzzing corpus through the fuzz entry points, so the normal build
// checks every input the fuzzers once found interesting without needing clang.
#include "FuzzEntries.h"

#include <juce_core/juce_core.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tundrel_fuzz_replay <corpus folder>\n";
        return 2;
    }

    const std::pair<const char*, void (*) (const uint8_t*, size_t)> targets[] = {
        { "state", fuzzentry::stateBlob },
        { "user_preset", fuzzentry::userPresetFile },
        { "sonderlift", fuzzentry::sonderliftPreset },
        { "fft_plans", fuzzentry::fftPlansFile },
    };

    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    int replayed = 0;

    for (const auto& [folder, entry] : targets)
    {
        for (const auto& input : corpus.getChildFile (folder).findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            if (! input.loadFileAsData (bytes))
                return 1;
            entry (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
            ++replayed;
        }
    }

    std::cout << "replayed " << replayed << " inputs\n";
    return replayed > 0 ? 0 : 1;
}
