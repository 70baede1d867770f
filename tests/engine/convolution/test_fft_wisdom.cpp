// The measured FFT plans kept between processes: the file's reader and writer, the lock that
// has processes measure one at a time, and, through the built module, what a host sees: later
// processes render the very bits the first one rendered, and a file that is not what we wrote
// is ignored and replaced.

#include "HostRunner.h"
#include "TemporaryFolder.h"
#include "engine/convolution/FftPlans.h"
#include "engine/convolution/FftWisdom.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace wisdom = fft::wisdom;
using tundrel::test::TemporaryFolder;

namespace
{
const std::string header = "Tundrel FFT wisdom 1; fftw-3.3.10; single; a processor; avx";
const std::string text = "(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4\n  (fftwf_codelet_r2cf_2 2 #x11bdd #x11bdd #x0 #x1 #x2 #x3 #x4)\n)\n";

std::string pathIn (const TemporaryFolder& folder, const char* name = "fft-wisdom-single")
{
    return folder.getFile().getChildFile (name).getFullPathName().toStdString();
}

void writeBytes (const std::string& path, const std::string& bytes)
{
    juce::File (path).replaceWithData (bytes.data(), bytes.size());
}

// Marks a file as written long ago: any later save makes a new file with a new time.
const juce::Time longAgo (2001, 0, 1, 0, 0);
bool markOld (const juce::File& file)
{
    return file.setLastModificationTime (longAgo) && file.getLastModificationTime() == longAgo;
}
} // namespace

TEST (FftWisdom, WrittenFileReadsBackWithNothingLeftBeside)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = folder.getFile().getChildFile ("new/sub/fft-wisdom-single").getFullPathName().toStdString();

    ASSERT_TRUE (wisdom::write (path, header, text)); // creates the missing folders
    EXPECT_EQ (wisdom::read (path, header), text);
    EXPECT_EQ (juce::File (path).getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (wisdom::read (path, header + " "), std::nullopt); // another processor's or library's
}

// Whatever is not a whole file of ours reads as no wisdom.
TEST (FftWisdom, ReaderRefusesWhatItDidNotWrite)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = pathIn (folder);
    const std::string oversized = header + "\n" + std::string (wisdom::maxFileBytes - header.size(), ' ');

    const std::pair<const char*, std::function<void()>> cases[] {
        { "missing", [] {} },
        { "empty", [&] { writeBytes (path, ""); } },
        { "header alone", [&] { writeBytes (path, header + "\n"); } },
        { "no line end after the header", [&] { writeBytes (path, header + text); } },
        { "other FFTW", [&] { writeBytes (path, "Tundrel FFT wisdom 1; fftw-3.3.9; single; a processor; avx\n" + text); } },
        { "other format", [&] { writeBytes (path, "Tundrel FFT wisdom 2" + header.substr (20) + "\n" + text); } },
        { "FFTW's own file", [&] { writeBytes (path, text); } },
        { "control bytes", [&] { writeBytes (path, header + "\n" + text + "\x01"); } },
        { "a NUL", [&] { writeBytes (path, header + "\n" + std::string ("(fftw\0", 6) + text); } },
        { "beyond the cap", [&] { writeBytes (path, oversized); } },
        { "a folder", [&] { juce::File (path).createDirectory(); } },
        { "a pipe", [&] { ASSERT_EQ (mkfifo (path.c_str(), 0600), 0); } }, // must not block
    };

    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE (name);
        juce::File (path).deleteRecursively();
        make();
        EXPECT_EQ (wisdom::read (path, header), std::nullopt);
    }

    writeBytes (path, oversized.substr (0, oversized.size() - 1)); // at the cap exactly it is read
    EXPECT_TRUE (wisdom::read (path, header).has_value());
}

// A save replaces the file by a rename: a reader of the old file reads it whole; a save that
// cannot be made leaves the old file as it was.
TEST (FftWisdom, SaveReplacesTheFileWholeOrNotAtAll)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = pathIn (folder);
    ASSERT_TRUE (wisdom::write (path, header, text));

    const auto old = juce::File (path).createInputStream();
    ASSERT_TRUE (wisdom::write (path, header, text + text));
    EXPECT_EQ (old->readEntireStreamAsString().toStdString(), header + "\n" + text);
    EXPECT_EQ (wisdom::read (path, header), text + text);

    EXPECT_FALSE (wisdom::write (path, header, std::string (wisdom::maxFileBytes, '(')));
    EXPECT_EQ (wisdom::read (path, header), text + text);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto blocked = pathIn (folder, "taken");
    juce::File (blocked).getChildFile ("inside").create();
    EXPECT_FALSE (wisdom::write (blocked, header, text)); // a folder is not replaced
    EXPECT_TRUE (juce::File (blocked).getChildFile ("inside").exists());
}

TEST (FftWisdom, OneHolderOfTheFolderLockAtATime)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = folder.getFile().getFullPathName().toStdString();
    {
        const wisdom::FolderLock first (path, std::chrono::milliseconds (0));
        ASSERT_TRUE (first.held());
        const wisdom::FolderLock second (path, std::chrono::milliseconds (50)); // gives up
        EXPECT_FALSE (second.held());
    }
    const wisdom::FolderLock after (path, std::chrono::milliseconds (0));
    EXPECT_TRUE (after.held());
    EXPECT_FALSE (wisdom::FolderLock ("", std::chrono::milliseconds (0)).held());
}

TEST (FftWisdom, CacheFolderFollowsXdgThenHome)
{
    const auto keep = [] (const char* name) -> std::optional<std::string>
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    };
    const auto xdg = keep ("XDG_CACHE_HOME"), home = keep ("HOME");

    struct Case
    {
        const char *xdg, *home, *expected;
    };
    const Case cases[] {
        { "/x/cache", "/h", "/x/cache/Quellcraft/Tundrel" },
        { "relative", "/h", "/h/.cache/Quellcraft/Tundrel" }, // only absolute paths count
        { nullptr, "/h", "/h/.cache/Quellcraft/Tundrel" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        c.xdg != nullptr ? setenv ("XDG_CACHE_HOME", c.xdg, 1) : unsetenv ("XDG_CACHE_HOME");
        setenv ("HOME", c.home, 1);
        EXPECT_EQ (wisdom::cacheFolder(), c.expected) << (c.xdg != nullptr ? c.xdg : "(none)");
    }

    xdg.has_value() ? setenv ("XDG_CACHE_HOME", xdg->c_str(), 1) : unsetenv ("XDG_CACHE_HOME");
    home.has_value() ? setenv ("HOME", home->c_str(), 1) : unsetenv ("HOME");
}

// ---- through the built module, in separate processes ----

namespace
{
struct Renders
{
    TemporaryFolder dir { "tundrel-plans" };
    TemporaryFolder cache { "tundrel-plans-cache" };
    juce::File input = tundrel::test::synthesiseDi (dir.getFile(), 48000, 0.5);

    // Small blocks, so that the rooms' far partitions are planned too, and the octave shifter's
    // transforms (double precision) with the HI strip on.
    tundrel::test::HostResult renderTo (const juce::File& out) const
    {
        return tundrel::test::runHost ({ "render", "--in", input.getFullPathName(), "--out", out.getFullPathName(), "--block", "64",
                                         "grp_hi_on=On", "hioct_mute=Off", "grp_room_on=On" },
                                       300000, cache.getFile());
    }

    juce::File render (const juce::String& name) const
    {
        const auto out = dir.getFile().getChildFile (name + ".wav");
        const auto result = renderTo (out);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return out;
    }

    juce::File saved (const char* precision) const
    {
        return cache.getFile().getChildFile ("Quellcraft/Tundrel").getChildFile (juce::String ("fft-wisdom-") + precision);
    }
};
} // namespace

TEST (ModuleFftPlans, LaterProcessesRenderTheFirstOnesBitsWithoutSavingAgain)
{
    Renders renders;
    const auto first = renders.render ("first");
    for (const char* precision : { "single", "double" })
        ASSERT_TRUE (markOld (renders.saved (precision))) << precision;

    const auto second = renders.render ("second");
    EXPECT_TRUE (second.hasIdenticalContentTo (first));
    for (const char* precision : { "single", "double" }) // nothing new measured, nothing written
        EXPECT_EQ (renders.saved (precision).getLastModificationTime(), longAgo) << precision;
}

// Two processes that start together on a machine where nothing was measured yet: one measures
// while the other waits for it, then takes its plans.
TEST (ModuleFftPlans, ProcessesStartingTogetherRenderAlike)
{
    Renders renders;
    const auto outA = renders.dir.getFile().getChildFile ("a.wav"), outB = renders.dir.getFile().getChildFile ("b.wav");
    tundrel::test::HostResult resultB;
    std::thread other ([&] { resultB = renders.renderTo (outB); });
    const auto resultA = renders.renderTo (outA);
    other.join();

    ASSERT_EQ (resultA.exitCode, 0) << resultA.output;
    ASSERT_EQ (resultB.exitCode, 0) << resultB.output;
    EXPECT_TRUE (outA.hasIdenticalContentTo (outB));
}

TEST (ModuleFftPlans, DamagedOrForeignFilesAreIgnoredAndReplaced)
{
    const std::pair<const char*, std::function<juce::String (const juce::String&)>> damages[] {
        { "garbage", [] (const juce::String&) { return juce::String ("\x7f" "ELF\x02\x01\x01 not text at all"); } },
        { "other processor", [] (const juce::String& good) { return good.replaceFirstOccurrenceOf ("; ", "; other-machine "); } },
        { "cut short", [] (const juce::String& good) { return good.dropLastCharacters (40); } },
        { "oversized", [] (const juce::String& good) { return good + juce::String::repeatedString ("(", (int) wisdom::maxFileBytes); } },
    };

    Renders renders;
    renders.render ("first");
    const auto folder = renders.cache.getFile().getChildFile ("Quellcraft/Tundrel").getFullPathName().toStdString();
    for (const auto& [name, damage] : damages)
    {
        SCOPED_TRACE (name);
        for (const char* precision : { "single", "double" })
            renders.saved (precision).replaceWithText (damage (renders.saved (precision).loadFileAsString()));

        renders.render ("after");
        EXPECT_TRUE (fft::SavedPlansOf<float>::load (folder));
        EXPECT_TRUE (fft::SavedPlansOf<double>::load (folder));

        for (const char* precision : { "single", "double" })
            ASSERT_TRUE (markOld (renders.saved (precision)));
        renders.render ("again"); // the replacements are whole and ours: nothing to measure again
        for (const char* precision : { "single", "double" })
            EXPECT_EQ (renders.saved (precision).getLastModificationTime(), longAgo) << precision;
    }
}
