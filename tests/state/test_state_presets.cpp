/*
 * Exercises factory and user presets on TundrelProcessor. Factory entries load by index into the
 * parameters and leave the custom names and user-strip order alone. User presets are saved in a
 * folder under a temporary home and loaded back. Saving turns a name into a file name that stays
 * in that folder and fits the file-system limit, and it drops workspace properties. Loading
 * refuses some files and leaves the saved state exactly as before: non-regular files, a root other
 * than PARAMS, external entities, or more bytes than the size cap.
 */
#include "test_state_helpers.h"

#include "state/StateXml.h"

#include <sys/stat.h>

using namespace statetest;

namespace
{
// Indices into the factory table, matching "Init", "Full Rig" and "Dirt" in the menu order checked
// below.
constexpr int initPreset = 0;
constexpr int fullRigPreset = 4;
constexpr int dirtPreset = 5;

// Two state properties that presets must leave untouched, so a test can see whether they survive a
// load.
void setNamesAndOrder (TundrelProcessor& processor)
{
    processor.setStateProperty ("usrOrder", "3,2,1,0");
    processor.setStateProperty ("usr2_name", "Growl");
}

void expectNamesAndOrderKept (TundrelProcessor& processor)
{
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "3,2,1,0");
    EXPECT_EQ (processor.getStateProperty ("usr2_name").toString(), "Growl");
}

// The loader's size cap of 1 MiB: a file of exactly this many bytes loads, and one more byte is
// refused.
constexpr int maxPresetBytes = 1 << 20;

void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithText (text));
}

// A valid preset that ends after `bytes` bytes of text: white space fills the root.
juce::String paddedTo (int bytes, const juce::String& head)
{
    const juce::String tail ("</PARAMS>");
    // The padding sits inside the root element, so the document stays well formed; the ASCII
    // tail's character length equals its byte count. Example: for 100 bytes and a 56-byte head, 35
    // spaces go between the head and the 9-byte tail.
    return head + juce::String::repeatedString (" ", bytes - (int) head.getNumBytesAsUTF8() - tail.length()) + tail;
}
} // namespace

TEST (FactoryPresets, NamesAndCategoriesInMenuOrder)
{
    TundrelProcessor processor;
    // Menu order is table order, so the index constants above must follow this list.
    EXPECT_EQ (processor.getFactoryPresetNames(),
               juce::StringArray ({ "Init", "DI Forward", "Subby", "Clean Stack", "Full Rig", "Dirt", "Dirt Duck",
                                    "Hysterical", "Dist 2" }));
    EXPECT_EQ (processor.getFactoryPresetCategories(),
               juce::StringArray ({ "DI-forward", "DI-forward", "Stack", "Stack", "Stack", "Dirt", "Dirt", "Dirt", "Dirt" }));
}

TEST (FactoryPresets, InitResetsEveryParameterAndKeepsProperties)
{
    juce::Random random (11);
    TundrelProcessor processor;
    randomiseParameters (processor, random);
    setNamesAndOrder (processor);

    // Loaded over a randomised state, so every ranged parameter landing on its default shows Init
    // sets them all.
    processor.loadFactoryPreset (initPreset);

    for (auto* param : rangedParameters (processor))
        expectAtDefault (*param);
    expectNamesAndOrderKept (processor);
}

TEST (FactoryPresets, FullRigDucksTheMidsUnderHiSolidAndTheLowsUnderMid57)
{
    juce::Random random (12);
    TundrelProcessor processor;
    randomiseParameters (processor, random);
    // Loaded over a randomised state, so a listed value can only match if the preset itself set
    // it.
    processor.loadFactoryPreset (fullRigPreset);

    const std::pair<const char*, float> expected[] = {
        { "lofx57_sc_src", 6.0f },   { "lofx57_sc_band", 1.0f },    { "lofx57_sc_lo", 1000.0f },
        { "lofx57_sc_hi", 3000.0f }, { "lofx57_sc_depth", 5.0f },   { "lofxtwt_sc_src", 6.0f },
        { "lowcln1_sc_src", 3.0f },  { "lowcln1_sc_lo", 200.0f },   { "lowcln1_sc_hi", 800.0f },
        { "lowcln1_sc_depth", 4.0f }, { "lowcln2_sc_src", 3.0f },   { "hioct_pan", -0.6f },
        { "hih_pan", 0.85f },        { "lofx57_pan", -0.3f },       { "glue", 0.3f },
        { "lofx421_fuzz", 1.0f },    { "grp_hi_on", 1.0f },         { "grp_room_on", 1.0f },
        { "hih_gain", -2.0f },       { "roomnear_gain", -14.0f },   { "roomfar_gain", -16.0f },
        { "lofx57_voicing", 0.0f },  { "sub_sc_src", 0.0f },        { "usr1_active", 0.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (plain (processor, id), value, 1e-6f * std::max (1000.0f, std::abs (value))) << id; // skewed ranges round
}

TEST (FactoryPresets, DirtDepthsAreMidFourLowFive)
{
    TundrelProcessor processor;
    processor.loadFactoryPreset (dirtPreset);

    for (const auto* id : { "lofx57_sc_depth", "lofx421_sc_depth", "lofxtwt_sc_depth" })
        EXPECT_FLOAT_EQ (plain (processor, id), 4.0f) << id;
    for (const auto* id : { "lowcln1_sc_depth", "lowcln2_sc_depth" })
        EXPECT_FLOAT_EQ (plain (processor, id), 5.0f) << id;
    EXPECT_FLOAT_EQ (plain (processor, "in_gain"), 2.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lowcln2_gain"), -6.0f);
}

TEST (FactoryPresets, IndicesOutsideTheTableChangeNothing)
{
    juce::Random random (13);
    TundrelProcessor processor;
    randomiseParameters (processor, random);
    const auto before = saveState (processor);

    processor.loadFactoryPreset (-1);
    // Nine presets occupy indices 0 to 8, so -1 and 9 sit just past either end; the saved state
    // must then match byte for byte.
    processor.loadFactoryPreset (9);
    EXPECT_EQ (saveState (processor), before);
}

TEST (UserPresets, LiveInTheApplicationDataFolder)
{
    // Redirects the home folder for the test's lifetime, so preset folders are created under a
    // temporary directory.
    ScopedTemporaryHome home;
    TundrelProcessor processor;

    const auto dir = processor.getUserPresetDir();
    EXPECT_EQ (dir, home.getFile().getChildFile (".config/Quellcraft/Tundrel/Presets"));
    // Asking for the folder creates it on disk.
    EXPECT_TRUE (dir.isDirectory());
    EXPECT_EQ (sonderliftimport::presetFolder(), home.getFile().getChildFile (".config/Quellcraft/Sonderlift/Presets"));
    // These three properties form the workspace, which preset files leave out and loading ignores;
    // helpMode is not among them.
    EXPECT_EQ (userpresets::workspacePropertyNames(), juce::StringArray ({ "freqView", "expertMode", "benchUiDemo" }));
}

TEST (UserPresets, NamesNeverLeaveThePresetFolder)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;
    const auto dir = processor.getUserPresetDir();

    // Characters a file name cannot hold, including path separators, are dropped while spaces
    // stay. So "../../escape" becomes the plain name "....escape" inside the folder, not a path.
    const std::pair<const char*, const char*> cases[] = {
        { "Fat: \"Bass\" <1>?", "Fat Bass 1.xml" },
        { "../../escape", "....escape.xml" },
        { "/etc/passwd", "etcpasswd.xml" },
    };
    for (const auto& [name, fileName] : cases)
    {
        EXPECT_TRUE (processor.saveUserPreset (name)) << name;
        EXPECT_TRUE (dir.getChildFile (fileName).existsAsFile()) << name;
    }
    // Exactly three entries means no subfolder and no extra file was created by the odd names.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), (int) std::size (cases));
}

// Without this a blank or all-punctuation name wrote the hidden file ".xml".
TEST (UserPresets, NamesThatLeaveNoFileNameSaveNothing)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;
    const auto dir = processor.getUserPresetDir();

    for (const char* name : { "", "   ", "///", "<>?*", " : " })
    {
        // An empty File marks a name that leaves nothing once cleaned; surrounding blanks are
        // trimmed, as the "  Fat  " line shows.
        EXPECT_EQ (processor.userPresetFileFor (name), juce::File()) << '"' << name << '"';
        EXPECT_FALSE (processor.saveUserPreset (name)) << '"' << name << '"';
    }
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (processor.userPresetFileFor ("  Fat  "), dir.getChildFile ("Fat.xml"));
}

// A file name takes at most 255 bytes, and saving writes a temporary file named after the preset
// plus "_temp" and eight hex digits first: a preset's own name gets at most 238 of them.
TEST (UserPresets, LongNamesAreCutToWholeCharactersThatFitAFileName)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;
    const auto dir = processor.getUserPresetDir();

    const auto times = [] (const juce::String& text, int count) { return juce::String::repeatedString (text, count); };
    const auto e = juce::String::fromUTF8 ("\xc3\xa9"), low = juce::String::fromUTF8 ("\xe4\xbd\x8e"),
               clef = juce::String::fromUTF8 ("\xf0\x9d\x84\x9e"); // 2, 3 and 4 bytes

    struct Case { const char* label; juce::String name, kept; };
    // Each cut keeps the longest run of whole characters within 238 bytes and 128 characters. For
    // example, 200 two-byte characters stop at 119, which is 238 bytes, and three-byte ones stop
    // at 79, or 237 bytes, since 80 would be 240. "Bass " plus 60 three-byte characters is 185
    // bytes, which leaves room for 26 two-byte ones. When the cut lands after 118 two-byte
    // characters and a blank, the blank is trimmed as well.
    const Case cases[] = {
        { "ASCII, 128 characters", times ("a", 128), times ("a", 128) },
        { "ASCII, over 128 characters", times ("a", 200), times ("a", 128) },
        { "200 two-byte characters", times (e, 200), times (e, 119) },
        { "100 three-byte characters", times (low, 100), times (low, 79) },
        { "60 four-byte characters", times (clef, 60), times (clef, 59) },
        { "mixed", "Bass " + times (low, 60) + times (e, 40), "Bass " + times (low, 60) + times (e, 26) },
        { "two-byte, exactly 238 bytes", times (e, 119), times (e, 119) },
        { "three-byte, exactly 238 bytes", times (low, 79) + "a", times (low, 79) + "a" },
        { "one byte over", times (e, 119) + "a", times (e, 119) },
        { "the cut ends on a blank", times (e, 118) + " " + e, times (e, 118) },
    };

    for (const auto& c : cases)
    {
        const auto file = processor.userPresetFileFor (c.name);
        EXPECT_EQ (file, dir.getChildFile (c.kept + ".xml")) << c.label;

        // Glue is set before saving and changed after, so the reloaded 0.25 can only come from
        // this file.
        setPlain (processor, "glue", 0.25f);
        EXPECT_TRUE (processor.saveUserPreset (c.name)) << c.label;
        ASSERT_TRUE (file.existsAsFile()) << c.label;
        setPlain (processor, "glue", 0.75f);
        EXPECT_TRUE (processor.loadUserPresetFile (file)) << c.label;
        EXPECT_NEAR (plain (processor, "glue"), 0.25f, 1e-6f) << c.label;
        // Each case removes its file, so the folder holds at most one preset at a time.
        file.deleteFile();
    }
}

// Opening a pipe for reading waits for a writer: the message thread would hang.
TEST (UserPresets, APipeNamedLikeAPresetIsRefusedWithoutOpeningIt)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;
    const auto pipe = processor.getUserPresetDir().getChildFile ("Pipe.xml");
    // The test stops early if the named pipe cannot be created.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // The type check reports false for the pipe and the load refuses it, while a normally saved
    // preset still counts as a regular file.
    EXPECT_FALSE (statexml::isRegularFile (pipe));
    EXPECT_FALSE (processor.loadUserPresetFile (pipe));
    ASSERT_TRUE (processor.saveUserPreset ("Plain"));
    EXPECT_TRUE (statexml::isRegularFile (processor.userPresetFileFor ("Plain")));
}

TEST (UserPresets, SavingTwiceKeepsOneFileWithTheLaterState)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;

    setPlain (processor, "glue", 0.2f);
    ASSERT_TRUE (processor.saveUserPreset ("Fat"));
    setPlain (processor, "glue", 0.8f);
    ASSERT_TRUE (processor.saveUserPreset ("Fat"));

    const auto dir = processor.getUserPresetDir();
    // One file means the second save replaced the first, and the temporary file written during
    // saving is gone.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 1);
    const auto xml = juce::parseXML (dir.getChildFile ("Fat.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (*paramIn (*xml, "glue"), 0.8, 1e-6);
}

TEST (UserPresets, FileCarriesTheSoundButNotTheWorkspace)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;
    setNamesAndOrder (processor);
    processor.setStateProperty ("freqView", "post");
    processor.setStateProperty ("expertMode", true);
    processor.setStateProperty ("helpMode", true);
    processor.setStateProperty ("benchUiDemo", "presetmenu");
    ASSERT_TRUE (processor.saveUserPreset ("Mine"));

    const auto xml = juce::parseXML (processor.getUserPresetDir().getChildFile ("Mine.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("freqView"));
    EXPECT_FALSE (xml->hasAttribute ("expertMode"));
    EXPECT_FALSE (xml->hasAttribute ("benchUiDemo"));
    // Custom names and the user-strip order belong to the sound and are written.
    EXPECT_EQ (xml->getStringAttribute ("usrOrder"), "3,2,1,0");
    EXPECT_TRUE (xml->hasAttribute ("helpMode"));
    // The file carries the current state version, 10, and 430 child elements.
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 10);
    EXPECT_EQ (xml->getNumChildElements(), 430);
}

TEST (UserPresets, LoadRestoresSoundAndKeepsTheWorkspace)
{
    ScopedTemporaryHome home;
    TundrelProcessor source;
    juce::Random random (21);
    randomiseParameters (source, random);
    source.setStateProperty ("usrOrder", "1,0,3,2");
    ASSERT_TRUE (source.saveUserPreset ("Round"));

    TundrelProcessor processor;
    processor.setStateProperty ("freqView", "pre");
    const auto file = processor.getUserPresetDir().getChildFile ("Round.xml");

    // A hand-edited file may carry workspace properties; they are ignored.
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("freqView", "post");
    xml->setAttribute ("expertMode", "1");
    xml->setAttribute ("benchUiDemo", "typein");
    ASSERT_TRUE (xml->writeTo (file));

    // The file's three added workspace attributes must have no effect on the loading processor.
    ASSERT_TRUE (processor.loadUserPresetFile (file));
    expectEqualPlainValues (processor, source);

    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "1,0,3,2");
    // freqView keeps the loading processor's own "pre" though the file says "post". expertMode
    // stays off, and benchUiDemo is never added.
    EXPECT_EQ (processor.getStateProperty ("freqView").toString(), "pre");
    EXPECT_FALSE ((bool) processor.getStateProperty ("expertMode"));
    EXPECT_FALSE (processor.apvts.state.hasProperty ("benchUiDemo"));
    // The load leaves an update pending on the processor.
    EXPECT_TRUE (processor.isUpdatePending());
}

TEST (UserPresets, OldFileMigratesInMemoryAndStaysUnchangedOnDisk)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;
    const auto file = home.getFile().getChildFile ("old.xml");
    // Works on a copy so the loaded file's bytes can be compared afterwards.
    ASSERT_TRUE (fixture ("v3_preset.xml").copyFileTo (file));
    const auto bytesBefore = file.loadFileAsString();

    ASSERT_TRUE (processor.loadUserPresetFile (file));

    EXPECT_FLOAT_EQ (plain (processor, "lofx57_prm_amount"), 2.34375f); // step 3 reset the MID character
    EXPECT_FLOAT_EQ (plain (processor, "lofx57_voicing"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "sub_gain"), -4.0f);
    EXPECT_FLOAT_EQ (plain (processor, "grp_hi_on"), 1.0f);
    EXPECT_EQ (processor.getStateProperty ("usr2_name").toString(), "Growl");
    // Migration happens only in memory, and the text on disk is identical after loading.
    EXPECT_EQ (file.loadFileAsString(), bytesBefore);
}

TEST (UserPresets, RefusedFilesReturnFalseAndChangeNothing)
{
    ScopedTemporaryHome home;
    juce::Random random (22);
    TundrelProcessor processor;
    randomiseParameters (processor, random);
    setNamesAndOrder (processor);
    // The reference state is taken before any refused load, and every case compares against it.
    const auto before = saveState (processor);

    const auto dir = home.getFile();
    const auto secret = dir.getChildFile ("secret.txt");
    writeText (secret, "42");

    // Each case must be refused: a PRESET root instead of PARAMS, plain text, an empty file, a
    // DOCTYPE declaring an external entity that names a file in the home folder, and one byte over
    // the cap.
    const std::pair<const char*, juce::String> cases[] = {
        { "preset.xml", R"(<PRESET stateVersion="10"><PARAM id="glue" value="0.5"/></PRESET>)" },
        { "text.xml", "just some words" },
        { "empty.xml", "" },
        { "external.xml", "<!DOCTYPE PARAMS [<!ENTITY x SYSTEM \"" + secret.getFullPathName()
                              + "\">]><PARAMS><PARAM id=\"glue\" value=\"&x;\"/></PARAMS>" },
        { "huge.xml", paddedTo (maxPresetBytes + 1, R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.5"/>)") },
    };

    for (const auto& [fileName, text] : cases)
    {
        const auto file = dir.getChildFile (fileName);
        writeText (file, text);
        EXPECT_FALSE (processor.loadUserPresetFile (file)) << fileName;
        EXPECT_EQ (saveState (processor), before) << fileName;
    }

    // A missing file and a directory are refused too, still without changing state.
    EXPECT_FALSE (processor.loadUserPresetFile (dir.getChildFile ("missing.xml")));
    EXPECT_FALSE (processor.loadUserPresetFile (dir));
    EXPECT_EQ (saveState (processor), before);
}

TEST (UserPresets, HandWrittenFilesUpToTheSizeCapLoad)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;
    const auto file = home.getFile().getChildFile ("hand.xml");

    // Accepts an XML declaration, comments between elements, and a value padded with blanks, which
    // the number reader trims.
    writeText (file, "<?xml version=\"1.0\"?>\n<!-- my sound -->\n<PARAMS stateVersion=\"10\">\n"
                     "  <!-- levels -->\n  <PARAM id=\"glue\" value=\"0.5\"/>\n  <!-- tone -->\n"
                     "  <PARAM id=\"sub_gain\" value=\" -6 \"/>\n</PARAMS>\n");
    ASSERT_TRUE (processor.loadUserPresetFile (file));
    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.5f);
    EXPECT_FLOAT_EQ (plain (processor, "sub_gain"), -6.0f);

    writeText (file, paddedTo (maxPresetBytes, R"(<PARAMS stateVersion="10"><PARAM id="glue" value="0.25"/>)"));
    // The size check confirms the write added no extra bytes, so the load really tests the exact
    // cap.
    ASSERT_EQ (file.getSize(), maxPresetBytes);
    ASSERT_TRUE (processor.loadUserPresetFile (file));
    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.25f);
}
