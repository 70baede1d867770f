// The main view with its panels and overlays open, as the user opens them.
#include "Gallery.h"
#include "plugin/PluginEditor.h"

namespace
{
using Content = TundrelEditor::Content;
// Every shot in this file is the editor's full design size.
constexpr int width = TundrelEditor::designWidth, height = TundrelEditor::designHeight;

// The timer is stopped so nothing changes the view between building and drawing; open runs last,
// so whatever it opens sits over a view already brought up to date.
std::unique_ptr<juce::Component> openView (gallery::Context& c, std::function<void (Content&)> open)
{
    auto view = std::make_unique<Content> (c.processor);
    view->stopTimer();
    view->setBounds (0, 0, width, height);
    view->timerCallback(); // names and keys as the window shows them once it runs
    open (*view);
    return view;
}

void userStrip (gallery::Context& c, int slot, float profile, float drive, const juce::String& name)
{
    // The slot is zero-based and the ids are one-based, so slot 0 sets usr1_active, usr1_cab,
    // usr1_drive and the usr1_name state property.
    const auto prefix = "usr" + juce::String (slot + 1);
    c.setParameter (prefix + "_active", 1.0f);
    c.setParameter (prefix + "_cab", profile);
    c.setParameter (prefix + "_drive", drive);
    // The name is a state property rather than a parameter, so it is set through setStateProperty.
    c.processor.setStateProperty (juce::Identifier (prefix + "_name"), name);
}

// The main view with the preset box's menu open over it. The menu lives until the shot is gone;
// a user's own preset files stand in for whatever this machine has saved.
class PresetMenuShot : public juce::Component
{
public:
    // Here the view is a child owned by this component, so the destructor body can dismiss the
    // popup while the view still exists.
    explicit PresetMenuShot (gallery::Context& c) : view (std::make_unique<Content> (c.processor))
    {
        setSize (width, height);
        view->stopTimer();
        view->setBounds (getLocalBounds());
        addAndMakeVisible (*view);

        // The list is replaced with three files under /presets before the menu is filled from the
        // factory names, the factory categories and these files.
        view->userPresetFiles.clear();
        for (const auto* name : { "Fat Bass", "Growl Live", "Studio DI Clean" })
            view->userPresetFiles.add (juce::File ("/presets").getChildFile (juce::String (name) + ".xml"));
        tdx::presetmenu::fill (view->presetBox, tdx::presetmenu::entries (c.processor.getFactoryPresetNames(),
                                                                        c.processor.getFactoryPresetCategories(),
                                                                        view->userPresetFiles));
        // showPopup needs a display, which main checks for before any shot is built.
        view->presetBox.showPopup();
    }

    ~PresetMenuShot() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Messages are dispatched for 20 ms so the dismissed menu window is removed before the
        // view it came from is destroyed.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the menu goes once dismissed
    }

private:
    std::unique_ptr<Content> view;
};

const gallery::Registration panelShots {
    { "mainview-preset-menu", width, height, [] (gallery::Context& c) { return std::make_unique<PresetMenuShot> (c); } },
    { "mainview-sys-statistics", width, height, [] (gallery::Context& c)
      {
          return openView (c, [] (Content& view)
          {
              // The toggle is set without sending a notification, and sysClicked is then called
              // directly to open the panel.
              view.sysButton->setToggleState (true, juce::dontSendNotification);
              view.sysClicked();
          });
      } },
    { "mainview-sys-statistics-over-map", width, height, [] (gallery::Context& c)
      {
          return openView (c, [] (Content& view)
          {
              view.sysButton->setToggleState (true, juce::dontSendNotification);
              view.sysClicked();
              // setGraphView runs after sysClicked, so the statistics panel is already open when
              // the view switches.
              view.setGraphView (true, 3);
          });
      } },
    { "mainview-tweak-expert", width, height, [] (gallery::Context& c)
      {
          // expertMode is a state property and is set before the view is built.
          c.processor.setStateProperty ("expertMode", true);
          return openView (c, [] (Content& view) { view.toggleDialIn (1); });
      } },
    { "mainview-tweak-user-strip", width, height, [] (gallery::Context& c)
      {
          userStrip (c, 0, 6.0f, 2.0f, "Growl");
          return openView (c, [] (Content& view)
          {
              // The drive keys are refreshed on the view before slot 0's panel is opened.
              view.refreshUserDriveKeys();
              view.toggleUserDialIn (0);
          });
      } },
    { "mainview-sc-panel", width, height, [] (gallery::Context& c)
      {
          return openView (c, [] (Content& view) { view.toggleScPanel (view.channelToPos[0]); });
      } },
    { "mainview-designer-flipped-left", width, height, [] (gallery::Context& c)
      {
          c.setParameter ("grp_hi_on", 1.0f);
          c.setParameter ("grp_room_on", 1.0f);
          userStrip (c, 0, 2.0f, 1.0f, "Fat Bass");
          // The second user strip is given an empty name.
          userStrip (c, 1, 8.0f, 0.0f, "");
          return openView (c, [] (Content& view) { view.openDesigner (1); });
      } },
    { "mainview-confirm-remove", width, height, [] (gallery::Context& c)
      {
          userStrip (c, 0, 2.0f, 1.0f, "Fat Bass");
          return openView (c, [] (Content& view)
          {
              view.openDesigner (0);
              // The designer for slot 0 is opened first, then the removal confirmation for that
              // same slot.
              view.confirmRemoveUser (0);
          });
      } },
    { "mainview-save-prompt-replace", width, height, [] (gallery::Context& c)
      {
          return openView (c, [] (Content& view)
          {
              // fileForName is replaced so that every name maps to the temporary directory, which
              // already exists, before the name is submitted.
              view.savePrompt.fileForName = [] (const juce::String&) { return juce::File::getSpecialLocation (juce::File::tempDirectory); };
              view.openSavePrompt();
              view.savePrompt.nameEditor.setText ("Fat Bass", false);
              view.savePrompt.submit();
          });
      } },
    { "mainview-save-prompt-refused", width, height, [] (gallery::Context& c)
      {
          return openView (c, [] (Content& view)
          {
              view.openSavePrompt();
              // A name made only of slashes is submitted with the view's own fileForName left in
              // place.
              view.savePrompt.nameEditor.setText ("///", false);
              view.savePrompt.submit();
          });
      } },
    { "mainview-load-failed-notice", width, height, [] (gallery::Context& c)
      {
          return openView (c, [] (Content& view)
          {
              // The notice is shown directly with a fixed title and message, and no file is
              // loaded.
              view.showNotice ("PRESET", "Could not load \"Broken.xml\": the file is gone, unreadable or not a Tundrel "
                                         "preset. Nothing was changed.");
          });
      } },
};
} // namespace
