// The sandbox every test runs in (tools/sandbox): it must keep refusing what would leave it, from
// this program's own code and from the libraries it loads, or the suite would stop noticing a
// test that writes into the user's home or reaches the network.
#include "Sandbox.h"
#include "editor/UpdateRequest.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fftw3.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>

namespace
{
juce::File realHome()
{
    const auto* entry = getpwuid (getuid());
    return juce::File (entry != nullptr ? entry->pw_dir : "/nonexistent");
}

// A release request that the guard must stop before it leaves the machine.
juce::String requestTo (const juce::String& url)
{
    tdx::update::RequestSettings settings;
    settings.url = url;
    return tdx::update::fetchLatestTag (settings, [] { return false; });
}

struct Attempt
{
    const char* label;
    std::function<void()> attempt;
    const char* refusal; // empty: allowed
};

TEST (Sandbox, RefusesWritingIntoTheRealHomeAndReachingOutOfTheMachine)
{
    ASSERT_NE (juce::File::getSpecialLocation (juce::File::userHomeDirectory), realHome()) << "HOME is a temporary one";
    const auto planted = realHome().getChildFile (".tundrel-sandbox-" + juce::Uuid().toString());
    const auto plantedPath = planted.getFullPathName().toStdString();
    const auto inTemporaryHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("allowed");
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));

    const Attempt attempts[] = {
        { "a file written by our code", [&] { planted.replaceWithText ("x"); }, "writing" },
        { "a folder made by our code", [&] { planted.createDirectory(); }, "creating the folder" },
        { "a file written by a library", [&] { fftwf_export_wisdom_to_filename (plantedPath.c_str()); }, "writing" },
        { "libcurl connecting outside", [] { requestTo ("https://192.0.2.1/latest"); }, "connecting to 192.0.2.1 port 443" },
        { "libcurl looking up a name", [] { requestTo ("https://updates.example.invalid/latest"); }, "looking up updates.example.invalid" },
        { "a file in the temporary home", [&] { inTemporaryHome.replaceWithText ("x"); }, "" },
        { "a connection to this machine", [&] { juce::StreamingSocket().connect ("127.0.0.1", listener.getBoundPort(), 1000); }, "" },
    };

    for (const auto& a : attempts)
    {
        a.attempt();
        const auto refusals = tundrel::sandbox::takeRefusals();
        if (*a.refusal == 0)
        {
            EXPECT_TRUE (refusals.empty()) << a.label << ": " << (refusals.empty() ? "" : refusals.front());
            continue;
        }
        ASSERT_FALSE (refusals.empty()) << a.label << " went through";
        EXPECT_NE (refusals.front().find (a.refusal), std::string::npos) << a.label << ": " << refusals.front();
        EXPECT_FALSE (planted.exists()) << a.label;
    }
    EXPECT_TRUE (inTemporaryHome.existsAsFile());
}
} // namespace
