/*
 * Gives one user strip a designer card with a name field, profile and drive boxes, a remove key
 * and a title. The boxes are bound to the strip's parameters by attachments. The name goes the
 * other way: typed text is compared with `loadedName` and handed to `onRename`, while `refresh`,
 * called from outside, pulls changes made elsewhere back into the field. `cabValue` and
 * `activeValue` are raw parameter readings that pick the placeholder and block commits once the
 * strip is off.
 */
#include "editor/UserDesignPanel.h"
#include "editor/PanelKit.h"
#include "editor/RawValues.h"

namespace tdx
{
UserDesignPanel::UserDesignPanel (EditorSurface& surface, int slotToDesign, ComboLnf& comboLnf)
    : processor (surface),
      slot (juce::jlimit (0, strips::numUserStrips - 1, slotToDesign))
{
    buildNameEditor();

    addChoiceBox (profileBox, strips::ids::cab, comboLnf,
                  qcw::utf8 ("Profile: an existing channel's voice \xe2\x80\x94 its capture and staging (the HI profiles "
                             "bring the octave feed with them)"));
    addChoiceBox (driveBox, strips::ids::drive, comboLnf,
                  qcw::utf8 ("Drive: FUZZ / DIST 1 (JB-2) / DIST 2 (JB-2 into the Dual Terror blend) \xe2\x80\x94 "
                             "available on every profile"));
    // Read with `indexFromRaw` in `refresh`, so the placeholder follows the profile box without a
    // listener.
    cabValue = processor.parameterTree().getRawParameterValue (prefix() + strips::ids::cab);
    activeValue = processor.parameterTree().getRawParameterValue (prefix() + strips::ids::active);

    removeButton = makePushKey ("X", qcw::oxbloodHi, qcw::bone,
                               "Remove this strip: frees the slot and resets it to defaults (asks first; removal is one "
                               "Cmd+Z undo)");
    removeButton->onClick = [this]
    {
        // After the click: a removal closes, and so deletes, this designer.
        deferWhileAlive (*this, [this]
        {
            // Copied first, so the call does not run through the member while this object may be
            // going away.
            if (auto remove = onRemove)
                remove();
        });
    };
    addAndMakeVisible (*removeButton);

    refresh();
}

UserDesignPanel::~UserDesignPanel()
{
    // The focus loss that the field's deletion causes must not call back into a half-destroyed
    // designer; a typed name is handed over here instead, as Return would, unless the strip has gone.
    nameEditor.onEscapeKey = nullptr;
    nameEditor.onFocusLost = nullptr;
    nameEditor.onReturnKey = nullptr;
    // Runs after the callbacks are cleared and before any member is destroyed, so `onRename` still
    // sees a complete designer.
    commitName();

    // The boxes must let go of the shared `ComboLnf` before they are destroyed.
    driveBox.setLookAndFeel (nullptr);
    profileBox.setLookAndFeel (nullptr);
}

juce::String UserDesignPanel::prefix() const
{
    return strips::usrId (slot);
}

juce::String UserDesignPanel::storedName() const
{
    return processor.getStateProperty (prefix() + strips::ids::name).toString();
}

void UserDesignPanel::buildNameEditor()
{
    dressTextField (nameEditor);
    nameEditor.setInputRestrictions (maxNameLength);
    reloadName();

    nameEditor.onReturnKey = [this] { commitName(); };
    nameEditor.onFocusLost = [this] { commitName(); };
    nameEditor.onEscapeKey = [this] { reloadName(); };
    addAndMakeVisible (nameEditor);
}

void UserDesignPanel::addChoiceBox (juce::ComboBox& box, const juce::String& suffix, ComboLnf& comboLnf,
                                    const juce::String& tooltip)
{
    auto& tree = processor.parameterTree();
    auto* parameter = tree.getParameter (prefix() + suffix);
    setUpChoiceBox (box, comboLnf, parameter, tooltip);
    addAndMakeVisible (box);

    // A slot whose parameter is missing still gets a box, but an unbound one, so it never writes
    // anything.
    if (parameter != nullptr)
        attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, prefix() + suffix, box));
}

void UserDesignPanel::reloadName()
{
    // Filled in before the callbacks are attached, so loading the first name cannot trigger a
    // commit.
    loadedName = shownName (storedName());
    nameEditor.setText (loadedName, false);
}

bool UserDesignPanel::hasPendingEdit() const
{
    return nameEditor.getText() != loadedName;
}

bool UserDesignPanel::stripActive() const
{
    return rawSwitchOn (activeValue);
}

void UserDesignPanel::commitName()
{
    // A name written into a strip that is gone would land as a new undo step after the change
    // that took it away.
    if (! hasPendingEdit() || ! stripActive())
        return;

    // Holds the field's text as typed, so `hasPendingEdit` turns false for exactly what is shown.
    loadedName = nameEditor.getText();

    if (auto rename = onRename)
        rename (shownName (loadedName));
}

void UserDesignPanel::refresh()
{
    // Updated only when it changes: this runs on every tick, and setting it again would repaint
    // the field each time.
    const juce::String placeholder = strips::userCabs[(size_t) indexFromRaw (cabValue, strips::numProfiles)].label;
    if (nameEditor.getTextToShowWhenEmpty() != placeholder)
        nameEditor.setTextToShowWhenEmpty (placeholder, qcw::mute);

    const auto shownTitle = shownName (processor.userStripName (slot)) + " // DESIGN";
    if (shownTitle != title)
    {
        title = shownTitle;
        repaint();
    }

    // Skipped while anything is typed, so an undo never overwrites text the user is still editing.
    if (! hasPendingEdit() && shownName (storedName()) != loadedName)
        reloadName();
}

void UserDesignPanel::resized()
{
    // Title 18 high, then three rows 24 high with 5 between them, so the rows start 32, 61 and 90
    // px from the top edge. The remove row of 22 follows 2 px further down, at 121.
    auto inner = getLocalBounds().reduced (12, 8);
    titleArea = inner.removeFromTop (18);
    inner.removeFromTop (6);

    // Its order must match `labelAreas` and the labels in `paint`: NAME, PROFILE, DRIVE.
    juce::Component* const controls[] { &nameEditor, &profileBox, &driveBox };
    for (size_t i = 0; i < labelAreas.size(); ++i)
    {
        auto row = inner.removeFromTop (24);
        labelAreas[i] = row.removeFromLeft (58);
        controls[i]->setBounds (row);
        inner.removeFromTop (5);
    }

    inner.removeFromTop (2);
    auto bottom = inner.removeFromTop (22);
    // The remove key takes 30 px on the right; the hint text fills the rest of that row.
    removeButton->setBounds (bottom.removeFromRight (30));
    hintArea = bottom;
}

void UserDesignPanel::paint (juce::Graphics& g)
{
    paintPanelFrame (g, getLocalBounds(), true);

    g.setColour (qcw::bone);
    g.setFont (qcw::mono (11.0f, true));
    g.drawFittedText (title, titleArea, juce::Justification::centredLeft, 1);

    g.setColour (qcw::mute2);
    g.setFont (qcw::mono (10.0f, false));
    const char* const labels[] { "NAME", "PROFILE", "DRIVE" };
    for (size_t i = 0; i < labelAreas.size(); ++i)
        g.drawText (labels[i], labelAreas[i], juce::Justification::centredLeft, false);

    g.setColour (qcw::mute.withAlpha (0.8f));
    g.setFont (qcw::mono (9.0f, false));
    g.drawText ("drag the card to reorder", hintArea, juce::Justification::centredLeft, false);
}
} // namespace tdx
