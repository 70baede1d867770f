// The update check against a name server that never answers, as on an offline studio machine or
// behind a firewall that drops lookups: closing the editor must not wait for the lookup, the
// abandoned check must count as a check, and unloading the module with the lookup still pending
// must not crash. The built module runs in tundrel_close_probe (raw VST3 calls, no libcurl of its
// own) inside private network and mount namespaces that tests/editor/silent_resolver.py sets up;
// that needs root, which CI has.
#include "TemporaryFolder.h"
#include "editor/UpdateCheck.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>

namespace
{
constexpr int lookupSeconds = 2; // the silent name server's timeout, no retries
constexpr double noWaitMs = lookupSeconds * 1000.0 / 2.0;
constexpr double closeLimitMs = 100.0;

int run (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    const auto text = process.readAllProcessOutput();
    if (output != nullptr)
        *output = text;
    return process.waitForProcessToFinish (120'000) ? (int) process.getExitCode() : -1;
}

// Why the namespaces cannot be made here, or empty when they can.
juce::String namespaceUnavailable()
{
    if (geteuid() != 0)
        return "needs root for private network and mount namespaces";
    if (run ({ "unshare", "--net", "--mount", "true" }) != 0)
        return "unshare cannot make private network and mount namespaces here";
    return {};
}

// "round N lookups Q close_ms C processor_ms P unload_ms U" as name-to-value maps, by round.
std::map<int, std::map<juce::String, double>> rounds (const juce::String& output)
{
    std::map<int, std::map<juce::String, double>> result;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto words = juce::StringArray::fromTokens (line, false);
        if (words[0] != "round")
            continue;
        for (int i = 2; i + 1 < words.size(); i += 2)
            result[words[1].getIntValue()][words[i]] = words[i + 1].getDoubleValue();
    }
    return result;
}

TEST (UpdateCheckSilentResolver, ClosingDuringANameLookupNeitherWaitsNorCrashesWhenTheModuleGoes)
{
    if (const auto reason = namespaceUnavailable(); reason.isNotEmpty())
        GTEST_SKIP() << reason.toStdString();

    const tundrel::test::TemporaryFolder home ("tundrel_resolver_home"), work ("tundrel_resolver");
    const auto cache = home.getFile().getChildFile (".config/Quellcraft/Tundrel/update_check.xml");
    const auto queryLog = work.getFile().getChildFile ("queries");
    const auto script = juce::File (TUNDREL_TEST_DATA_DIR).getChildFile ("editor/silent_resolver.py");
    const auto started = juce::Time::currentTimeMillis();

    juce::String output;
    const auto status = run ({ "unshare", "--net", "--mount", "python3", script.getFullPathName(),
                               queryLog.getFullPathName(), juce::String (lookupSeconds),
                               "env", "HOME=" + home.getFile().getFullPathName(), TUNDREL_CLOSE_PROBE_PATH,
                               TUNDREL_VST3_BUNDLE, cache.getFullPathName(), queryLog.getFullPathName(),
                               juce::String (lookupSeconds) },
                             &output);

    ASSERT_EQ (status, 0) << "the probe failed or crashed (a pending lookup returning into unloaded code)\n" << output;
    EXPECT_TRUE (output.contains ("done")) << output;

    // Waiting for a lookup would take the name server's whole timeout. Every round must stay far
    // below it; the fastest shows what closing costs when the machine is not busy elsewhere.
    const auto measured = rounds (output);
    ASSERT_EQ (measured.size(), 4u) << output;
    double fastestClose = 1.0e9;
    for (int round = 1; round <= 3; ++round)
    {
        auto figures = measured.at (round);
        EXPECT_GT (figures["lookups"], 0) << "round " << round << ": the check's lookup never reached the name server\n" << output;
        EXPECT_LT (figures["close_ms"], noWaitMs) << "round " << round << ": closing the editor waited\n" << output;
        EXPECT_LT (figures["processor_ms"], noWaitMs) << "round " << round << ": destroying the processor waited\n" << output;
        fastestClose = std::min (fastestClose, figures["close_ms"]);
    }
    EXPECT_LE (fastestClose, closeLimitMs) << output;
    EXPECT_EQ (measured.at (4).at ("lookups"), 0) << "the abandoned checks count as today's check\n" << output;

    const auto record = tdx::update::readCache (cache, juce::Time::currentTimeMillis());
    EXPECT_GE (record.lastCheckMs, started) << "an abandoned check writes its time";
    std::cout << output;
}
} // namespace
