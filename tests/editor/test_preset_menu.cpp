/*
 * Checks the preset menu, first through its pure helpers and then through the main view's preset
 * box. The first tests call tdx::presetmenu directly: entries builds the menu from factory names,
 * categories and user files; choiceFor maps a selected id back to a choice; fill puts the entries
 * into a ComboBox; and userPresetFiles picks which files in a folder get listed. PresetBoxTest
 * then drives the real view through choose and the save prompt. It reads the results back from
 * parameters, from files in a temporary home's preset folder and from the notice panel.
 */
#include "main_view_fixture.h"
#include "test_state_helpers.h"

#include "editor/PresetMenu.h"
#include "editor/SavePrompt.h"

#include <sys/stat.h>

namespace
{
namespace presetmenu = tdx::presetmenu;
using Kind = presetmenu::Entry::Kind;

// Built from UTF-8 bytes so the two command labels below match the menu's text exactly; it is
// appended to both command names.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// The entries as text: "# heading", "--", or "name=id".
juce::StringArray describe (const std::vector<presetmenu::Entry>& entries)
{
    juce::StringArray text;
    for (const auto& e : entries)
        text.add (e.kind == Kind::heading ? "# " + e.text : e.kind == Kind::separator ? juce::String ("--")
                                                                                     : e.text + "=" + juce::String (e.id));
    return text;
}

//==============================================================================
TEST (PresetMenu, FactoryPresetsUnderTheirHeadingsThenUserFilesThenCommands)
{
    // A real processor supplies the factory names and categories, so the expectation follows its
    // factory presets, numbered 1 to 9 in menu order.
    TundrelProcessor processor;
    const auto names = processor.getFactoryPresetNames(), categories = processor.getFactoryPresetCategories();
    // In both menus the commands come last, after a separator, with negative ids that lie outside
    // every preset range.
    const juce::StringArray commands { "--", "Save current" + ellipsis + "=-1", "Import Sonderlift preset" + ellipsis + "=-2" };

    // Each category opens with a heading and is parted from the next by a separator; factory ids
    // count on across categories rather than restarting.
    juce::StringArray expected { "# DI-forward", "Init=1", "DI Forward=2", "--", "# Stack", "Subby=3", "Clean Stack=4",
                                 "Full Rig=5", "--", "# Dirt", "Dirt=6", "Dirt Duck=7", "Hysterical=8", "Dist 2=9" };
    // With no user files there is no User heading and no extra separator, so the commands follow
    // the last factory entry directly.
    auto withoutUser = expected;
    withoutUser.addArray (commands);
    EXPECT_EQ (describe (presetmenu::entries (names, categories, {})), withoutUser);

    // The files need not exist. The menu shows each name without its extension, with ids from 100
    // up in the given order.
    const juce::Array<juce::File> files { juce::File ("/p/Bright Amp.xml"), juce::File ("/p/Fat.xml") };
    expected.addArray ({ "--", "# User", "Bright Amp=100", "Fat=101" });
    expected.addArray (commands);
    EXPECT_EQ (describe (presetmenu::entries (names, categories, files)), expected);
}

TEST (PresetMenu, CommandsNeverShareAnIdWithAFile)
{
    using Choice = presetmenu::Choice::Kind;
    // id is what the box reports; kind and index are the choice expected back, and index is the
    // position in the factory or user list.
    struct Case { int id; Choice kind; int index; };
    const Case cases[] = {
        { 0, Choice::none, 0 },       { 1, Choice::factory, 0 },   { 9, Choice::factory, 8 },
        { 10, Choice::none, 0 },      { 100, Choice::user, 0 },    { 1000, Choice::user, 900 },
        { 1001, Choice::user, 901 },  { 1100, Choice::none, 0 },   { presetmenu::saveCommandId, Choice::save, 0 },
        { presetmenu::importCommandId, Choice::import, 0 },        { -3, Choice::none, 0 },
    };
    for (const auto& c : cases)
    {
        // With 9 factory presets and 1000 user files, factory ids run from 1 to 9 and user ids
        // from 100 to 1099. For example, 1001 is user index 1001 - 100 = 901. Ids 10 and 1100 fall
        // just past each range and give none, as do 0 and -3.
        const auto choice = presetmenu::choiceFor (c.id, 9, 1000);
        EXPECT_EQ (choice.kind, c.kind) << c.id;
        EXPECT_EQ (choice.index, c.index) << c.id;
    }

    // a full box keeps every id once
    juce::Array<juce::File> files;
    // 1000 files reach id 1099, the top of the user range, which the commands must not collide
    // with.
    for (int i = 0; i < 1000; ++i)
        files.add (juce::File ("/p/" + juce::String (i) + ".xml"));
    juce::ComboBox box;
    presetmenu::fill (box, presetmenu::entries ({ "Init" }, { "A" }, files));
    // Headings and separators are not counted by getNumItems, so the items are the one factory
    // preset, the 1000 files and the two commands. Save sits at index 1001, right after the last
    // file.
    EXPECT_EQ (box.getNumItems(), 1 + 1000 + 2);
    EXPECT_EQ (box.indexOfItemId (presetmenu::saveCommandId), 1001);
}

TEST (PresetMenu, ListsRegularXmlFilesDirectlyInTheFolder)
{
    statetest::ScopedTemporaryHome home;
    const auto folder = home.getFile().getChildFile ("Presets");
    folder.createDirectory();
    // Only .xml names that are regular files, or links to one, directly in the folder are
    // expected. The .txt file, the directory named Sub.xml, the file inside it and the FIFO
    // Pipe.xml are all left out, while a leading dot hides nothing.
    for (const char* name : { "Bright Amp.xml", ".hidden.xml", "notes.txt" })
        folder.getChildFile (name).replaceWithText ("<PARAMS/>");
    folder.getChildFile ("Sub.xml").createDirectory();
    folder.getChildFile ("Sub.xml").getChildFile ("Inner.xml").replaceWithText ("<PARAMS/>");
    // mkfifo is POSIX; it makes a named pipe that carries the .xml name but is not a regular file.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.xml").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("Bright Amp.xml").createSymbolicLink (folder.getChildFile ("Link.xml"), true));

    juce::StringArray names;
    for (const auto& file : presetmenu::userPresetFiles (folder))
        names.add (file.getFileName());
    // A case-sensitive sort makes the result independent of the order the folder is read in; '.'
    // sorts before upper-case letters.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".hidden.xml", "Bright Amp.xml", "Link.xml" }));
}

//==============================================================================
struct PresetBoxTest : uitest::MainViewTest
{
    statetest::ScopedTemporaryHome home; // before the view: the preset folder is read at opening

    // The processor's user preset folder; the tests write files there and rebuild the menu to list
    // them.
    juce::File presets() { return processor.getUserPresetDir(); }

    // sendNotificationSync runs the box's change handling before setSelectedId returns, so each
    // check after choose sees the load or command already done.
    void choose (int id) { view->presetBox.setSelectedId (id, juce::sendNotificationSync); }
};

TEST_F (PresetBoxTest, ChoicesLoadFactoryAndUserPresets)
{
    // Id 5 is Full Rig in the factory list checked above, and loading it switches grp_room_on on.
    choose (5); // Full Rig
    EXPECT_EQ (view->presetBox.getText(), "Full Rig");
    EXPECT_EQ (plain ("grp_room_on"), 1.0f);

    setPlain ("glue", 0.9f);
    // Saves at 0.9, then moves the parameter away, so that the later load shows itself by bringing
    // 0.9 back.
    ASSERT_TRUE (processor.saveUserPreset ("Gluey"));
    setPlain ("glue", 0.1f);
    // The menu is rebuilt so that it lists the new file; as the only file it takes firstUserId.
    view->rebuildPresetMenu();
    choose (presetmenu::firstUserId);
    EXPECT_NEAR (plain ("glue"), 0.9f, 1e-6f);
    EXPECT_EQ (view->presetBox.getText(), "Gluey");
}

TEST_F (PresetBoxTest, AFailedLoadSaysSoAndShowsPresetAgain)
{
    // A file with the .xml name but unparsable content is still listed, so choosing it runs the
    // load, which fails.
    presets().getChildFile ("Broken.xml").replaceWithText ("not xml");
    view->rebuildPresetMenu();
    setPlain ("glue", 0.3f);

    choose (presetmenu::firstUserId);
    // After the failure the box returns to no selection and empty text, the notice names the file
    // in quotes, and the parameter keeps the value set before.
    EXPECT_EQ (view->presetBox.getSelectedId(), 0);
    EXPECT_EQ (view->presetBox.getText(), "");
    EXPECT_TRUE (view->noticePanel.isVisible());
    EXPECT_TRUE (view->noticePanel.body.contains ("\"Broken.xml\""));
    EXPECT_NEAR (plain ("glue"), 0.3f, 1e-6f);
}

TEST_F (PresetBoxTest, SaveOpensThePromptInsideTheWindow)
{
    choose (presetmenu::saveCommandId);
    EXPECT_EQ (view->presetBox.getSelectedId(), 0) << "the box shows PRESET, so Save can be chosen again";
    EXPECT_TRUE (view->savePrompt.isVisible());
    EXPECT_EQ (view->savePrompt.getParentComponent(), view.get());
    EXPECT_EQ (view->savePrompt.nameEditor.getText(), "My Preset");
    ASSERT_NE (view->saveScrim, nullptr);
    EXPECT_TRUE (view->saveScrim->isVisible());

    // Return submits the prompt. The spaces around the name are trimmed, so the file is Fat.xml,
    // and the new file is listed at once under firstUserId.
    view->savePrompt.nameEditor.setText ("  Fat  ");
    view->savePrompt.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (view->savePrompt.isVisible());
    EXPECT_FALSE (view->saveScrim->isVisible());
    EXPECT_TRUE (presets().getChildFile ("Fat.xml").existsAsFile());
    EXPECT_EQ (view->userPresetFiles.size(), 1) << "listed after the save";
    EXPECT_EQ (view->presetBox.getItemText (view->presetBox.indexOfItemId (presetmenu::firstUserId)), "Fat");
}

TEST_F (PresetBoxTest, SavingAnExistingNameAsksBeforeReplacing)
{
    setPlain ("glue", 0.2f);
    // The processor writes Fat.xml directly with glue at 0.2; its contents are kept to prove that
    // the first submit writes nothing.
    ASSERT_TRUE (processor.saveUserPreset ("Fat"));
    const auto before = presets().getChildFile ("Fat.xml").loadFileAsString();
    setPlain ("glue", 0.7f);

    view->openSavePrompt();
    auto& prompt = view->savePrompt;
    prompt.nameEditor.setText ("Fat");
    // A first submit with a taken name only asks: the prompt stays open, the button reads REPLACE
    // and the file is unchanged.
    prompt.submit();
    EXPECT_TRUE (prompt.isVisible()) << "asked first";
    EXPECT_EQ (prompt.saveButton->getButtonText(), "REPLACE");
    EXPECT_TRUE (prompt.message.contains ("exists"));
    EXPECT_EQ (presets().getChildFile ("Fat.xml").loadFileAsString(), before);

    // Passing true sends the change notification, and pumping messages lets the prompt react and
    // drop back to SAVE. "Fat " trims to the same taken name, so the next submit asks again and
    // only the second one replaces the file.
    prompt.nameEditor.setText ("Fat ", true); // an edit asks again
    uitest::pumpMessages (20);
    EXPECT_EQ (prompt.saveButton->getButtonText(), "SAVE");
    prompt.submit();
    EXPECT_TRUE (prompt.isVisible());
    prompt.submit();
    EXPECT_FALSE (prompt.isVisible());
    EXPECT_NE (presets().getChildFile ("Fat.xml").loadFileAsString(), before);
    // There is still one file, so the trailing space named the same file rather than a new one.
    EXPECT_EQ (presets().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PresetBoxTest, NamesWithoutAFileNameAreRefusedAndEscapeCancels)
{
    view->openSavePrompt();
    auto& prompt = view->savePrompt;

    // Empty, blank, slash-only and special-character names all leave no usable file name, and each
    // submit keeps the prompt open with a message.
    for (const char* name : { "", "   ", "///", "<>?" })
    {
        prompt.nameEditor.setText (name);
        prompt.submit();
        EXPECT_TRUE (prompt.isVisible()) << '"' << name << '"';
        EXPECT_TRUE (prompt.message.isNotEmpty()) << '"' << name << '"';
    }
    // Counting both files and directories shows that nothing at all was created for any refused
    // name.
    EXPECT_EQ (presets().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // Escape closes both the prompt and the scrim without saving.
    prompt.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (prompt.isVisible());
    EXPECT_FALSE (view->saveScrim->isVisible());
}

TEST_F (PresetBoxTest, ALongNameSavesUnderTheNameTheMenuThenShows)
{
    // The file name for 200 two-byte characters is shortened, but only between characters, so the
    // menu text is a non-empty prefix of the typed name.
    const auto name = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200); // 400 bytes
    setPlain ("glue", 0.25f);
    view->openSavePrompt();
    view->savePrompt.nameEditor.setText (name);
    view->savePrompt.submit();

    EXPECT_FALSE (view->noticePanel.isVisible()) << view->noticePanel.body;
    ASSERT_EQ (view->userPresetFiles.size(), 1);
    const auto shown = view->presetBox.getItemText (view->presetBox.indexOfItemId (presetmenu::firstUserId));
    EXPECT_TRUE (name.startsWith (shown) && shown.isNotEmpty()) << "cut at a whole character";

    setPlain ("glue", 0.9f);
    // Choosing the saved entry loads 0.25 back, and the box shows the shortened name rather than
    // the typed one.
    choose (presetmenu::firstUserId);
    EXPECT_EQ (view->presetBox.getText(), shown);
    EXPECT_NEAR (plain ("glue"), 0.25f, 1e-6f) << "loaded back";
}

// A save that fails says so; it asks to check the folder only when the folder is what refuses it.
TEST_F (PresetBoxTest, AFailedSaveIsNoticed)
{
    // block breaks the preset folder in one way before the save; blamesFolder says whether the
    // notice should contain "writable".
    struct Case { const char* label; void (*block) (const juce::File& folder); bool blamesFolder; };
    // The first case replaces the folder itself with a file. The second leaves the folder usable
    // but puts a directory where Nowhere.xml would go; create makes Nowhere.xml/kept along with
    // its parent.
    const Case cases[] = {
        { "a file where the folder should be", [] (const juce::File& folder)
          {
              folder.deleteRecursively();
              folder.replaceWithText ("not a folder");
          }, true },
        { "a folder of files where the preset should be", [] (const juce::File& folder)
          { ASSERT_TRUE (folder.getChildFile ("Nowhere.xml/kept").create()); }, false },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a deleted folder, so the first case's file does not carry over
        // into the second.
        presets().deleteRecursively();
        c.block (presets());
        // In the second case a directory named Nowhere.xml is not listed either, so the user list
        // stays empty in both cases.
        view->rebuildPresetMenu();
        view->saveUserPreset ("Nowhere");

        EXPECT_TRUE (view->noticePanel.isVisible()) << c.label;
        EXPECT_EQ (view->noticePanel.title, "SAVE PRESET");
        EXPECT_TRUE (view->noticePanel.body.contains ("\"Nowhere\"")) << c.label;
        EXPECT_EQ (view->noticePanel.body.contains ("writable"), c.blamesFolder) << c.label;
        EXPECT_TRUE (view->userPresetFiles.isEmpty()) << c.label;
        // Hiding the notice lets the next case show that its own save raised it again.
        view->noticePanel.setVisible (false);
    }
}

TEST_F (PresetBoxTest, ImportNoticesNameTheFile)
{
    const auto folder = home.getFile().getChildFile ("imports");
    folder.createDirectory();

    // A minimal preset in Sonderlift form: a PARAMS root with a stateVersion attribute and one
    // PARAM child holding an id and a value.
    juce::XmlElement sonderlift ("PARAMS");
    sonderlift.setAttribute ("stateVersion", 2);
    auto* param = sonderlift.createNewChildElement ("PARAM");
    param->setAttribute ("id", "sub_gain");
    param->setAttribute ("value", 3);
    const auto good = folder.getChildFile ("my preset.xml");
    ASSERT_TRUE (sonderlift.writeTo (good));

    view->importSonderliftPreset (good);
    EXPECT_TRUE (view->noticePanel.isVisible());
    // The title adds the file's name in upper case, without its extension.
    EXPECT_EQ (view->noticePanel.title, "IMPORT // SONDERLIFT: MY PRESET");
    EXPECT_TRUE (view->noticePanel.body.isNotEmpty());

    ASSERT_TRUE (processor.saveUserPreset ("Ours"));
    // A Tundrel user preset is refused. The title drops the name, the body names the file with its
    // extension, and the box keeps no selection.
    view->importSonderliftPreset (processor.userPresetFileFor ("Ours"));
    EXPECT_EQ (view->noticePanel.title, "IMPORT // SONDERLIFT");
    EXPECT_EQ (view->noticePanel.body, "Could not import \"Ours.xml\": not a Sonderlift user preset (Tundrel presets load "
                                       "from the User list instead).");
    EXPECT_EQ (view->presetBox.getSelectedId(), 0);
}
} // namespace
