// The main view's side panels and the life of the user strips: TWEAK below the cards, the SC panel
// and the designer beside a card over a click-catching scrim, adding, removing (after asking),
// renaming, and the user strips' DRIVE key with the drive it remembers.
#include "plugin/PluginEditor.h"

#include "editor/PanelKit.h"
#include "editor/PanelPlacement.h"

using MainView = TundrelEditor::Content;

namespace
{
// Keeps the user strips' TWEAK indices clear of the drive slots, which stay below
// strips::numDriveSlots. toggleUserDialIn, removeUser and refreshUserDriveKeys all compare
// dialInIndex against this base plus the slot.
constexpr int userDialInBase = 100; // dialInIndex of user slot j is 100 + j
// indexFromRaw maps a raw drive value onto these choices. Index 0 (OFF) counts as "no drive"
// everywhere in this file.
constexpr int numDriveChoices = 4;  // OFF, FUZZ, DIST 1, DIST 2
// These are the width and height handed to besideCard for the SC panel and the designer.
constexpr juce::Point<int> scPanelSize { 236, 196 }, designerSize { 250, 162 };

// Every user-strip parameter or property ID in this file is this prefix followed by a suffix from
// strips::ids.
juce::String userPrefix (int slot)
{
    return strips::usrId (slot);
}
} // namespace

//==============================================================================
juce::String MainView::stripName (int channel) const
{
    // Channels below numFixedStrips use their fixed label. Higher channels are user strips and
    // read the processor's current name. For example, channel numFixedStrips + 1 is user slot 1,
    // so a rename shows the next time a panel opens.
    if (channel < strips::numFixedStrips)
        return strips::channels[(size_t) channel].label;
    return processor.userStripName (channel - strips::numFixedStrips);
}

// The scrim is created hidden once, then reused. Each call replaces its click handler rather than
// adding one, stretches it over the whole view and raises it. A panel has to be added and raised
// after this call to sit above the scrim; clicks anywhere else then land on the scrim.
void MainView::showScrim (std::unique_ptr<tdx::Scrim>& scrim, std::function<void()> onClick)
{
    if (scrim == nullptr)
    {
        scrim = std::make_unique<tdx::Scrim>();
        addChildComponent (*scrim);
    }

    scrim->onClick = std::move (onClick);
    scrim->setBounds (getLocalBounds());
    scrim->setVisible (true);
    scrim->toFront (false);
}

// Placement is worked out from the card's bounds, the view width, the group band and the strip
// area. The row must index an existing card, because nothing here checks it.
juce::Rectangle<int> MainView::besideCard (int row, juce::Point<int> size) const
{
    return tdx::placement::besideCard (stripCards[row]->getBounds(), size, getWidth(), groupBand, stripArea);
}

// This is the live raw value of the slot's drive parameter, read fresh on every call.
std::atomic<float>* MainView::userDriveRaw (int slot) const
{
    return processor.parameterTree().getRawParameterValue (userPrefix (slot) + strips::ids::drive);
}

//==============================================================================
void MainView::toggleDialIn (int driveSlot)
{
    // Out-of-range slots are ignored. A second click on the key of the slot that is already open
    // closes its panel.
    if (! juce::isPositiveAndBelow (driveSlot, strips::numDriveSlots))
        return;
    if (dialInPanel != nullptr && dialInIndex == driveSlot)
        return closeDialIn();

    // The drive slot is mapped to its fixed channel through driveSlotStrip. The snapshot lambda
    // asks the processor each time it is called, so it captures no value.
    const auto& channel = strips::channels[(size_t) strips::driveSlotStrip[(size_t) driveSlot]];
    openDialIn (driveSlot, channel.id, channel.label, [this, driveSlot] { return processor.effectiveCharacter (driveSlot); });
}

void MainView::toggleUserDialIn (int slot)
{
    if (! juce::isPositiveAndBelow (slot, strips::numUserStrips))
        return;
    // The same toggle as toggleDialIn, keyed by base plus slot. For example, a second click on
    // user slot 2 finds 102 and closes the panel.
    if (dialInPanel != nullptr && dialInIndex == userDialInBase + slot)
        return closeDialIn();

    // With its drive OFF a user strip has no character to tweak.
    if (tdx::indexFromRaw (userDriveRaw (slot), numDriveChoices) == 0)
        return closeDialIn();

    openDialIn (userDialInBase + slot, userPrefix (slot), processor.userStripName (slot),
                [this, slot] { return processor.effectiveUserCharacter (slot); });
}

// Any open TWEAK panel is closed first, so at most one exists. The new panel starts on the page
// that expertMode in the state asks for; showPage runs only when that differs from the panel's
// default.
void MainView::openDialIn (int index, const juce::String& prefix, const juce::String& name,
                           tdx::DialInPanel::Snapshot snapshot)
{
    closeDialIn();

    dialInPanel = std::make_unique<tdx::DialInPanel> (processor, prefix, name, panLnf, std::move (snapshot));
    const bool expert = (bool) processor.getStateProperty ("expertMode");
    if (dialInPanel->expertPage != expert)
    {
        dialInPanel->expertPage = expert;
        dialInPanel->showPage();
    }
    dialInPanel->helpHover = helpMode();
    dialInPanel->onClose = [this] { closeDialIn(); };
    addAndMakeVisible (*dialInPanel);
    // dialInIndex is set before showBelowPanels and refreshTweakKeys, so both see the panel that
    // just opened.
    dialInIndex = index;

    showBelowPanels();
    dialInPanel->setBounds (dialInBounds());
    dialInPanel->toFront (false);
    refreshTweakKeys();
}

//==============================================================================
void MainView::toggleScPanel (int row)
{
    // Clicking the same row's SC key closes the panel. Any other row closes the open panel first,
    // so at most one SC panel exists.
    if (scPanel != nullptr && scRow == row)
        return closeScPanel();

    closeScPanel();
    // Row 0 is RAW and has no SC panel. Rows past the card count, hidden cards and railed cards
    // get nothing, and whatever panel was open is already closed.
    if (row <= 0 || row >= stripCards.size())
        return;

    auto& card = *stripCards[row];
    if (! card.isVisible() || card.railed)
        return;

    const int channel = posToChannel[(size_t) row];
    // The scrim goes up before the panel is added and raised, so the panel lies above it.
    showScrim (scScrim, [this] { closeScPanel(); });

    scPanel = std::make_unique<tdx::ScPanel> (processor, rowPrefix (row), stripName (channel), knobLnf, comboLnf);
    const bool help = helpMode();
    // The four dials plus the lo and hi dials start in the current help mode. Afterwards,
    // applyHelpMode keeps them in step on every tick.
    for (auto* dial : { scPanel->dials[0].get(), scPanel->dials[1].get(), scPanel->dials[2].get(), scPanel->dials[3].get(),
                        scPanel->loDial.get(), scPanel->hiDial.get() })
        if (dial != nullptr)
            dial->showValueOnHover = help;
    addAndMakeVisible (*scPanel);
    scPanel->setBounds (besideCard (row, scPanelSize));
    scPanel->toFront (false);

    scRow = row;
    // The card's SC key shows the open state, and it is refreshed only when that flag actually
    // changes.
    if (! card.scPanelOpen)
    {
        card.scPanelOpen = true;
        card.refreshScButton();
    }
}

//==============================================================================
void MainView::toggleDesigner (int slot)
{
    if (designerPanel != nullptr && designerSlot == slot)
        closeDesigner();
    else
        openDesigner (slot);
}

void MainView::openDesigner (int slot)
{
    // The designer and any SC panel are closed even when the slot is invalid or the card can't
    // take a panel. A call therefore never leaves an older side panel behind. The map view gets no
    // designer.
    closeDesigner();
    closeScPanel();
    if (! juce::isPositiveAndBelow (slot, strips::numUserStrips))
        return;

    auto& card = userCard (slot);
    if (! card.isVisible() || card.railed || graphView)
        return;

    showScrim (designerScrim, [this] { closeDesigner(); });

    designerPanel = std::make_unique<tdx::UserDesignPanel> (processor, slot, comboLnf);
    // Both callbacks capture the slot. A rename goes through the undo engine, and a removal asks
    // for confirmation first.
    designerPanel->onRename = [this, slot] (const juce::String& name) { renameUser (slot, name); };
    designerPanel->onRemove = [this, slot] { confirmRemoveUser (slot); };
    addAndMakeVisible (*designerPanel);
    // User slot j's card is row firstUserRow + j. For example, slot 1 is row 12.
    designerPanel->setBounds (besideCard (firstUserRow + slot, designerSize));
    designerPanel->toFront (false);
    designerSlot = slot;
}

//==============================================================================
void MainView::addUserStrip()
{
    // The first inactive slot is reused. For example, with slots 0 and 1 active, the new strip
    // takes slot 2; with all four active, nothing happens.
    int slot = 0;
    while (slot < strips::numUserStrips && isUserActive (slot))
        ++slot;
    if (slot == strips::numUserStrips)
        return;

    const auto prefix = userPrefix (slot);
    // Clearing the remembered drive means the strip's first DRIVE click picks jmax (1, 0) = 1, the
    // lowest drive above OFF.
    lastDrive[(size_t) slot] = 0;
    {
        // Activation, unmute, the empty name and, when needed, the custom group's power all form
        // one undo step. Undo therefore removes the strip and switches the group off again
        // together.
        const tdx::UndoEngine::ScopedBatch batch (&undoEngine, tdx::UndoEngine::ScopedBatch::Mode::openStep);
        setParamGesture (prefix + strips::ids::active, 1.0f);
        setParamGesture (prefix + strips::ids::mute, 0.0f);
        undoEngine.performProp (juce::Identifier (prefix + strips::ids::name), juce::String());
        if (! isGroupPowered (strips::customGroup))
            setParamGesture (juce::String (strips::groupPowerId (strips::customGroup)), 1.0f);
    }

    // The view is updated without animation before openDesigner, which refuses a card that is not
    // visible.
    applyPowerView (false);
    openDesigner (slot);
}

void MainView::confirmRemoveUser (int slot)
{
    if (! juce::isPositiveAndBelow (slot, strips::numUserStrips))
        return;

    // Clicking outside the dialog clears onConfirm before hiding it, so a later confirm can't
    // remove the strip. onDismiss runs last, and only when it is set.
    showScrim (confirmScrim, [this]
    {
        confirmPanel.onConfirm = nullptr;
        confirmPanel.setVisible (false);
        if (confirmPanel.onDismiss != nullptr)
            confirmPanel.onDismiss();
    });

    const auto name = processor.userStripName (slot);
    confirmPanel.title = "REMOVE " + name + "?";
    confirmPanel.body = "Remove " + name + "? Its designer choices and strip settings are lost.\n"
                        "You can undo this (Cmd+Z / Ctrl+Z).";
    confirmPanel.onConfirm = [this, slot] { removeUser (slot); };
    confirmPanel.setVisible (true);
    confirmPanel.toFront (false);
    // Keyboard focus is taken only when the panel is on screen.
    if (confirmPanel.isShowing())
        confirmPanel.grabKeyboardFocus();
    confirmPanel.repaint();
}

void MainView::removeUser (int slot)
{
    if (! juce::isPositiveAndBelow (slot, strips::numUserStrips))
        return;

    // The designer and this slot's TWEAK panel close before the reset, so neither shows a strip
    // that is being cleared.
    closeDesigner();
    if (dialInIndex == userDialInBase + slot)
        closeDialIn();

    const auto prefix = userPrefix (slot);
    lastDrive[(size_t) slot] = 0;
    {
        // Deactivation, the cleared name and the reset of every setting form one undo step. A
        // single undo brings the strip back with all its settings.
        const tdx::UndoEngine::ScopedBatch batch (&undoEngine, tdx::UndoEngine::ScopedBatch::Mode::openStep);
        setParamGesture (prefix + strips::ids::active, 0.0f);
        undoEngine.performProp (juce::Identifier (prefix + strips::ids::name), juce::String());
        resetUserStrip (prefix);
    }

    // Unlike addUserStrip, the removal animates the cards into their new places.
    applyPowerView (true);
}

void MainView::resetUserStrip (const juce::String& prefix)
{
    // What a removed user strip goes back to: every setting it has but its power, in this order.
    juce::StringArray ids;
    for (const auto* suffix : strips::ids::common)
        ids.add (prefix + suffix);
    for (const auto* suffix : { strips::ids::src, strips::ids::drive, strips::ids::cab, strips::ids::width, strips::ids::custom })
        ids.add (prefix + suffix);
    for (const auto& macro : character::MACROS)
        ids.add (strips::macroId (prefix.toStdString(), macro.label));
    for (const auto& spec : character::PARAM_SPECS)
        ids.add (strips::characterParamId (prefix.toStdString(), spec.id));

    // IDs missing from the tree are skipped. Each default is written as a gesture, so the host and
    // the undo batch both record it.
    for (const auto& id : ids)
        if (auto* parameter = processor.parameterTree().getParameter (id))
            tdx::writeAsGesture (*parameter, parameter->getDefaultValue());
}

void MainView::renameUser (int slot, const juce::String& name)
{
    // The name is written only when it differs, so confirming an unchanged name adds no empty undo
    // step.
    const juce::Identifier id (userPrefix (slot) + strips::ids::name);
    if (processor.getStateProperty (id).toString() != name)
        undoEngine.performProp (id, name);
}

//==============================================================================
void MainView::userDriveClicked (int slot)
{
    // The key toggles. An OFF strip returns to its last drive above OFF, or to 1 if it has none. A
    // driving strip remembers its drive and goes OFF. For example, DIST 1 (2) goes to OFF and the
    // next click restores 2.
    const int drive = tdx::indexFromRaw (userDriveRaw (slot), numDriveChoices);
    const auto id = userPrefix (slot) + strips::ids::drive;

    if (drive <= 0)
    {
        setParamGesture (id, (float) juce::jmax (1, lastDrive[(size_t) slot]));
    }
    else
    {
        lastDrive[(size_t) slot] = drive;
        setParamGesture (id, 0.0f);
    }

    refreshUserDriveKeys();
}

void MainView::refreshUserDriveKeys()
{
    // This runs on every tick as well. A drive above OFF that arrives by automation, undo or a
    // preset is remembered, and a strip whose drive went OFF loses its open TWEAK panel.
    for (int slot = 0; slot < strips::numUserStrips; ++slot)
    {
        auto& card = userCard (slot);
        const int drive = tdx::indexFromRaw (userDriveRaw (slot), numDriveChoices);
        if (drive > 0)
            lastDrive[(size_t) slot] = drive;
        else if (dialInIndex == userDialInBase + slot)
            closeDialIn();

        // Once a drive has been chosen, the keys stay shown after the drive goes OFF; only the
        // engaged look drops. applyView runs only when either flag changes.
        const bool keysShown = drive > 0 || lastDrive[(size_t) slot] > 0;
        if (card.driveKey != nullptr && card.driveKey->getToggleState() != (drive > 0))
            card.driveKey->setToggleState (drive > 0, juce::dontSendNotification);

        if (card.userDriveOn != keysShown || card.userDriveEngaged != (drive > 0))
        {
            card.userDriveOn = keysShown;
            card.userDriveEngaged = drive > 0;
            card.applyView();
        }
    }
}
