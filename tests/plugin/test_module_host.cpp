// Module-level tests: the built VST3 bundle loaded by the headless host (JUCE's VST3 hosting)
// and by a VST3 scanner that is not built on JUCE.

#include "HostRunner.h"

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using tundrel::test::runHost;

namespace
{
// One parameter row from the host's "list" output, with fields in the order they appear.
struct ListedParameter
{
    int index;
    juce::String id, vstId, name, unit, defaultText;
    int steps;
};

struct Listing
{
    std::vector<ListedParameter> params;
    std::vector<juce::StringArray> buses; // direction, index, name, layout, enabled
};

// Runs the headless host with "list" and sorts its output by field count. Seven tab-separated
// fields make a parameter, five fields starting with "in" or "out" make a bus, and every other
// line is skipped. The exit code is only EXPECTed, so the output is still parsed and shown on
// failure.
Listing listPlugin()
{
    const auto result = runHost ({ "list" });
    EXPECT_EQ (result.exitCode, 0) << result.output;

    Listing listing;
    for (const auto& line : juce::StringArray::fromLines (result.output))
    {
        // No quote characters are given, so names like LOW 15" keep their quote mark and are split
        // on tabs alone.
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});
        if (fields.size() == 7)
            listing.params.push_back ({ fields[0].getIntValue(), fields[1], fields[2], fields[3], fields[4], fields[5], fields[6].getIntValue() });
        else if (fields.size() == 5 && (fields[0] == "in" || fields[0] == "out"))
            listing.buses.push_back (fields);
    }
    return listing;
}
} // namespace

TEST (Module, ParametersAsTheHostSeesThem)
{
    const auto listing = listPlugin();
    // 431 rows are the 430 product parameters plus the wrapper's bypass.
    ASSERT_EQ (listing.params.size(), 431u);

    // The product's identifiers in layout order, then the wrapper's bypass.
    TundrelProcessor reference;
    std::set<juce::String> vstIds;
    // Each of the first 430 rows must carry its own index and the ID at that index in a freshly
    // built processor's parameter list.
    for (int i = 0; i < 430; ++i)
    {
        const auto& listed = listing.params[(size_t) i];
        EXPECT_EQ (listed.index, i);
        EXPECT_EQ (listed.id, dynamic_cast<juce::AudioProcessorParameterWithID*> (reference.getParameters()[i])->paramID) << i;
        vstIds.insert (listed.vstId);
    }
    // 430 distinct VST IDs shows that no two parameters share a host ID.
    EXPECT_EQ (vstIds.size(), 430u);
    EXPECT_EQ (listing.params[430].name, "Bypass");

    std::map<juce::String, ListedParameter> byId;
    for (const auto& p : listing.params)
        byId[p.id] = p;

    struct Expected
    {
        const char* id;
        const char* name;
        const char* unit;
        const char* defaultText;
        int steps;
    };
    // The framework's VST3 client publishes steps for switches and choice lists only; every
    // other parameter reaches the host as continuous.
    constexpr int continuous = 0x7fffffff;
    // Switches report 2 steps and the profile and source lists report 11 and 16. The voicing and
    // amp entries show a text default yet list as continuous.
    const Expected expected[] = {
        { "lowcln1_gain", "LOW 15\" Gain", "dB", "0.0", continuous },
        { "sub_mute", "SUB Power", "", "On", 2 },
        { "di_mute", "RAW Mute", "", "On", 2 },
        { "hioct_voicing", "HI SOLID Voicing", "", "DIST 1", continuous },
        { "amp_family", "Amp", "", "NEVE STACK", continuous },
        { "usr1_cab", "USER 1 Profile", "", "RAW", 11 },
        { "lofx57_sc_src", "MID 57 SC Source", "", "OFF", 16 },
        { "gate_thresh", "Gate Threshold", "dB", "-60.0", continuous },
    };
    for (const auto& e : expected)
    {
        // ASSERT stops here for a missing ID, because byId[] on the next line would otherwise
        // insert an empty entry.
        ASSERT_TRUE (byId.count (e.id)) << e.id;
        const auto& p = byId[e.id];
        EXPECT_EQ (p.name, juce::String (e.name)) << e.id;
        EXPECT_EQ (p.unit, juce::String (e.unit)) << e.id;
        EXPECT_EQ (p.defaultText, juce::String (e.defaultText)) << e.id;
        EXPECT_EQ (p.steps, e.steps) << e.id;
    }
}

TEST (Module, BusesAndLayouts)
{
    const auto listing = listPlugin();
    // 13 buses are main in, sidechain, main out and ten auxiliary outs. Only the main pair starts
    // enabled.
    ASSERT_EQ (listing.buses.size(), 13u);
    EXPECT_EQ (listing.buses[0], (juce::StringArray { "in", "0", "Input", "Stereo", "enabled" }));
    EXPECT_EQ (listing.buses[1], (juce::StringArray { "in", "1", "Sidechain", "Stereo", "disabled" }));
    EXPECT_EQ (listing.buses[2], (juce::StringArray { "out", "0", "Output", "Stereo", "enabled" }));
    // Auxiliary out b sits at list position b + 2 and takes its name from auxNames[b - 1].
    for (int b = 1; b <= 10; ++b)
        EXPECT_EQ (listing.buses[(size_t) b + 2],
                   (juce::StringArray { "out", juce::String (b), TundrelProcessor::auxNames[b - 1], "Stereo", "disabled" }));

    const auto result = runHost ({ "layouts" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const std::map<juce::String, juce::String> expected {
        { "stereo-in stereo-out", "accepted" }, { "mono-in stereo-out", "accepted" },
        { "stereo-in mono-out", "accepted" },   { "mono-in mono-out", "accepted" },
        { "stereo direct outs", "accepted" },   { "mono direct outs", "refused" },
        { "mono sidechain", "accepted" },       { "stereo sidechain", "accepted" },
        { "surround main out", "refused" },
    };
    std::map<juce::String, juce::String> seen;
    // Only lines with a tab are layout verdicts ("name<TAB>verdict"). The whole map is compared,
    // so an extra or missing layout also fails.
    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.contains ("\t"))
            seen[line.upToFirstOccurrenceOf ("\t", false, false)] = line.fromFirstOccurrenceOf ("\t", false, false);
    EXPECT_EQ (seen, expected);
}

TEST (Module, StateSurvivesSaveAndRestoreThroughTheHost)
{
    // createTempFile only picks a unique unused name, and the next line makes it a folder.
    const auto dir = juce::File::createTempFile ("tundrel-state");
    dir.createDirectory();
    const auto in = tundrel::test::synthesiseDi (dir, 48000, 0.2);
    const auto first = dir.getChildFile ("first.state"), second = dir.getChildFile ("second.state");

    // The first run applies three settings and saves the resulting state.
    auto result = runHost ({ "render", "--in", in.getFullPathName(), "--out", dir.getChildFile ("a.wav").getFullPathName(),
                             "--save-state", first.getFullPathName(), "lofx57_gain=-6", "usr1_cab=HI VALVE", "hih_mute=Off" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // The second run loads that state without settings and saves it again. Byte-equal files show
    // the restore-then-save round trip loses nothing.
    result = runHost ({ "render", "--in", in.getFullPathName(), "--out", dir.getChildFile ("b.wav").getFullPathName(),
                        "--state", first.getFullPathName(), "--save-state", second.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    // A non-empty first file keeps two empty files from passing as equal.
    EXPECT_GT (a.getSize(), 0u);
    EXPECT_EQ (a, b);
    dir.deleteRecursively();
}

// Each output the host cannot write is named with the reason, the others are still written, and
// the run fails.
TEST (Module, RenderNamesEveryOutputItCannotWrite)
{
    const auto dir = juce::File::createTempFile ("tundrel-unwritable");
    dir.createDirectory();
    const auto in = tundrel::test::synthesiseDi (dir, 48000, 0.1);

    struct Case
    {
        const char* label;
        const char* inTheWay; // a folder there, or a plain file when it ends in "/file"
        const char* mainOut;
        const char* failing;  // the path named, and why
        const char* reason;
        std::vector<const char*> written;
    };
    // A folder at a direct-out file fails that file with "Is a directory" while the other direct
    // outs are written. A plain file named "direct" blocks the whole folder with "File exists". A
    // file named "main" fails the main output with "Not a directory".
    const Case cases[] = {
        { "a folder where a direct out goes", "direct/Mid 57.wav", "out.wav", "direct/Mid 57.wav", "Is a directory",
          { "out.wav", "direct/Sub.wav", "direct/Hi Solid.wav", "saved.state" } },
        { "a file where the direct-out folder goes", "direct/file", "out.wav", "direct", "File exists", { "out.wav", "saved.state" } },
        { "a file where the main output's folder goes", "main/file", "main/out.wav", "main/out.wav", "Not a directory",
          { "direct/Sub.wav", "saved.state" } },
        { "a folder where the state goes", "saved.state", "out.wav", "saved.state", "Is a directory", { "out.wav", "direct/Sub.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto run = dir.getChildFile ("run");
        // Each case starts from an empty run folder, so files from the previous case cannot count
        // as written.
        run.deleteRecursively();
        ASSERT_TRUE (run.createDirectory().wasOk());
        const juce::String inTheWay (c.inTheWay);
        // A "/file" suffix means a plain file at the parent path: "direct/file" writes a file
        // called "direct".
        if (inTheWay.endsWith ("/file"))
            ASSERT_TRUE (run.getChildFile (inTheWay.upToLastOccurrenceOf ("/", false, false)).replaceWithText ("in the way"));
        else
            ASSERT_TRUE (run.getChildFile (inTheWay).createDirectory().wasOk());

        const auto result = runHost ({ "render", "--in", in.getFullPathName(), "--out", run.getChildFile (c.mainOut).getFullPathName(),
                                       "--tail", "0", "--direct-outs", run.getChildFile ("direct").getFullPathName(),
                                       "--save-state", run.getChildFile ("saved.state").getFullPathName() });

        EXPECT_EQ (result.exitCode, 1) << result.output;
        const auto expected = "tundrel_host: cannot write " + run.getChildFile (c.failing).getFullPathName() + ": " + c.reason;
        // The trimmed output must equal this single line, so nothing else may be printed.
        EXPECT_EQ (result.output.trim(), expected);
        for (const auto* file : c.written)
            EXPECT_TRUE (run.getChildFile (file).existsAsFile()) << file;
    }
    dir.deleteRecursively();
}

TEST (Module, LoadsInAVst3ScannerNotBuiltOnJuce)
{
    const juce::File scanner ("/usr/lib/ardour7/ardour-vst3-scanner");
    // The test only runs where this external scanner is installed.
    if (! scanner.existsAsFile())
        GTEST_SKIP() << "ardour's VST3 scanner is not installed";

    const auto home = juce::File::createTempFile ("tundrel-scan");
    home.createDirectory();
    juce::ChildProcess process;
    // Its cache goes under this home, whatever cache folder the tests run with.
    const juce::StringArray command { "env", "-u", "XDG_CACHE_HOME", "LD_LIBRARY_PATH=/usr/lib/ardour7", "HOME=" + home.getFullPathName(),
                                      scanner.getFullPathName(), "-f", "-v", TUNDREL_VST3_BUNDLE };
    ASSERT_TRUE (process.start (command));
    const auto output = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("Tundrel")) << output;
    EXPECT_TRUE (output.contains ("Quellcraft")) << output;

    // The scanner caches what it read of the factory and the processor class.
    const auto caches = home.findChildFiles (juce::File::findFiles, true, "*.v3i");
    // Exactly one cache file shows that one bundle was read and cached.
    ASSERT_EQ (caches.size(), 1);
    const auto xml = juce::parseXML (caches[0]);
    ASSERT_NE (xml, nullptr);
    const auto* info = xml->getChildByName ("VST3Info");
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getStringAttribute ("uid"), "ABCDEF019182FAEB516366745464726C");
    EXPECT_EQ (info->getStringAttribute ("name"), "Tundrel");
    EXPECT_EQ (info->getStringAttribute ("vendor"), "Quellcraft");
    EXPECT_EQ (info->getStringAttribute ("category"), "Fx");
    EXPECT_EQ (info->getStringAttribute ("version"), "1.0.0");
    // The scanner must find no MIDI inputs in the cached class info.
    EXPECT_EQ (info->getIntAttribute ("n_midi_inputs"), 0);
    home.deleteRecursively();
}

TEST (Module, ReportsLatencyOnlyWhileTheOctaveFeedIsInUse)
{
    const auto dir = juce::File::createTempFile ("tundrel-latency");
    dir.createDirectory();
    const auto in = tundrel::test::synthesiseDi (dir, 48000, 0.1);
    const auto out = dir.getChildFile ("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        double latency;
    };
    // With the HI group on, 1536 samples are reported at 48 kHz. 1411 at 44.1 kHz is 1536 × 44100
    // / 48000 = 1411.2 taken to a whole sample. Switching both octave switches off brings it back
    // to 0 even with the group on.
    const Case cases[] = {
        { {}, 0.0 },
        { { "grp_hi_on=On" }, 1536.0 },
        { { "grp_hi_on=On", "--rate", "44100" }, 1411.0 },
        { { "grp_hi_on=On", "hioct_oct=Off", "hih_oct=Off" }, 0.0 },
    };
    for (const auto& c : cases)
    {
        juce::StringArray args { "render", "--in", in.getFullPathName(), "--out", out };
        args.addArray (c.args);
        const auto result = runHost (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_EQ (tundrel::test::reportedValue (result.output, "latency"), c.latency) << c.args.joinIntoString (" ");
    }
    dir.deleteRecursively();
}
