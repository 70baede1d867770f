// The header's preset box: factory presets, user preset files, saving through the in-window
// prompt and importing a Sonderlift preset through the framework's asynchronous chooser.
#include "plugin/PluginEditor.h"

using MainView = TundrelEditor::Content;
namespace presetmenu = tdx::presetmenu;

namespace
{
juce::String upperName (const juce::File& file)
{
    // The file's name without extension, in upper case, goes into the import notice's title.
    return file.getFileNameWithoutExtension().toUpperCase();
}
} // namespace

void MainView::buildPresetBox()
{
    // The menu is filled here once. saveUserPreset fills it again after each successful save.
    rebuildPresetMenu();
    presetBox.onChange = [this] { presetChosen(); };
}

void MainView::buildSavePrompt()
{
    // The prompt gets the file a given name would be saved to from the processor.
    savePrompt.fileForName = [this] (const juce::String& name) { return processor.userPresetFileFor (name); };
    savePrompt.onSave = [this] (const juce::String& name) { saveUserPreset (name); };
    // Dismissing hides the scrim. The scrim exists only after openSavePrompt first ran, hence the
    // null check.
    savePrompt.onDismiss = [this]
    {
        if (saveScrim != nullptr)
            saveScrim->setVisible (false);
    };
    addChildComponent (savePrompt);
}

// factoryCount and userPresetFiles must match the menu's current contents, because presetChosen
// decodes the selected ID against them.
void MainView::rebuildPresetMenu()
{
    const auto names = processor.getFactoryPresetNames();
    factoryCount = names.size();
    userPresetFiles = presetmenu::userPresetFiles (processor.getUserPresetDir());
    presetmenu::fill (presetBox, presetmenu::entries (names, processor.getFactoryPresetCategories(), userPresetFiles));
}

void MainView::presetChosen()
{
    using Kind = presetmenu::Choice::Kind;
    // The selected ID is turned into a kind and an index by way of the factory and user counts.
    const auto choice = presetmenu::choiceFor (presetBox.getSelectedId(), factoryCount, userPresetFiles.size());

    switch (choice.kind)
    {
        case Kind::factory:
            processor.loadFactoryPreset (choice.index);
            break;

        case Kind::user:
        {
            const auto file = userPresetFiles[choice.index];
            if (! processor.loadUserPresetFile (file))
            {
                // The selection is cleared without notification, so the box shows no preset that
                // failed to load and presetChosen is not entered again.
                presetBox.setSelectedId (0, juce::dontSendNotification);
                showNotice ("PRESET", "Could not load \"" + file.getFileName()
                                          + "\": the file is gone, unreadable or not a Tundrel preset. Nothing was changed.");
            }
            break;
        }

        case Kind::save:
            // Save and import are actions rather than presets, so the selection goes back to none
            // without notification.
            presetBox.setSelectedId (0, juce::dontSendNotification);
            openSavePrompt();
            break;

        case Kind::import:
        {
            presetBox.setSelectedId (0, juce::dontSendNotification);
            const auto sonderlift = processor.sonderliftPresetDir();
            // The chooser starts in the other plug-in's preset folder when it exists, otherwise in
            // the home directory.
            const auto start = sonderlift.isDirectory() ? sonderlift
                                                        : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            // The chooser is held as a member because launchAsync returns at once. The SafePointer
            // drops the result if the view was deleted meanwhile, and a cancelled dialog yields an
            // empty File, which is ignored.
            importChooser = std::make_unique<juce::FileChooser> ("Import Sonderlift preset", start, "*.xml", true);
            importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        [view = juce::Component::SafePointer<MainView> (this)] (const juce::FileChooser& chooser)
                                        {
                                            if (view != nullptr && chooser.getResult() != juce::File())
                                                view->importSonderliftPreset (chooser.getResult());
                                        });
            break;
        }

        case Kind::none:
            break;
    }
}

void MainView::openSavePrompt()
{
    // Clicking outside the prompt cancels it.
    showScrim (saveScrim, [this] { savePrompt.cancel(); });
    savePrompt.open ("My Preset");
}

void MainView::saveUserPreset (const juce::String& name)
{
    // After a successful save the menu is rebuilt, so the new file appears in the User list.
    if (processor.saveUserPreset (name))
    {
        rebuildPresetMenu();
        return;
    }

    // The folder is blamed only when it is what refuses the file.
    const auto folder = processor.getUserPresetDir();
    // For example, a missing or read-only folder adds the hint to check its permissions. Otherwise
    // the message just ends with a full stop.
    const bool folderWritable = folder.isDirectory() && folder.hasWriteAccess();
    showNotice ("SAVE PRESET", "Could not save \"" + name + "\" in " + folder.getFullPathName() + ". Nothing was written"
                                   + (folderWritable ? "." : "; check that the folder is writable."));
}

void MainView::importSonderliftPreset (const juce::File& file)
{
    juce::String note;
    // The note the processor fills in is shown only when the import succeeds.
    if (processor.importSonderliftPreset (file, note))
        showNotice ("IMPORT // SONDERLIFT: " + upperName (file), note);
    else
        showNotice ("IMPORT // SONDERLIFT", "Could not import \"" + file.getFileName()
                                                + "\": not a Sonderlift user preset (Tundrel presets load from the User list instead).");
}

void MainView::showNotice (const juce::String& title, const juce::String& body)
{
    // A single notice panel is reused, so a new notice replaces the previous text.
    noticePanel.title = title;
    noticePanel.body = body;
    noticePanel.setVisible (true);
    noticePanel.toFront (false);
    noticePanel.repaint();
}
