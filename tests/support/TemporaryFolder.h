#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tundrel::test
{
// A fresh folder in the temporary directory, deleted with everything in it when this goes. mkdtemp
// picks the name and creates the folder in one step, so test processes running side by side (or
// other checkouts' tests on the same machine) never share one and never delete each other's files.
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix) : folder (create (prefix)) {}
    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File& getFile() const noexcept { return folder; }

private:
    static juce::File create (const juce::String& prefix)
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile (prefix + ".XXXXXX")
                        .getFullPathName()
                        .toStdString();
        if (mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder for " + prefix.toStdString());
        return juce::File (path);
    }

    const juce::File folder;
};
} // namespace tundrel::test
