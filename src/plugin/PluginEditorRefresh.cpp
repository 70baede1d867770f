// The main view's 30 Hz refresh: meters, names, panels, keys and the header modes follow the
// engine and the state tree on every tick, so undo, presets and host restores show at once. Also
// the header keys FREQ, EXPERT, ?, SYS, the statistics overlay and the demonstration hook.
#include "plugin/PluginEditor.h"

#include "editor/DemoHooks.h"
#include "editor/EngineStats.h"
#include "editor/PanelPlacement.h"

using MainView = TundrelEditor::Content;

namespace
{
// This is the hover delay for the tooltip window that exists only in help mode.
constexpr int tooltipDelayMs = 700;

void moveMeter (tdx::Strip& card, float& smoothed, float level)
{
    // Smoothing advances on every tick, even for a hidden meter. Only the meter area is repainted,
    // and only when the value moves by more than meterRepaintStep.
    smoothed = tdx::stats::meterBallistics (tdx::stats::meterPosition (level), smoothed);

    // A railed card, the map's narrow columns and the EQ view draw no meter; the position is
    // kept all the same, so the meter is current when it shows again.
    if (card.railed || card.graphMode || card.eqView)
        return;

    if (std::abs (smoothed - card.meterLevel) > tdx::stats::meterRepaintStep)
    {
        card.meterLevel = smoothed;
        card.repaint (card.meterArea);
    }
}

template <typename Dial>
void setHoverFlags (Dial* dial, bool showOnHover, bool alwaysShow)
{
    // A null dial is skipped, so cards or panels without that dial need no check.
    if (dial == nullptr)
        return;
    dial->showValueOnHover = showOnHover;
    dial->alwaysShowValue = alwaysShow;
}
} // namespace

// Layout-affecting steps run before the panels refresh. refreshUserDriveKeys may close a TWEAK
// panel before applyPowerView runs. The user order is compared last, so a reorder that came from
// undo or a preset lays the strips out once.
void MainView::timerCallback()
{
    refreshMeters();
    refreshUserNames();
    if (designerPanel != nullptr)
        designerPanel->refresh();
    // Spectrum analysis runs only while the analyser shows or the map view is open.
    if (analyzerView->isVisible() || graphView)
        analyzerView->analyse();

    for (auto* header : groupHeaders)
        header->refreshVoicing();
    layoutGroups();
    refreshPanels();
    if (graphView)
        eqGraph->refresh();
    refreshCardKeys();

    refreshFreqButton();
    refreshExpertButton();
    // The help key follows the state, so undo and host restores update it too.
    if (helpButton->getToggleState() != helpMode())
        helpButton->setToggleState (helpMode(), juce::dontSendNotification);
    applyHelpMode();
    refreshUserDriveKeys();
    applyPowerView (false);
    runDemoHook();

    // The order is compared as text, and the strips are laid out again only when it changed.
    const auto order = usrOrderText();
    if (order != lastUsrOrder)
    {
        lastUsrOrder = order;
        layoutStrips (false);
    }

    // Statistics are gathered only while the SYS overlay is shown.
    if (infoPanel->isVisible())
        refreshStatistics();
}

void MainView::refreshMeters()
{
    // Row 0 is RAW. Each strip's meter reaches its card through channelToPos, so reordered cards
    // keep their own levels.
    moveMeter (*stripCards[0], rawMeter, processor.rawLevel());
    for (int strip = 0; strip < strips::numStrips; ++strip)
        moveMeter (*stripCards[channelToPos[(size_t) strip]], channelMeter[(size_t) strip], processor.stripLevel (strip));
}

void MainView::refreshUserNames()
{
    for (int slot = 0; slot < strips::numUserStrips; ++slot)
    {
        // Inactive slots are skipped. Both the card name and the map band's label follow the
        // processor's name, and each repaints only on a change.
        if (! isUserActive (slot))
            continue;

        auto& card = userCard (slot);
        const auto name = processor.userStripName (slot);
        if (card.displayName != name)
        {
            card.displayName = name;
            card.repaint();
        }

        // A user slot's band comes after the fixed strips. For example, slot 0 is band
        // numFixedStrips.
        auto& band = eqGraph->bands[(size_t) (strips::numFixedStrips + slot)];
        if (band.label != name)
        {
            band.label = name;
            eqGraph->repaint();
        }
    }
}

// The panels are looked up afresh at each use: any step before may have closed them.
void MainView::refreshPanels()
{
    if (dialInPanel != nullptr)
        dialInPanel->refresh();
    if (scPanel != nullptr)
        scPanel->refresh();
}

// Keys that show whether an EQ shapes or a duck source is chosen follow every change, including
// values that reach the window only after it opened.
void MainView::refreshCardKeys()
{
    // Every card is refreshed on every tick. Values that arrive after the window opened therefore
    // still update the labels and the EQ and SC keys.
    for (auto* card : stripCards)
    {
        for (auto& dial : card->eqDials)
            if (dial != nullptr)
                dial->refreshLabel();
        if (card->threshDial != nullptr)
            card->threshDial->refreshLabel();
        card->refreshEqButton();
        card->refreshScButton();
    }
}

//==============================================================================
void MainView::syncExpertPage (bool expert)
{
    // When the page changes, the bounds are set again, because dialInBounds is taller on the
    // expert page.
    if (dialInPanel != nullptr && dialInPanel->expertPage != expert)
    {
        dialInPanel->expertPage = expert;
        dialInPanel->showPage();
        dialInPanel->setBounds (dialInBounds());
        dialInPanel->toFront (false);
    }

    for (auto* card : stripCards)
    {
        // A card runs applyView only when its expert flag differs.
        if (card->expert == expert)
            continue;
        card->expert = expert;
        card->applyView();
    }
}

void MainView::applyHelpMode()
{
    // The tooltip window exists only in help mode and is destroyed when help is off.
    const bool help = helpMode();
    if (! help)
        tooltipWindow.reset();
    else if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);

    // When the demo state asks for "hover", values are always shown; otherwise, value on hover
    // follows help mode.
    const bool hoverDemo = tdx::demo::valueFor (processor.getStateProperty ("benchUiDemo")) == "hover";
    for (auto* card : stripCards)
    {
        for (auto& dial : card->eqDials)
            setHoverFlags (dial.get(), help, hoverDemo);
        setHoverFlags (card->threshDial.get(), help, hoverDemo);
    }

    if (scPanel != nullptr)
    {
        for (auto& dial : scPanel->dials)
            if (dial != nullptr)
                dial->showValueOnHover = help;
        for (auto* dial : { scPanel->loDial.get(), scPanel->hiDial.get() })
            if (dial != nullptr)
                dial->showValueOnHover = help;
    }

    // The map's dials are updated only when the graph's help flag changes.
    if (eqGraph != nullptr && eqGraph->helpHover != help)
    {
        eqGraph->helpHover = help;
        for (auto& dial : eqGraph->dials)
            if (dial != nullptr)
                dial->showValueOnHover = help;
    }

    if (dialInPanel != nullptr)
        dialInPanel->helpHover = help;
}

//==============================================================================
void MainView::freqClicked()
{
    // OFF, ALL, PRE, POST, OFF. A view that is none of them (a state written by hand) ends the
    // cycle as POST does, with the spectrum off.
    const auto stored = processor.getStateProperty ("freqView");
    // A missing property counts as "all".
    const auto view = stored.isVoid() ? juce::String ("all") : stored.toString();

    // For example, with the analyser on and the view set to "pre", a click sets "post". The next
    // click turns the analyser off and keeps "post". The click after that turns it on and resets
    // the view to "all".
    if (! analyzerOn())
    {
        setParamGesture ("analyzer", 1.0f);
        processor.setStateProperty ("freqView", "all");
    }
    else if (view == "all")
        processor.setStateProperty ("freqView", "pre");
    else if (view == "pre")
        processor.setStateProperty ("freqView", "post");
    else
        setParamGesture ("analyzer", 0.0f); // the view stays as it is

    refreshFreqButton();
}

void MainView::expertClicked()
{
    // The button has already flipped its toggle state. The new mode is stored and applied at once
    // rather than on the next tick.
    const bool expert = expertButton->getToggleState();
    processor.setStateProperty ("expertMode", expert);
    syncExpertPage (expert);
}

void MainView::helpClicked()
{
    processor.setStateProperty ("helpMode", helpButton->getToggleState());
    applyHelpMode();
}

void MainView::sysClicked()
{
    const bool show = sysButton->getToggleState();
    // The figures are filled in before the overlay shows, so it never opens blank.
    if (show)
        refreshStatistics();
    infoPanel->setVisible (show);
    infoPanel->toFront (false);
}

void MainView::refreshStatistics()
{
    const auto figures = processor.engineStatistics();
    // cpuLoad carries the smoothing from one call to the next. The host and OS texts are read once
    // and shared by every instance.
    cpuLoad = tdx::stats::smoothedLoad (figures.load, cpuLoad);

    static const auto host = juce::PluginHostType().getHostDescription();
    static const auto os = juce::SystemStats::getOperatingSystemName();
    const auto lines = tdx::stats::lines (figures, host, os, cpuLoad);
    // The panel repaints only when the text lines changed.
    if (lines != infoPanel->lines)
    {
        infoPanel->lines = lines;
        infoPanel->repaint();
    }
}

//==============================================================================
void MainView::runDemoHook()
{
    // Actions fire once each time the value changes, with lastDemo holding the previous value.
    // Going to another value and back fires the action again.
    const auto demo = tdx::demo::valueFor (processor.getStateProperty ("benchUiDemo"));

    if (demo != lastDemo)
    {
        lastDemo = demo;
        const std::pair<const char*, std::function<void()>> actions[] = {
            { "typein", [this] { stripCards[1]->openGainEntry(); } },
            { "presetmenu", [this] { presetBox.showPopup(); } },
            { "importnote", [this] { showImportNoteDemo(); } },
        };
        for (const auto& [name, action] : actions)
            if (demo == name)
                action();
    }

    // The macro highlight follows the demo value on every tick.
    if (dialInPanel != nullptr)
        dialInPanel->macroHighlight = demo == "tweakhover" ? 0 : -1;
}

void MainView::showImportNoteDemo()
{
    // A small preset with four parameters is built in memory and the processor is asked to
    // describe it. Its note then shows as an import would, without reading any file.
    juce::XmlElement preset ("PARAMS");
    preset.setAttribute ("stateVersion", 2);
    for (const auto& [id, value] : { std::pair<const char*, double> { "sub_gain", 3.0 }, { "glue", 0.4 }, { "lofx57_fuzz", 1.0 },
                                     { "lowcln1_duck", 1.0 } })
    {
        auto* param = preset.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    juce::String note;
    if (processor.describeSonderliftPreset (preset, note))
        showNotice ("IMPORT // SONDERLIFT: MY PRESET", note);
}
