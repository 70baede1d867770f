/*
 * Builds the editor: an outer window that scales one fixed-size design surface (Content) by a
 * transform that keeps its aspect ratio, and the surface itself, which creates header keys, strip
 * cards, group headers, spectrum, EQ map, overlays and master knobs and lays them out in
 * horizontal bands. Card state follows parameters read through raw atomic values. applyPowerView
 * syncs user-card visibility and rails from them and relays out only when something changed.
 * posToChannel and channelToPos convert between card rows and channels both ways. Each side panel
 * lives in one unique_ptr and is closed by moving it out before deleting it.
 */
#include "plugin/PluginEditor.h"

#include "editor/PanelPlacement.h"

#include <algorithm>
#include <cmath>
#include <tuple>

using MainView = TundrelEditor::Content;

namespace
{
namespace arrangement = tdx::arrangement;

constexpr float titleTurn = -0.0523599f; // -3 degrees
constexpr int animationMs = 150;
constexpr int dialInExpertRise = 56;

// A switch as the engine reads it: on only when finite and above 0.5; a missing one is off.
bool isRawOn (const std::atomic<float>* raw)
{
    if (raw == nullptr)
        return false;
    const float value = raw->load (std::memory_order_relaxed);
    // NaN fails the comparison anyway; the finiteness test keeps an infinite value from counting
    // as on.
    return std::isfinite (value) && value > 0.5f;
}

juce::String groupPowerId (int group)
{
    return juce::String (strips::groupPowerId (group));
}

// Railed cards and cards in graph mode act on a click; user cards in the strip view can be dragged
// to reorder; other cards keep the normal arrow.
juce::MouseCursor restingCursor (const tdx::Strip& card)
{
    if (card.railed || card.graphMode)
        return juce::MouseCursor::PointingHandCursor;
    return card.isUser ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor;
}

// Relayout and repaint a card whose view flags changed.
void refreshCardView (tdx::Strip& card)
{
    card.applyView();
    card.setMouseCursor (restingCursor (card));
    card.resized();
    card.repaint();
}

void placeCard (juce::Component& card, juce::Rectangle<int> target, bool animate)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();

    // Cancelling first keeps an animation still in flight from later moving the card away from the
    // bounds set here.
    if (! animate || target == card.getBounds())
    {
        animator.cancelAnimation (&card, false);
        card.setBounds (target);
        return;
    }

    // Moves the card to its target at full opacity over animationMs, without a proxy component;
    // the last two arguments are the animator's start and end speeds.
    animator.animateComponent (&card, target, 1.0f, animationMs, false, 1.4, 0.6);
}

// Area 1000 x 800 (centre 500, 400) with 430 x 262 gives a rectangle at x 285, y 269.
juce::Rectangle<int> centredIn (juce::Rectangle<int> area, int width, int height)
{
    return juce::Rectangle<int> (width, height).withCentre (area.getCentre());
}
} // namespace

//==============================================================================
TundrelEditor::TundrelEditor (EditorSurface& surface)
    : juce::AudioProcessorEditor (surface.parameterTree().processor), editorSurface (surface)
{
    setOpaque (true);
    // The look-and-feel is owned here and detached again in the destructor before it is released.
    editorLnf = std::make_unique<tdx::EditorLnf>();
    setLookAndFeel (editorLnf.get());
    setWantsKeyboardFocus (true);

    content = std::make_unique<Content> (surface);
    addAndMakeVisible (*content);

    // The window keeps the design's aspect ratio within its limits; setSize comes after the
    // content exists, so the resize it triggers already has something to place.
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (openWidth, openHeight);
}

TundrelEditor::~TundrelEditor()
{
    // Detaching before reset leaves no component pointing at a destroyed look-and-feel; the
    // content is released after it.
    setLookAndFeel (nullptr);
    editorLnf.reset();
    content.reset();
}

void TundrelEditor::paint (juce::Graphics& g)
{
    // The content paints every pixel of its area (its background is an opaque image), so only
    // the margins the window's shape leaves around it need this colour. The framework leaves out
    // what opaque children cover by itself, but not a child drawn through a transform.
    if (content != nullptr)
    {
        // The content's bounds mapped through its transform; ceil on the left and top and floor on
        // the right and bottom shrink them to the whole pixels it fully covers, so partly covered
        // edge pixels still get this colour.
        const auto covered = getLocalArea (content.get(), content->getLocalBounds().toFloat());
        g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (covered.getX()), (int) std::ceil (covered.getY()),
                                                                       (int) std::floor (covered.getRight()),
                                                                       (int) std::floor (covered.getBottom())));
    }

    g.fillAll (qcw::ink);
}

juce::AffineTransform TundrelEditor::designTransform (int width, int height)
{
    // A uniform scale that fits the design in the window, with the leftover space split evenly: a
    // window twice the design's width at the design's height gives scale 1 and an x offset of half
    // the design width.
    const float scale = juce::jmin ((float) width / (float) designWidth, (float) height / (float) designHeight);
    return juce::AffineTransform::scale (scale)
        .translated (((float) width - (float) designWidth * scale) * 0.5f,
                     ((float) height - (float) designHeight * scale) * 0.5f);
}

void TundrelEditor::resized()
{
    if (content == nullptr)
        return;

    // The content always keeps its design size; only the transform adapts it to the window.
    content->setBounds (0, 0, designWidth, designHeight);

    // A window with no area would give a transform without an inverse: keep the last one.
    if (getWidth() > 0 && getHeight() > 0)
        content->setTransform (designTransform (getWidth(), getHeight()));
}

bool TundrelEditor::keyPressed (const juce::KeyPress& key)
{
    // Only Ctrl shortcuts without Alt are handled; anything else returns false and goes on to the
    // framework.
    const auto modifiers = key.getModifiers();
    if (content == nullptr || ! modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    auto& undo = content->undoEngine;
    // Upper-cased so that a lowercase key code matches the letters below too.
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, and whatever the undo engine returns is
    // reported as whether the key was used.
    if (code == 'Z')
        return modifiers.isShiftDown() ? undo.redo() : undo.undo();
    if (code == 'Y')
        return undo.redo();
    return false;
}

//==============================================================================
MainView::Content (EditorSurface& surface) : processor (surface), undoEngine (surface)
{
    // The raw parameter pointers are looked up once. Any may be null: isRawOn then reads off, and
    // isGroupPowered reads powered.
    auto& tree = processor.parameterTree();
    for (int slot = 0; slot < strips::numUserStrips; ++slot)
        userActiveRaw[(size_t) slot] = tree.getRawParameterValue (juce::String (strips::usrId (slot)) + strips::ids::active);
    for (int group = 0; group < strips::numGroups; ++group)
        groupPowerRaw[(size_t) group] = tree.getRawParameterValue (groupPowerId (group));
    analyzerRaw = tree.getRawParameterValue ("analyzer");

    // buildStripCards must precede wirePowerLinks, which fills rowMute, and both must precede
    // applyPowerView, which reads it. stripArea is still empty here, so the layout that
    // applyPowerView may start returns early; the cards are first placed by resized.
    buildHeader();
    buildStripCards();
    wirePowerLinks();
    applyPowerView (false);
    buildGroupHeaders();

    // The raw card at row 0 carries the A/B key: it starts from the processor's state without
    // notifying, and each click writes its state back.
    auto& abKey = *stripCards[0]->abKey;
    abKey.setToggleState (processor.getAbAudition(), juce::dontSendNotification);
    abKey.onClick = [this, &abKey] { processor.setAbAudition (abKey.getToggleState()); };

    buildSpectrumAndMap();
    buildHeaderKeys();
    buildOverlays();
    buildMasterSection();

    // Setting the design size runs resized once all parts exist; the 30 Hz timer starts last.
    setSize (designWidth, designHeight);
    startTimerHz (30);
}

MainView::~Content()
{
    // The timer stops first, so no tick reaches parts being torn down. The update check is
    // released explicitly because its callback writes to updateLink, and A/B audition is switched
    // off as the view closes.
    stopTimer();
    updateCheck.reset();
    processor.setAbAudition (false);
    presetBox.setLookAndFeel (nullptr);
}

void MainView::buildHeader()
{
    logo = std::make_unique<tdx::HexLogo>();
    addAndMakeVisible (*logo);

    titleLabel.setText ("TUNDREL", juce::dontSendNotification);
    titleLabel.setFont (qcw::mono (62.0f, true));
    titleLabel.setColour (juce::Label::textColourId, qcw::accent);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    buildBackground();

    outputModeLabel.setText (processor.numMainOutputChannels() > 1 ? "STEREO" : "MONO", juce::dontSendNotification);
    outputModeLabel.setFont (qcw::mono (11.0f, false));
    outputModeLabel.setColour (juce::Label::textColourId, qcw::mute2);
    outputModeLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (outputModeLabel);

    presetBox.setName ("preset");
    presetBox.getProperties().set ("embedMenu", true);
    presetBox.setTextWhenNothingSelected ("PRESET");
    comboLnf.dress (presetBox);
    addAndMakeVisible (presetBox);
    buildPresetBox();
}

void MainView::buildBackground()
{
    background = tdx::tiledLogoBackground (tdx::HexLogo::path(), designWidth, designHeight);
}

void MainView::buildStripCards()
{
    const bool stereo = processor.numMainOutputChannels() > 1;
    using Kind = tdx::Strip::Kind;
    // stripCards takes ownership and returns the raw pointer of the card it added.
    const auto makeCard = [this] (const Kind& kind)
    {
        return stripCards.add (std::make_unique<tdx::Strip> (processor, kind, faderLnf, knobLnf, panLnf));
    };

    // Row 0 is the raw card and has no channel, hence -1; rowGroup and rowPrefix handle row <= 0
    // on their own.
    makeCard (tdx::Strip::rawKind());
    posToChannel[0] = -1;

    // Fixed rows 1..numFixedStrips show channels in displayOrder: if displayOrder began with
    // channel 3, row 1 would map to 3 and channelToPos[3] would be 1.
    for (int row = 1; row <= strips::numFixedStrips; ++row)
    {
        const int channel = strips::displayOrder[(size_t) (row - 1)];
        wireChannelCard (*makeCard (tdx::Strip::channelKind (channel, stereo)), channel);
        posToChannel[(size_t) row] = channel;
        channelToPos[(size_t) channel] = row;
    }

    // User slots take the channel numbers after the fixed ones and the rows from firstUserRow on,
    // and start hidden.
    for (int slot = 0; slot < strips::numUserStrips; ++slot)
    {
        auto* card = makeCard (tdx::Strip::userKind (slot, stereo));
        wireChannelCard (*card, strips::numFixedStrips + slot);
        wireUserCard (*card, slot);
        card->setVisible (false);
        posToChannel[(size_t) (firstUserRow + slot)] = strips::numFixedStrips + slot;
        channelToPos[(size_t) (strips::numFixedStrips + slot)] = firstUserRow + slot;
    }

    // addAndMakeVisible shows every card, so each user card's visibility is set again afterwards
    // from its active switch.
    for (auto* card : stripCards)
        addAndMakeVisible (card);
    for (int slot = 0; slot < strips::numUserStrips; ++slot)
        userCard (slot).setVisible (isUserActive (slot));

    plusCard = std::make_unique<tdx::PlusCard>();
    plusCard->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    plusCard->setTooltip ("Add a channel: design your own strip from the channel profiles (4 slots)");
    plusCard->onClick = [this] { addUserStrip(); };
    addAndMakeVisible (*plusCard);
}

void MainView::wireChannelCard (tdx::Strip& card, int channel)
{
    card.onInteractive = [this, channel] { setGraphView (true, channel); };
    // channelToPos is read when the key is clicked: at wiring time this channel's entry is still
    // unset, since it is filled just after this call.
    card.onSc = [this, channel] { toggleScPanel (channelToPos[(size_t) channel]); };
    // Only channels with a drive slot get a tweak action here; for user cards, wireUserCard runs
    // afterwards and sets onTweak again, so its action wins.
    if (const int driveSlot = strips::driveSlotOf (channel); driveSlot >= 0)
        card.onTweak = [this, driveSlot] { toggleDialIn (driveSlot); };
    card.onGraphSelect = [this, channel]
    {
        // The map is built after the cards, so these callbacks check whether it exists.
        if (eqGraph != nullptr)
            eqGraph->setFocus (channel);
    };
    card.onGraphHover = [this, channel] (bool over)
    {
        if (eqGraph != nullptr)
            eqGraph->setStripHover (over ? channel : -1);
    };
}

void MainView::wireUserCard (tdx::Strip& card, int slot)
{
    card.onTweak = [this, slot] { toggleUserDialIn (slot); };
    card.onDesign = [this, slot] { toggleDesigner (slot); };
    card.onRemove = [this, slot] { confirmRemoveUser (slot); };
    card.onUserDrive = [this, slot] { userDriveClicked (slot); };
    card.onDragMove = [this, slot] (const juce::MouseEvent& e) { userCardDragged (slot, e); };
    card.onDragEnd = [this] { userCardDropped(); };
}

void MainView::wirePowerLinks()
{
    // Row 0 gets no mute link or power callbacks. isRowPowered reads rowMute by row, so it relies
    // on this table.
    for (int row = 1; row < numRows; ++row)
    {
        rowMute[(size_t) row] = processor.parameterTree().getRawParameterValue (rowPrefix (row) + strips::ids::mute);
        stripCards[row]->onPowerToggled = [this, row] { stripPowerToggled (row); };
        stripCards[row]->onRailClick = [this, row] { railClicked (row); };
    }
}

void MainView::buildGroupHeaders()
{
    for (int group = 0; group < strips::numGroups; ++group)
    {
        juce::StringArray driveMembers;
        for (int channel = 0; channel < strips::numFixedStrips; ++channel)
            if (strips::channels[(size_t) channel].hasDrive && strips::channelGroup (channel) == group)
                driveMembers.add (strips::channels[(size_t) channel].id);

        // The raw group is given an empty power id; every other group uses its power parameter's
        // id.
        const auto powerId = group == strips::rawGroup ? juce::String() : groupPowerId (group);
        auto* header = groupHeaders.add (std::make_unique<tdx::GroupHeader> (
            processor, strips::groups[(size_t) group].label, powerId, driveMembers, qcw::groupTint (group), comboLnf));
        header->onPowerChanged = [this, group] (bool on) { groupPowerChanged (group, on); };
        addAndMakeVisible (header);
    }
}

void MainView::buildSpectrumAndMap()
{
    analyzerView = std::make_unique<tdx::Analyzer> (processor);
    addAndMakeVisible (*analyzerView);

    // The map shares the analyzer view and the undo engine; it is added hidden and shown only
    // through setGraphView.
    eqGraph = std::make_unique<tdx::EqGraph> (processor, *analyzerView, knobLnf, panLnf);
    eqGraph->undoEngine = &undoEngine;
    eqGraph->onClose = [this] { setGraphView (false, -1); };
    eqGraph->onFocusChanged = [this] (int) { refreshGraphFocus(); };
    addChildComponent (*eqGraph);
}

std::unique_ptr<tdx::SquareButton> MainView::makeHeaderKey (const juce::String& text, juce::Colour on, juce::Colour onText,
                                                       bool toggles, const juce::String& tooltip)
{
    // toggles decides whether a click flips the key's state by itself or leaves it to the key's
    // handler.
    auto key = std::make_unique<tdx::SquareButton> (text, on, onText);
    key->setClickingTogglesState (toggles);
    key->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    key->setTooltip (tooltip);
    addAndMakeVisible (*key);
    return key;
}

void MainView::buildHeaderKeys()
{
    freqButton = makeHeaderKey ("FREQ", qcw::accent, qcw::accentOn, false,
                                "Spectrum display: click to cycle OFF / ALL / PRE (DI) / POST");
    freqButton->onClick = [this] { freqClicked(); };
    refreshFreqButton();

    expertButton = makeHeaderKey ("EXPERT", qcw::amber, qcw::ink, true,
                                  "Expert mode: show the raw TWEAK parameters and the per-strip phase flips");
    expertButton->onClick = [this] { expertClicked(); };
    refreshExpertButton();

    eqMapButton = makeHeaderKey ("EQ MAP", qcw::accent, qcw::accentOn, false,
                                 "The interactive EQ map: every channel's HPF / bell / LPF as draggable nodes on one "
                                 "frequency graph (also behind each strip's EQ > INTERACTIVE key)");
    // EQ MAP flips the map and keeps the map's current focus, or -1 before the map exists.
    eqMapButton->onClick = [this] { setGraphView (! graphView, eqGraph != nullptr ? eqGraph->focus : -1); };

    helpButton = makeHeaderKey ("?", qcw::accent, qcw::accentOn, true,
                                "Help mode: hover a control for its live value and explanation (this tooltip is the demo)");
    helpButton->onClick = [this] { helpClicked(); };
    // The help key takes the stored help mode without notification, so its click handler does not
    // run.
    if (helpButton->getToggleState() != helpMode())
        helpButton->setToggleState (helpMode(), juce::dontSendNotification);
    applyHelpMode();

    sysButton = makeHeaderKey ("SYS", qcw::accent, qcw::accentOn, true, "Engine stats: CPU, latency, buffer, format");
    sysButton->onClick = [this] { sysClicked(); };
}

void MainView::buildOverlays()
{
    infoPanel = std::make_unique<tdx::InfoPanel>();
    // Dismissing the statistics panel also unlights SYS, so the key and the panel stay in step.
    infoPanel->onDismiss = [this]
    {
        sysButton->setToggleState (false, juce::dontSendNotification);
        infoPanel->setVisible (false);
    };
    addChildComponent (*infoPanel);

    addChildComponent (noticePanel);
    addChildComponent (confirmPanel);
    confirmPanel.onDismiss = [this]
    {
        if (confirmScrim != nullptr)
            confirmScrim->setVisible (false);
    };
    buildSavePrompt();
    buildUpdateLink();
}

void MainView::buildUpdateLink()
{
    updateLink.setURL (tdx::update::releasesPage());
    updateLink.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    updateLink.setColour (juce::HyperlinkButton::textColourId, qcw::amber);
    updateLink.setFont (qcw::mono (11.0f, true), false, juce::Justification::centredRight);
    addChildComponent (updateLink);

    // The check keeps its cache beside the user preset folder; when it reports text, the link,
    // which starts hidden, shows it.
    updateCheck = std::make_unique<tdx::UpdateCheck> (tdx::UpdateCheck::cacheFileBeside (processor.getUserPresetDir()),
                                                      [this] (const juce::String& text)
                                                      {
                                                          updateLink.setButtonText (text);
                                                          updateLink.setVisible (true);
                                                      });
    updateCheck->start();
}

void MainView::buildMasterSection()
{
    const auto decibels = [] (double v) { return juce::String (v, 1) + " dB"; };

    inputKnob = std::make_unique<tdx::Knob> (processor, "in_gain", "INPUT", 1, knobLnf);
    glueKnob = std::make_unique<tdx::Knob> (processor, "glue", "GLUE", 2, knobLnf);
    outputKnob = std::make_unique<tdx::Knob> (processor, "out_gain", "OUTPUT", 1, knobLnf);

    inputKnob->formatter = outputKnob->formatter = decibels;
    // Glue shows the parameter as a percent and reads typed text the same way: 0.35 shows as 35%,
    // and typing 35 gives 0.35.
    glueKnob->formatter = [] (double v) { return juce::String (juce::roundToInt (100.0 * v)) + "%"; };
    glueKnob->toParam = [] (double typed) { return typed / 100.0; };
    inputKnob->colourGain = outputKnob->colourGain = true;

    // Each knob is refreshed after its formatter is set, so its first display already uses that
    // format.
    for (auto* knob : { inputKnob.get(), glueKnob.get(), outputKnob.get() })
    {
        knob->refresh();
        addAndMakeVisible (*knob);
    }

    const auto makeLimitKey = [this] (const juce::String& parameterId, const juce::String& place)
    {
        auto key = makeHeaderKey ("LIM", qcw::accent, qcw::accentOn, true,
                                  "Hard cap the " + place
                                      + qcw::utf8 (" at -0.1 dBFS \xe2\x80\x94 zero-latency peak limiter (instant clamp, "
                                                   "~80 ms release); transparent under the ceiling"));
        // The attachment is made only when the parameter exists; otherwise the key is a plain
        // toggle with nothing behind it.
        if (processor.parameterTree().getParameter (parameterId) != nullptr)
            limitAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
                processor.parameterTree(), parameterId, *key));
        return key;
    };

    inLimitButton = makeLimitKey ("in_limit_on", "post-INPUT layer feed");
    outLimitButton = makeLimitKey ("out_limit_on", "main output");
}

//==============================================================================
void MainView::resized()
{
    auto area = getLocalBounds().reduced (1);
    // The layout takes bands off one shrinking rectangle: a 77-pixel header, a strip band of at
    // most 516, and a bottom band of at most 149, each separated by a 1-pixel rule whose y is kept
    // for paint.
    layoutHeader (area.removeFromTop (77));

    const auto local = getLocalBounds();
    // The overlays are centred in the whole view, whatever the bands hold.
    infoPanel->setBounds (centredIn (local, 430, 262));
    noticePanel.setBounds (centredIn (local, 560, 280));
    confirmPanel.setBounds (centredIn (local, 470, 140));
    savePrompt.setBounds (centredIn (local, 470, 160));

    ruleY[0] = area.getY();
    area.removeFromTop (1);
    auto stripsBand = area.removeFromTop (juce::jmin (516, area.getHeight()));
    ruleY[1] = stripsBand.getBottom();
    // Inside the strip band: 28-pixel side margins, 4 on top, 24 for group headers, a 6 gap and 22
    // left at the bottom, so a full 516 band leaves a stripArea 460 tall.
    stripsBand.reduce (28, 0);
    stripsBand.removeFromTop (4);
    groupBand = stripsBand.removeFromTop (24);
    stripsBand.removeFromTop (6);
    stripsBand.removeFromBottom (22);
    stripArea = stripsBand;

    area.removeFromTop (1);
    // The strips are laid out last, without animation, once stripArea and dialInArea are known.
    const auto bottomBand = area.removeFromTop (juce::jmin (149, area.getHeight())).reduced (28, 0);
    ruleY[2] = bottomBand.getBottom();
    layoutBottomBand (bottomBand);

    layoutStrips (false);
}

void MainView::layoutHeader (juce::Rectangle<int> header)
{
    const int cy = header.getCentreY();
    logo->setBounds (28, cy - 24, 48, 48);

    // The transform is cleared before setBounds, so the bounds and centre are taken unrotated; the
    // title then turns by titleTurn about its own centre.
    titleLabel.setTransform ({});
    titleLabel.setBounds (94, cy - 36, 480, 72);
    const auto centre = titleLabel.getBounds().getCentre().toFloat();
    titleLabel.setTransform (juce::AffineTransform::rotation (titleTurn, centre.x, centre.y));

    const int right = header.getRight();
    outputModeLabel.setBounds (right - 98, cy - 8, 70, 16);
    presetBox.setBounds (right - 342, cy - 15, 232, 30);

    // keys right to left, each left of the one before
    int x = presetBox.getX();
    // Each key's x steps left from the preset box by its gap, so gap minus width is the space on
    // its right: SYS ends 12 pixels before the box, help 12 before SYS, and EXPERT and EQ MAP 8
    // before the key on their right.
    for (auto [key, gap, width] : { std::tuple { sysButton.get(), 66, 54 }, std::tuple { helpButton.get(), 42, 30 },
                                    std::tuple { expertButton.get(), 90, 82 }, std::tuple { eqMapButton.get(), 90, 82 } })
    {
        x -= gap;
        key->setBounds (x, cy - 15, width, 30);
    }
    updateLink.setBounds (x - 142, cy - 15, 130, 30);
}

void MainView::layoutBottomBand (juce::Rectangle<int> band)
{
    const int cb = band.getCentreY(), right = band.getRight();
    // The knobs sit 120 apart from the right edge, 84 wide, so 36 pixels separate them.
    outputKnob->setBounds (right - 84, cb - 55, 84, 110);
    glueKnob->setBounds (right - 204, cb - 55, 84, 110);
    inputKnob->setBounds (right - 324, cb - 55, 84, 110);
    // Each 44-wide limit key starts 20 in from its 84-wide knob, which centres it under the knob.
    inLimitButton->setBounds (inputKnob->getX() + 20, cb + 57, 44, 16);
    outLimitButton->setBounds (outputKnob->getX() + 20, cb + 57, 44, 16);

    // The dial-in area ends 28 pixels short of the input knob (352 minus 324) and never goes below
    // zero width.
    dialInArea = { band.getX(), band.getY(), juce::jmax (0, band.getWidth() - 352), 126 };
    freqButton->setBounds (band.getX(), band.getY(), juce::jmin (dialInArea.getWidth(), 92), juce::jmin (band.getHeight(), 24));
    const int spectrumTop = freqButton->getBottom() + 6;
    // The spectrum starts 6 pixels below the FREQ key and is at most 96 tall, never running past
    // the band's bottom.
    analyzerView->setBounds (band.getX(), spectrumTop, dialInArea.getWidth(), juce::jmin (band.getBottom() - spectrumTop, 96));

    if (dialInPanel != nullptr)
    {
        // An open dial-in panel is placed again and kept above its neighbours.
        dialInPanel->setBounds (dialInBounds());
        dialInPanel->toFront (false);
    }
}

void MainView::paint (juce::Graphics& g)
{
    paintBackground (g);

    const int w = getWidth(), h = getHeight();
    g.setColour (qcw::rule);
    // Through the window's scaling every drawing meets the clip as an edge table, whose cost
    // follows the drawing's height however far from the clip it lies: the frame is left out when
    // the clip lies inside it (a repaint of the EQ map or a meter).
    if (! getLocalBounds().reduced (1).contains (g.getClipBounds()))
        g.drawRect (getLocalBounds(), 1);
    // The two upper rules stop 28 pixels short of each side; the lowest spans the full width.
    g.drawHorizontalLine (ruleY[0], 28.0f, (float) (w - 28));
    g.drawHorizontalLine (ruleY[1], 28.0f, (float) (w - 28));
    g.drawHorizontalLine (ruleY[2], 0.0f, (float) w);

    g.setColour (qcw::mute.withAlpha (0.5f));
    // Each corner mark is a 12-pixel circle 8 pixels in from the corner, crossed by two lines
    // through its centre c.
    for (auto corner : { juce::Point<float> (8, 8), { (float) w - 20, 8 }, { 8, (float) h - 20 }, { (float) w - 20, (float) h - 20 } })
    {
        const auto c = corner + juce::Point<float> (6, 6);
        g.drawEllipse (corner.x, corner.y, 12.0f, 12.0f, 1.0f);
        g.drawLine (c.x, c.y - 6.0f, c.x, c.y + 6.0f, 1.0f);
        g.drawLine (c.x - 6.0f, c.y, c.x + 6.0f, c.y, 1.0f);
    }
}

// Resampling the whole background on every paint of a scaled window costs more than everything
// else in it: it is resampled once per scale, and each paint copies pixels (opaque ones, so the
// copy blends nothing).
void MainView::paintBackground (juce::Graphics& g)
{
    // The physical scale includes the window's transform, so width and height are the design's
    // size in device pixels: at scale 1.5 the image is 1.5 times the design size.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = juce::roundToInt ((float) designWidth * scale), height = juce::roundToInt ((float) designHeight * scale);
    if (width <= 0 || height <= 0 || background.isNull())
        return;

    // The resample happens only when the device size changes; converting to RGB drops the alpha
    // channel, so the copy is opaque.
    if (scaledBackground.getWidth() != width || scaledBackground.getHeight() != height)
        scaledBackground = background.rescaled (width, height, juce::Graphics::highResamplingQuality)
                               .convertedToFormat (juce::Image::RGB);

    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Drawn scaled by the exact inverse of the resample, so through the window's transform it
    // lands about one to one on device pixels, where low-quality resampling is enough.
    g.drawImageTransformed (scaledBackground, juce::AffineTransform::scale ((float) designWidth / (float) width,
                                                                            (float) designHeight / (float) height));
}

//==============================================================================
int MainView::rowGroup (int row) const
{
    // Row 0 belongs to the raw group; other rows take their channel's group.
    return row <= 0 ? strips::rawGroup : strips::channelGroup (posToChannel[(size_t) row]);
}

juce::String MainView::rowPrefix (int row) const
{
    // The raw row's parameters carry the prefix "di".
    if (row <= 0)
        return "di";
    const int channel = posToChannel[(size_t) row];
    // Channel numbers below numFixedStrips name fixed channels; the rest are user slots counted
    // from numFixedStrips.
    return channel < strips::numFixedStrips ? juce::String (strips::channels[(size_t) channel].id)
                                            : juce::String (strips::usrId (channel - strips::numFixedStrips));
}

bool MainView::isRowPowered (int row) const
{
    // A row is powered unless its mute switch reads on, so a missing mute parameter counts as
    // powered.
    return ! isRawOn (rowMute[(size_t) row]);
}

bool MainView::isUserActive (int slot) const
{
    return isRawOn (userActiveRaw[(size_t) slot]);
}

bool MainView::isLiveMember (int row) const
{
    // Fixed rows are always live members; user rows only while their slot is active.
    return row < firstUserRow || isUserActive (row - firstUserRow);
}

bool MainView::isGroupPowered (int group) const
{
    const auto* raw = groupPowerRaw[(size_t) group];
    // A group without a power parameter is always powered.
    return raw == nullptr || isRawOn (raw);
}

tdx::Strip& MainView::userCard (int slot) const
{
    return *stripCards[firstUserRow + slot];
}

juce::String MainView::usrOrderText() const
{
    const auto value = processor.getStateProperty ("usrOrder");
    // With no stored order, the four slots come in their own order.
    return value.isVoid() ? juce::String ("0,1,2,3") : value.toString();
}

arrangement::UserOrder MainView::userOrder() const
{
    return arrangement::parseUserOrder (usrOrderText());
}

void MainView::setParamGesture (const juce::String& parameterId, float plainValue)
{
    // The plain value is converted to the parameter's 0..1 range; nothing is written if the id is
    // unknown.
    if (auto* parameter = processor.parameterTree().getParameter (parameterId))
        tdx::writeAsGesture (*parameter, parameter->convertTo0to1 (plainValue));
}

//==============================================================================
std::vector<int> MainView::cardsInOrder() const
{
    // Fixed rows always come first, in row order, so rows[0] is the raw card.
    std::vector<int> rows;
    for (int row = 0; row < firstUserRow; ++row)
        rows.push_back (row);

    // During a drag, the order being dragged is used instead of the stored one; hidden user cards
    // take no place.
    for (int slot : reorderDragging ? liveUserOrder : userOrder())
        if (userCard (slot).isVisible())
            rows.push_back (firstUserRow + slot);

    return rows;
}

void MainView::layoutStrips (bool animate)
{
    // Nothing is placed until resized has set stripArea and every card exists.
    if (stripArea.isEmpty() || stripCards.size() < numRows)
        return;

    const auto rows = cardsInOrder();
    if (graphView)
        layoutMapView (rows);
    else
        layoutStripView (rows, animate);

    layoutGroups();
}

void MainView::layoutMapView (const std::vector<int>& rows)
{
    // In the map view, the raw card is hidden and each other card in rows gets one column beside
    // the map, placed without animation.
    stripCards[0]->setVisible (false);
    const auto row = arrangement::arrangeMapView (stripArea, (int) rows.size() - 1, dialInArea);

    for (size_t i = 1; i < rows.size(); ++i)
        placeCard (*stripCards[rows[i]], row.columns[i - 1], false);

    if (eqGraph != nullptr)
        eqGraph->setBounds (row.map);
}

void MainView::layoutStripView (const std::vector<int>& rows, bool animate)
{
    stripCards[0]->setVisible (true);

    std::vector<arrangement::Slot> slots;
    for (int row : rows)
    {
        const int channel = posToChannel[(size_t) row];
        const bool isRoom = channel >= 0 && channel < strips::numFixedStrips && strips::channels[(size_t) channel].isRoom;
        // Slot weights: rawWeight for the raw card, roomWeight for fixed room channels, 1
        // otherwise; user channels are never room channels.
        slots.push_back ({ row == 0 ? arrangement::rawWeight : (isRoom ? arrangement::roomWeight : 1.0f),
                           stripCards[row]->railed });
    }

    const bool plusShown = plusCard != nullptr && plusCard->isVisible();
    // arranged.cards runs parallel to rows; the plus card gets a place only when it is shown and
    // the arrangement gives it one.
    const auto arranged = arrangement::arrangeStripView (stripArea, slots, plusShown);

    for (size_t i = 0; i < rows.size(); ++i)
        placeCard (*stripCards[rows[i]], arranged.cards[i], animate);

    if (arranged.plus)
        placeCard (*plusCard, *arranged.plus, false);
}

void MainView::layoutGroups()
{
    if (groupBand.isEmpty())
        return;

    for (int group = 0; group < groupHeaders.size(); ++group)
    {
        // A header spans the union of its group's visible cards: cards at x 100..180 and 190..270
        // give a header at x 100, 170 wide; a group with none is hidden.
        juce::Rectangle<int> span;
        bool any = false;

        for (int row = 0; row < stripCards.size(); ++row)
        {
            if (rowGroup (row) != group || ! stripCards[row]->isVisible())
                continue;
            const auto bounds = stripCards[row]->getBounds();
            span = any ? span.getUnion (bounds) : bounds;
            any = true;
        }

        auto* header = groupHeaders[group];
        header->setVisible (any);
        if (any)
            header->setBounds (span.getX(), groupBand.getY(), span.getWidth(), groupBand.getHeight());
    }
}

//==============================================================================
void MainView::applyPowerView (bool animate)
{
    bool changed = false;

    for (int row = 1; row < stripCards.size(); ++row)
    {
        // User rows sync their visibility first; a hidden user card is not railed or unrailed.
        if (row >= firstUserRow)
        {
            if (syncUserCard (row))
                changed = true;
            if (! stripCards[row]->isVisible())
                continue;
        }

        // syncRail is called before the || so it runs for every row even after a change was found.
        changed = syncRail (row) || changed;
    }

    // syncPlusCard runs on every call and may lay out by itself when the plus card's visibility
    // flips.
    syncPlusCard();

    if (! changed)
        return;

    // An open side-chain panel is closed only when a card changed, before the relayout moves its
    // row.
    closeScPanel();
    layoutStrips (animate);
}

bool MainView::syncUserCard (int row)
{
    const int slot = row - firstUserRow;
    auto& card = *stripCards[row];
    const bool active = isUserActive (slot);

    // Returns true only when the card's visibility flips.
    if (card.isVisible() == active)
        return false;

    card.setVisible (active);
    if (! active)
        leaveUserStrip (slot);
    return true;
}

// A user strip that goes (undo, automation, a preset) takes its panels and what is heard alone with it.
void MainView::leaveUserStrip (int slot)
{
    if (designerSlot == slot)
        closeDesigner();
    // A user strip's dial-in panel has index 100 + slot, which keeps it apart from the fixed drive
    // slots.
    if (dialInIndex == 100 + slot)
        closeDialIn();
    if (eqGraph != nullptr)
        eqGraph->refresh(); // the engine stops hearing it alone
}

bool MainView::syncRail (int row)
{
    // A card is railed when its strip is muted or its group is unpowered.
    const bool rail = ! isRowPowered (row) || ! isGroupPowered (rowGroup (row));
    if (rail == stripCards[row]->railed)
        return false;

    railCard (row, rail);
    return true;
}

void MainView::railCard (int row, bool rail)
{
    auto& card = *stripCards[row];
    const int channel = posToChannel[(size_t) row];

    // Railing a fixed channel closes the dial-in of its drive slot; railing a user channel closes
    // its designer and dial-in.
    if (rail && channel < strips::numFixedStrips)
    {
        const int driveSlot = strips::driveSlotOf (channel);
        if (driveSlot >= 0 && dialInIndex == driveSlot)
            closeDialIn();
    }
    else if (rail)
    {
        const int slot = channel - strips::numFixedStrips;
        if (designerSlot == slot)
            closeDesigner();
        if (dialInIndex == 100 + slot)
            closeDialIn();
    }

    card.railed = rail;
    // A railed card also leaves its EQ view, and its EQ key is refreshed to match.
    if (rail && card.eqView)
    {
        card.eqView = false;
        card.refreshEqButton();
    }
    refreshCardView (card);
}

void MainView::syncPlusCard()
{
    if (plusCard == nullptr)
        return;

    bool someSlotFree = false;
    for (int slot = 0; slot < strips::numUserStrips; ++slot)
        someSlotFree = someSlotFree || ! isUserActive (slot);

    // The plus card shows only while a user slot is free and the map is hidden.
    const bool show = someSlotFree && ! graphView;
    if (plusCard->isVisible() == show)
        return;

    plusCard->setVisible (show);
    layoutStrips (false);
}

void MainView::setGraphView (bool show, int focus)
{
    // Asking for the view already shown only moves the map's focus.
    if (graphView == show)
    {
        if (show && focus >= 0 && eqGraph != nullptr)
            eqGraph->setFocus (focus);
        return;
    }

    // All three panels close before the view switches.
    closeScPanel();
    closeDesigner();
    closeDialIn();

    // The switch runs in this order: the layout at the end reads graphView, each card's graph mode
    // and the plus card's visibility.
    graphView = show;
    eqMapButton->setToggleState (show, juce::dontSendNotification);

    for (auto* card : stripCards)
        setCardGraphMode (*card, show);

    syncPlusCard();
    showBelowPanels();
    showMap (show, focus);
    refreshGraphFocus();
    layoutStrips (false);
}

void MainView::showMap (bool show, int focus)
{
    if (eqGraph == nullptr)
        return;

    eqGraph->setStripHover (-1);
    eqGraph->setVisible (show);

    if (show)
    {
        eqGraph->setFocus (focus);
        eqGraph->toFront (false);
        keepOverlaysInFront();
    }
    else
    {
        // Hiding the map also calls the map's resetHear.
        eqGraph->resetHear();
    }
}

void MainView::keepOverlaysInFront()
{
    // The overlays lie over whatever the view shows, the map included: the statistics covered by
    // the map would leave SYS lit over a panel no one can see.
    std::vector<juce::Component*> shown;
    for (auto* overlay : std::initializer_list<juce::Component*> { infoPanel.get(), &noticePanel, confirmScrim.get(),
                                                                  &confirmPanel, saveScrim.get(), &savePrompt })
        if (overlay != nullptr && overlay->isVisible())
            shown.push_back (overlay);

    // In the order they lie now, so the one in front stays in front.
    std::sort (shown.begin(), shown.end(), [this] (auto* a, auto* b)
               { return getIndexOfChildComponent (a) < getIndexOfChildComponent (b); });
    for (auto* overlay : shown)
        overlay->toFront (false);
}

void MainView::setCardGraphMode (tdx::Strip& card, bool on)
{
    if (card.graphMode == on)
        return;

    card.graphMode = on;
    // A card leaving graph mode also loses its focus highlight.
    if (! on)
        card.graphFocused = false;
    refreshCardView (card);
}

void MainView::refreshGraphFocus()
{
    for (int row = 1; row < stripCards.size(); ++row)
    {
        auto& card = *stripCards[row];
        // Only in the map view, a card is highlighted when the map's focus is its row's channel.
        const bool focused = graphView && eqGraph != nullptr && eqGraph->focus == posToChannel[(size_t) row];
        if (card.graphFocused != focused)
        {
            card.graphFocused = focused;
            card.repaint();
        }
    }
}

// Also reached while the constructor's first power view runs, before the keys exist.
void MainView::showBelowPanels()
{
    const bool show = dialInPanel == nullptr && ! graphView;
    if (freqButton != nullptr)
        freqButton->setVisible (show);
    if (analyzerView != nullptr)
        analyzerView->setVisible (show);
}

//==============================================================================
bool MainView::anyOtherMemberPowered (int group, int exceptRow) const
{
    // Counts live, unmuted rows of the group other than exceptRow; -1 excludes no row.
    for (int row = 1; row < numRows; ++row)
        if (row != exceptRow && rowGroup (row) == group && isLiveMember (row) && isRowPowered (row))
            return true;
    return false;
}

void MainView::stripPowerToggled (int row)
{
    const int group = rowGroup (row);

    // After the strip's own switch: muting the last powered live member of a powered group turns
    // the group off, in a joinStep batch of the undo engine.
    if (! isRowPowered (row) && isGroupPowered (group) && ! anyOtherMemberPowered (group, row))
    {
        const tdx::UndoEngine::ScopedBatch join (&undoEngine, tdx::UndoEngine::ScopedBatch::Mode::joinStep);
        setParamGesture (groupPowerId (group), 0.0f);
    }
    else if (isRowPowered (row) && ! isGroupPowered (group))
    {
        // Powering a strip in an unpowered group turns the group on, again in a joinStep batch.
        const tdx::UndoEngine::ScopedBatch join (&undoEngine, tdx::UndoEngine::ScopedBatch::Mode::joinStep);
        setParamGesture (groupPowerId (group), 1.0f);
    }

    applyPowerView (true);
}

void MainView::railClicked (int row)
{
    {
        // A rail click unmutes the strip and, if its group is off, powers the group, both in one
        // openStep batch.
        const tdx::UndoEngine::ScopedBatch batch (&undoEngine, tdx::UndoEngine::ScopedBatch::Mode::openStep);
        setParamGesture (rowPrefix (row) + strips::ids::mute, 0.0f);
        if (! isGroupPowered (rowGroup (row)))
            setParamGesture (groupPowerId (rowGroup (row)), 1.0f);
    }
    // The inner braces end the batch before the view is refreshed.
    applyPowerView (true);
}

void MainView::groupPowerChanged (int group, bool on)
{
    // A group turned on with no powered member powers all its live members, so it does not come on
    // empty.
    if (on && ! anyOtherMemberPowered (group, -1))
        powerMembersOn (group);
    applyPowerView (true);
}

void MainView::powerMembersOn (int group)
{
    const tdx::UndoEngine::ScopedBatch join (&undoEngine, tdx::UndoEngine::ScopedBatch::Mode::joinStep);
    for (int row = 1; row < numRows; ++row)
        if (rowGroup (row) == group && isLiveMember (row))
            setParamGesture (rowPrefix (row) + strips::ids::mute, 0.0f);
}

//==============================================================================
void MainView::userCardDragged (int slot, const juce::MouseEvent& e)
{
    if (! reorderDragging)
    {
        // The first drag event takes a snapshot of the stored order and its text, and closes the
        // designer and the side-chain panel.
        liveUserOrder = userOrder();
        dragBaseOrder = usrOrderText();
        reorderDragging = true;
        closeDesigner();
        closeScPanel();
    }

    // The centres are taken from the cards' current bounds, which may be partway through an
    // animation.
    std::array<bool, 4> visible {};
    std::array<int, 4> centreX {};
    for (int u = 0; u < strips::numUserStrips; ++u)
    {
        const auto& card = userCard (u);
        visible[(size_t) u] = card.isVisible();
        centreX[(size_t) u] = card.getX() + card.getWidth() / 2;
    }

    const int x = e.getEventRelativeTo (this).getPosition().x;
    const auto order = arrangement::orderForDrag (liveUserOrder, slot, x, visible, centreX);

    // The strips are relaid out, with animation, only when the drag changes the order.
    if (order != liveUserOrder)
    {
        liveUserOrder = order;
        layoutStrips (true);
    }
}

void MainView::userCardDropped()
{
    if (! reorderDragging)
        return;

    reorderDragging = false;

    // An order that changed under the drag (undo, preset, host restore) wins over the dragged one.
    if (usrOrderText() == dragBaseOrder && liveUserOrder != userOrder())
    {
        undoEngine.performProp ("usrOrder", arrangement::userOrderText (liveUserOrder));
        lastUsrOrder = usrOrderText(); // laid out below, with the cards sliding into place
    }

    layoutStrips (true);
}

//==============================================================================
// Each panel is taken out of its member before it is deleted, so nothing reached from its
// destructor finds it half gone.
void MainView::closeDialIn()
{
    std::unique_ptr<tdx::DialInPanel> closing (std::move (dialInPanel));
    closing.reset();
    // With no dial-in panel open, the spectrum and FREQ key come back, and every tweak key goes
    // dark.
    dialInIndex = -1;
    showBelowPanels();
    refreshTweakKeys();
}

void MainView::closeScPanel()
{
    // The card's side-chain flag is cleared only when scRow names a valid card row.
    if (scRow > 0 && scRow < stripCards.size() && stripCards[scRow]->scPanelOpen)
    {
        stripCards[scRow]->scPanelOpen = false;
        stripCards[scRow]->refreshScButton();
    }

    std::unique_ptr<tdx::ScPanel> closing (std::move (scPanel));
    closing.reset();
    if (scScrim != nullptr)
        scScrim->setVisible (false);
    scRow = -1;
}

void MainView::closeDesigner()
{
    std::unique_ptr<tdx::UserDesignPanel> closing (std::move (designerPanel));
    closing.reset();
    if (designerScrim != nullptr)
        designerScrim->setVisible (false);
    designerSlot = -1;
}

juce::Rectangle<int> MainView::dialInBounds() const
{
    return tdx::placement::tweakPanel (dialInArea, dialInPanel != nullptr && dialInPanel->expertPage, dialInExpertRise);
}

void MainView::refreshTweakKeys()
{
    for (int row = 1; row < stripCards.size(); ++row)
    {
        auto* key = stripCards[row]->tweakKey.get();
        if (key == nullptr)
            continue;

        const int channel = posToChannel[(size_t) row];
        // Fixed channels use their drive slot as the index and user channels use 100 + slot (user
        // channel numFixedStrips + 2 gives 102); a key is lit only for the open panel's index.
        const int index = channel < strips::numFixedStrips ? strips::driveSlotOf (channel) : 100 + channel - strips::numFixedStrips;
        const bool on = dialInIndex >= 0 && index == dialInIndex;
        if (key->getToggleState() != on)
            key->setToggleState (on, juce::dontSendNotification);
    }
}

//==============================================================================
bool MainView::helpMode() const
{
    // The stored property converted to bool; a missing one reads as off.
    return (bool) processor.getStateProperty ("helpMode");
}

bool MainView::analyzerOn() const
{
    return isRawOn (analyzerRaw);
}

void MainView::refreshFreqButton()
{
    const bool on = analyzerOn();
    const auto view = processor.getStateProperty ("freqView").toString();

    freqButton->setToggleState (on, juce::dontSendNotification);
    // Off overrides the view in the text; a view other than "pre" or "post" counts as ALL.
    const juce::String text = ! on ? "FREQ:OFF" : view == "pre" ? "FREQ:PRE" : view == "post" ? "FREQ:POST" : "FREQ:ALL";
    if (freqButton->getButtonText() != text)
        freqButton->setButtonText (text);
    // The analyzer's mode follows the stored view even while the analyzer is off.
    analyzerView->viewMode = view == "pre" ? tdx::Analyzer::viewPre : view == "post" ? tdx::Analyzer::viewPost : tdx::Analyzer::viewAll;
}

void MainView::refreshExpertButton()
{
    const bool expert = (bool) processor.getStateProperty ("expertMode");
    // The key is set without notification, and only when it differs; the expert page is synced on
    // every call.
    if (expertButton->getToggleState() != expert)
        expertButton->setToggleState (expert, juce::dontSendNotification);
    syncExpertPage (expert);
}
