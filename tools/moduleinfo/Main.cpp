// Writes a VST3 bundle's module info (Contents/Resources/moduleinfo.json) from what the built
// module's own factory reports. Runs after every link of the module.
//
//   tundrel_moduleinfo BUNDLE.vst3

#include "ModuleInfo.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tundrel_moduleinfo BUNDLE.vst3" << std::endl;
        return 2;
    }

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    juce::String error;
    juce::String json;
    {
        const auto module = vst3::Module::load (bundle, error);
        if (module == nullptr)
        {
            std::cerr << "tundrel_moduleinfo: " << error << std::endl;
            return 1;
        }
        json = juce::JSON::toString (vst3::describeModule (bundle.getFileNameWithoutExtension(), *module));
    }

    const auto file = vst3::moduleInfoFile (bundle);
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (json + "\n"))
    {
        std::cerr << "tundrel_moduleinfo: cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
