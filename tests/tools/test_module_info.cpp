// The installed bundle carries its module info, and the module info says what the module's
// factory says.

#include "ModuleInfo.h"
#include "TemporaryFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// Installs the built bundle as users do (cmake --install) into a fresh folder.
juce::File installBundle (const juce::File& prefix)
{
    // Runs the install from the build folder into the given prefix. Checks here use EXPECT because
    // a helper that returns a value cannot use gtest's fatal assertions. readAllProcessOutput
    // waits for the process to end before the exit code is read. The bundle path is returned even
    // after a failure, and the caller's existsAsFile assertion then stops the test.
    juce::ChildProcess install;
    const juce::StringArray command { TUNDREL_CMAKE_COMMAND, "--install", TUNDREL_BINARY_DIR, "--prefix", prefix.getFullPathName() };
    EXPECT_TRUE (install.start (command));
    const auto output = install.readAllProcessOutput();
    EXPECT_EQ (install.getExitCode(), 0u) << output;
    return prefix.getChildFile ("Tundrel.vst3");
}

// Turns a JSON array into its items' text. Anything that is not an array gives an empty list, so a
// missing "Sub Categories" compares unequal to {"Fx"}.
juce::StringArray texts (const juce::var& list)
{
    juce::StringArray result;
    if (const auto* items = list.getArray())
        for (const auto& item : *items)
            result.add (item.toString());
    return result;
}
} // namespace

// Reads moduleinfo.json from the installed bundle and checks it three ways: field by field against
// fixed values, against the framework's own scan of the module, and as a whole against what
// vst3::describeModule builds from the loaded module.
TEST (ModuleInfo, InstalledBundleDescribesItsFactory)
{
    const tundrel::test::TemporaryFolder prefix ("tundrel-install");
    const auto bundle = installBundle (prefix.getFile());

    const auto infoFile = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (infoFile.existsAsFile());
    const auto info = juce::JSON::parse (infoFile);
    ASSERT_TRUE (info.isObject()) << infoFile.loadFileAsString();

    EXPECT_EQ (info["Name"].toString(), "Tundrel");
    EXPECT_EQ (info["Version"].toString(), "1.0.0");
    const auto factory = info["Factory Info"];
    EXPECT_EQ (factory["Vendor"].toString(), "Quellcraft");
    EXPECT_EQ (factory["URL"].toString(), "");
    EXPECT_EQ (factory["E-Mail"].toString(), "");
    EXPECT_TRUE ((bool) factory["Flags"]["Unicode"]);
    EXPECT_FALSE ((bool) factory["Flags"]["Classes Discardable"]);
    EXPECT_FALSE ((bool) factory["Flags"]["Component Non Discardable"]);
    ASSERT_TRUE (info["Compatibility"].isArray());
    EXPECT_EQ (info["Compatibility"].size(), 0);

    struct Expected
    {
        const char* cid;
        const char* category;
    };
    // The classes must appear in this order, audio module first and controller second, because
    // each is matched by index. The CIDs are compared as text.
    const Expected expected[] = { { "ABCDEF019182FAEB516366745464726C", "Audio Module Class" },
                                  { "ABCDEF011234ABCD516366745464726C", "Component Controller Class" } };
    const auto classes = info["Classes"];
    ASSERT_EQ (classes.size(), (int) std::size (expected));
    for (int i = 0; i < classes.size(); ++i)
    {
        const auto c = classes[i];
        SCOPED_TRACE (c["Category"].toString());
        EXPECT_EQ (c["CID"].toString(), expected[i].cid);
        EXPECT_EQ (c["Category"].toString(), expected[i].category);
        EXPECT_EQ (c["Name"].toString(), "Tundrel");
        EXPECT_EQ (c["Vendor"].toString(), "Quellcraft");
        EXPECT_EQ (c["Version"].toString(), "1.0.0");
        EXPECT_EQ (c["SDKVersion"].toString(), "VST 3.7.2");
        EXPECT_EQ (texts (c["Sub Categories"]), juce::StringArray { "Fx" });
        EXPECT_EQ ((int) c["Class Flags"], 0);
        EXPECT_EQ ((int) c["Cardinality"], 2147483647);
        ASSERT_TRUE (c["Snapshots"].isArray());
        EXPECT_EQ (c["Snapshots"].size(), 0);
    }

    // The same module read by the framework's own VST3 hosting, which goes through the factory
    // on its own path.
    juce::OwnedArray<juce::PluginDescription> types;
    // Exactly one plugin type is expected, and it must agree with the first class in the file. Its
    // category is the sub-categories joined with "|", so the single "Fx" gives "Fx".
    juce::VST3PluginFormat().findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, classes[0]["Name"].toString());
    EXPECT_EQ (types[0]->manufacturerName, factory["Vendor"].toString());
    EXPECT_EQ (types[0]->version, classes[0]["Version"].toString());
    EXPECT_EQ (types[0]->category, texts (classes[0]["Sub Categories"]).joinIntoString ("|"));

    // And by our loader, class by class.
    juce::String error;
    // The module is loaded by this program's own loader and described again. Both sides go through
    // JSON::toString before comparing, so any difference in keys, values or their order fails the
    // test.
    const auto module = vst3::Module::load (bundle, error);
    ASSERT_NE (module, nullptr) << error;
    EXPECT_EQ (juce::JSON::toString (vst3::describeModule ("Tundrel", *module)), juce::JSON::toString (info));
}
