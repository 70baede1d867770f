#pragma once

// Runs the headless host and the DI synthesiser built beside the tests.

#include <juce_core/juce_core.h>

namespace tundrel::test
{
struct HostResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs tundrel_host with the built bundle as its plug-in; with `cacheFolder` as the user's cache
// folder when one is given.
inline HostResult runHost (juce::StringArray args, int timeoutMs = 300000, const juce::File& cacheFolder = {})
{
    args.insert (0, TUNDREL_HOST_PATH);
    args.insert (2, "--plugin");
    args.insert (3, TUNDREL_VST3_BUNDLE);
    if (cacheFolder != juce::File())
    {
        args.insert (0, "XDG_CACHE_HOME=" + cacheFolder.getFullPathName());
        args.insert (0, "env");
    }

    juce::ChildProcess process;
    HostResult result;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = (int) process.getExitCode();
    return result;
}

// Writes a synthesised DI clip into dir and returns its file.
inline juce::File synthesiseDi (const juce::File& dir, int rate, double seconds)
{
    const auto file = dir.getChildFile ("di_" + juce::String (rate) + ".wav");
    juce::ChildProcess process;
    process.start (juce::StringArray { TUNDREL_DISYNTH_PATH, file.getFullPathName(), "--rate", juce::String (rate),
                                       "--seconds", juce::String (seconds) });
    process.waitForProcessToFinish (60000);
    return file;
}

// Reads the value printed after a key ("peak 0.5") by the host's render command.
inline double reportedValue (const juce::String& output, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (key + " "))
            return line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
    return std::nan ("");
}
} // namespace tundrel::test
