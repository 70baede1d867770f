/*
 * Builds one mixer strip card and keeps it in step with the parameter tree. The Kind factories
 * choose which controls a card has, and the constructor creates and attaches them. The card shows
 * in one of three looks: a full card (fader view or EQ view), a rail when powered off, or a rail
 * beside the EQ map in graph mode. applyView sets which controls are visible, and resized and
 * paint branch on the same railed/graphMode flags. Power follows the mute parameter through a
 * ParameterAttachment. Mouse events become calls to the owner's callbacks (onPowerToggled,
 * onDragMove, onGraphSelect and so on), so all reordering and panel opening happens outside the
 * card.
 */
#include "editor/StripCard.h"
#include "editor/EditorSurface.h"
#include "engine/eq/EqResponse.h"

namespace tdx
{
namespace
{
constexpr int numSegments = 22;
constexpr float meterFloorDb = -60.0f;
constexpr float meterSpanDb = 72.0f;   // -60 .. +12 dB
constexpr float cornerRadius = 9.0f;
// The pan knob sweeps 1.5π (270°), from 1.25π to 2.75π.
constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;
// Tick values in dB for paintScale. Each one must lie within -60..+12 to land on the scale.
const float scaleMarks[] = { 12.0f, 6.0f, 0.0f, -6.0f, -12.0f, -24.0f, -40.0f };

void show (juce::Component* c, bool visible)
{
    if (c != nullptr)
        c->setVisible (visible);
}

// Sets a key's toggle state and on colours; repaints only when something changed.
void setKeyLook (SquareButton& key, bool on, juce::Colour onColour, juce::Colour onTextColour)
{
    if (key.getToggleState() == on && key.onColour == onColour && key.onTextColour == onTextColour)
        return;
    key.onColour = onColour;
    key.onTextColour = onTextColour;
    key.setToggleState (on, juce::dontSendNotification);
    key.repaint();
}

// A key that opens a view and warns (amber) while its subject is active but the view is closed.
void refreshAttentionKey (SquareButton* key, bool active, bool viewOpen, bool& amber)
{
    if (key == nullptr)
        return;
    // Example: EQ shaping (active) with the EQ view closed makes the key amber and lit. With the
    // view open, it uses the normal accent colours.
    amber = active && ! viewOpen;
    const bool on = active || viewOpen;
    if (amber)
        setKeyLook (*key, on, qcw::amber, qcw::ink);
    else
        setKeyLook (*key, on, qcw::accent, qcw::accentOn);
}

juce::Font nameFont()
{
    return qcw::mono (16.0f, true);
}

juce::Rectangle<int> centredIn (juce::Rectangle<int> area, int w, int h)
{
    // When w or h is larger than the area, the offset goes negative and the box spills out evenly
    // on both sides.
    return { area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h };
}

float defaultPlainValue (const juce::RangedAudioParameter& p)
{
    // getDefaultValue is normalised 0..1. It is converted to plain units so the slider's
    // double-click value matches the parameter's default.
    return p.convertFrom0to1 (p.getDefaultValue());
}

// The card's shadow, 1.5 px below it: only its bottom edge shows past the opaque body, so only that
// band is filled.
void fillDropShadow (juce::Graphics& g, juce::Rectangle<float> r, float alpha)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // The clip band starts cornerRadius+1 above the bottom and is cornerRadius+3 tall. This covers
    // the rounded bottom corners plus the 1.5 px offset.
    g.reduceClipRegion (r.withTop (r.getBottom() - cornerRadius - 1.0f).withHeight (cornerRadius + 3.0f).getSmallestIntegerContainer());
    g.setColour (juce::Colours::black.withAlpha (alpha));
    g.fillRoundedRectangle (r.translated (0.0f, 1.5f), cornerRadius);
}

// An opaque body with the strip's tint over it, filled once.
void fillTintedBody (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour body, juce::Colour tint)
{
    // overlaidWith merges the tint into one opaque colour, so the body needs a single fill rather
    // than two.
    g.setColour (body.overlaidWith (tint));
    g.fillRoundedRectangle (r, cornerRadius);
}
} // namespace

Strip::Strip (EditorSurface& processor, const juce::String& prefix, const juce::String& name,
              bool drive, bool oct, bool pan, bool ab, bool gate, bool channel, bool user, bool sc,
              juce::Colour groupTint, FaderLnf& faderLnf, KnobLnf& knobLnf, PanLnf& panLnf)
    : hasDrive (drive), hasOct (oct), hasPan (pan), hasAB (ab), hasGate (gate),
      isChannel (channel), isUser (user), hasSc (sc), displayName (name), tint (groupTint)
{
    auto& tree = processor.parameterTree();
    const auto id = [&prefix] (const char* suffix) { return prefix + suffix; };

    // buildPower runs before applyFaderColours below because its initial update sets `powered`.
    // applyView runs last because it shows and hides keys that the build steps create.
    buildFader (processor, prefix, faderLnf);

    soloKey = makeTog ("S", qcw::accent, qcw::accentOn, "Solo (among the powered strips)");
    soloAttachment = attach (tree, id (strips::ids::solo), *soloKey);

    if (isChannel)
    {
        phaseKey = makeTog (qcw::utf8 ("\xc3\x98"), qcw::bone, qcw::ink, "Phase invert");
        phaseAttachment = attach (tree, id (strips::ids::phase), *phaseKey);
    }

    if (hasOct)
    {
        octKey = makeTog ("OCT", qcw::accent, qcw::accentOn,
                          "Octave feed: OFF sends the raw DI into this strip's drive/cab chain instead of "
                          "the octave-up (zero latency)");
        octAttachment = attach (tree, id (strips::ids::oct), *octKey);
    }

    buildPower (processor, prefix);

    if (hasDrive)
        buildDriveKeys (prefix, tree);

    if (isChannel)
        buildEqControls (processor, prefix, knobLnf, panLnf);

    if (isUser)
        buildUserKeys();

    if (hasGate)
        buildGate (processor, knobLnf);

    if (hasPan)
        buildPanKnob (processor, prefix, panLnf);

    if (hasAB)
        abKey = makeTog ("A/B", qcw::amber, qcw::ink, "Audition the raw DI against the processed sound");

    applyFaderColours();
    repaint();
    applyView();
    refreshEqButton();
    if (isUser)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

Strip::Strip (EditorSurface& processor, const Kind& k, FaderLnf& faderLnf, KnobLnf& knobLnf, PanLnf& panLnf)
    : Strip (processor, k.prefix, k.name, k.hasDrive, k.hasOct, k.hasPan, k.hasAB, k.hasGate, k.isChannel, k.isUser,
             k.hasSc, qcw::groupTint (k.group), faderLnf, knobLnf, panLnf)
{
}

Strip::Kind Strip::rawKind()
{
    Kind k;
    k.prefix = "di";
    k.name = "RAW";
    k.hasAB = k.hasGate = true;
    return k;
}

Strip::Kind Strip::channelKind (int channel, bool stereoOutput)
{
    const auto& row = strips::channels[(size_t) channel];
    Kind k;
    k.prefix = row.id;
    k.name = row.label;
    k.hasDrive = row.hasDrive;
    k.hasOct = row.hasOct;
    k.hasPan = stereoOutput && channel != 0; // SUB stays centred
    k.isChannel = true;
    // Room rows get no SC key.
    k.hasSc = ! row.isRoom;
    k.group = strips::channelGroup (channel);
    return k;
}

Strip::Kind Strip::userKind (int slot, bool stereoOutput)
{
    Kind k;
    k.prefix = juce::String (strips::usrId (slot));
    k.name = "USER " + juce::String (slot + 1);
    k.hasPan = stereoOutput;
    k.isChannel = k.isUser = k.hasSc = true;
    // User slots take their group after the fixed strips, so slot 0 uses group numFixedStrips.
    k.group = strips::channelGroup (strips::numFixedStrips + slot);
    return k;
}

Strip::~Strip()
{
    // close a drag's gesture while the attachments still listen
    fader.endGesture();
    panKnob.endGesture();
    // Detaches the look-and-feel objects that were passed in, so the sliders keep no pointer to
    // them after the card is gone.
    fader.setLookAndFeel (nullptr);
    if (hasPan)
    {
        panKnob.removeMouseListener (this);
        panKnob.setLookAndFeel (nullptr);
    }
}

std::unique_ptr<SquareButton> Strip::makeTog (const juce::String& text, juce::Colour onColour,
                                              juce::Colour onTextColour, const juce::String& tooltip)
{
    auto key = std::make_unique<SquareButton> (text, onColour, onTextColour);
    key->setClickingTogglesState (true);
    key->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    key->setTooltip (tooltip);
    addAndMakeVisible (*key);
    return key;
}

Strip::Attachment Strip::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                 juce::Button& key)
{
    // A missing parameter leaves the key unattached. It still toggles, but changes nothing.
    if (tree.getParameter (parameterId) == nullptr)
        return {};
    return std::make_unique<ButtonAttachment> (tree, parameterId, key);
}

void Strip::buildFader (EditorSurface& processor, const juce::String& prefix, FaderLnf& faderLnf)
{
    fader.setSliderStyle (juce::Slider::LinearVertical);
    fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    fader.setLookAndFeel (&faderLnf);
    fader.setColour (juce::Slider::backgroundColourId, qcw::rule);
    addAndMakeVisible (fader);

    if (processor.parameterTree().getParameter (prefix + strips::ids::gain) != nullptr)
        gainAttachment = std::make_unique<SliderAttachment> (processor.parameterTree(), prefix + strips::ids::gain, fader);

    // The double-click reset only applies when the gain parameter exists. Otherwise the fader has
    // no reset value.
    gainParameter = processor.parameterTree().getParameter (prefix + strips::ids::gain);
    if (gainParameter != nullptr)
        fader.setDoubleClickReturnValue (true, defaultPlainValue (*gainParameter));

    // The readout is painted from the fader value, so each change repaints the card.
    fader.onValueChange = [this] { repaint(); };
}

void Strip::buildPower (EditorSurface& processor, const juce::String& prefix)
{
    if (isChannel)
    {
        powerButton = std::make_unique<PowerButton>();
        powerButton->setClickingTogglesState (true);
        powerButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        powerButton->glyphMax = 13.0f;
        powerButton->setTooltip ("Power: OFF silences this strip and collapses it to a rail (click anywhere on "
                                 "the rail to power back on)");
        addAndMakeVisible (*powerButton);

        if (auto* mute = processor.parameterTree().getParameter (prefix + strips::ids::mute))
        {
            // A mute value below 0.5 means powered. The button's toggle state mirrors `powered`,
            // so a lit button means on.
            powerAttachment = std::make_unique<juce::ParameterAttachment> (*mute, [this] (float value)
            {
                setPowered (value < 0.5f);
                powerButton->setToggleState (powered, juce::dontSendNotification);
            });
            // Sets `powered` and the button from the current mute value straight away, before any
            // change arrives.
            powerAttachment->sendInitialUpdate();
        }

        powerButton->onClick = [this]
        {
            if (powerAttachment != nullptr)
                powerAttachment->setValueAsCompleteGesture (powerButton->getToggleState() ? 0.0f : 1.0f);
            if (onPowerToggled)
                onPowerToggled();
        };
        return;
    }

    // RAW: a mute key; muting keeps the card whole (no rail)
    muteKey = makeTog ("M", qcw::bone, qcw::ink, "Mute");
    muteKey->onClick = [this] { setPowered (! muteKey->getToggleState()); };
    muteAttachment = attach (processor.parameterTree(), prefix + strips::ids::mute, *muteKey);
    // Reads the key state after the attachment has set it. With no parameter, the key stays off
    // and the strip counts as powered.
    powered = ! muteKey->getToggleState();
}

void Strip::buildDriveKeys (const juce::String& prefix, juce::AudioProcessorValueTreeState& tree)
{
    driveKey = makeTog ("DRIVE", qcw::accent, qcw::accentOn, "Engage the drive/character stage");
    fuzzAttachment = attach (tree, prefix + strips::ids::fuzz, *driveKey);
    tweakKey = makeTweakKey();
}

std::unique_ptr<SquareButton> Strip::makeTweakKey()
{
    auto key = std::make_unique<SquareButton> ("TWEAK", qcw::accent, qcw::accentOn);
    key->setClickingTogglesState (false);
    key->setTooltip ("Shape this strip's Character (macros + expert params, opens below the faders)");
    key->onClick = [this] { if (onTweak) onTweak(); };
    addAndMakeVisible (*key);
    return key;
}

void Strip::buildEqControls (EditorSurface& processor, const juce::String& prefix, KnobLnf& knobLnf, PanLnf& panLnf)
{
    eqKey = makeTog ("EQ", qcw::accent, qcw::accentOn,
                     "EQ view: fills the card with this strip's HPF/FREQ/GAIN/LPF dials (click again for the "
                     "fader). Amber = the EQ is shaping");
    eqKey->setClickingTogglesState (false);
    eqKey->onClick = [this]
    {
        // On a rail the EQ key can only close the EQ view, never open it.
        if (railed && ! eqView)
            return;
        eqView = ! eqView;
        applyView();
        refreshEqButton();
        resized();
        repaint();
    };

    // 800 Hz is the fallback reset when the strip has no FREQ parameter.
    float freqReset = 800.0f;
    if (auto* freq = processor.parameterTree().getParameter (prefix + strips::ids::eqFreq))
        freqReset = defaultPlainValue (*freq);

    struct DialSpec { const char* suffix; const char* caption; bool decimal; float reset; bool pan; const char* tooltip; };
    const DialSpec specs[] = {
        { strips::ids::eqHpf,  "HPF",  false, eqresponse::hpfMin, false, "EQ high-pass, 20 Hz-1 kHz (double-click = 20 Hz, out of circuit)" },
        { strips::ids::eqFreq, "FREQ", false, freqReset,        false, "EQ bell frequency, 80 Hz-8 kHz" },
        { strips::ids::eqGain, "GAIN", true,  0.0f,             true,  "EQ bell gain, +/-12 dB (double-click = 0 dB, bell out of circuit)" },
        { strips::ids::eqLpf,  "LPF",  false, eqresponse::lpfMax, false, "EQ low-pass, 200 Hz-20 kHz (double-click = 20 kHz, out of circuit)" },
    };

    for (size_t i = 0; i < eqDials.size(); ++i)
    {
        const auto& spec = specs[i];
        // The GAIN spec has `pan` set, so that dial is drawn with the pan look-and-feel. The
        // others use the knob look.
        juce::LookAndFeel_V4& lnf = spec.pan ? static_cast<juce::LookAndFeel_V4&> (panLnf) : knobLnf;
        eqDials[i] = std::make_unique<EqDial> (processor, prefix + spec.suffix, spec.caption, spec.decimal, spec.reset, lnf);
        eqDials[i]->slider.setTooltip (spec.tooltip);
        addAndMakeVisible (*eqDials[i]);
    }

    interactiveKey = makeTog ("INTERACTIVE", qcw::accent, qcw::accentOn,
                              qcw::utf8 ("Interactive EQ: the full node-editor graph \xe2\x80\x94 every channel's "
                                         "HPF/bell/LPF on one frequency display (the strips compress to rails "
                                         "while it is open)"));
    interactiveKey->setClickingTogglesState (false);
    interactiveKey->onClick = [this] { if (onInteractive) onInteractive(); };

    if (hasSc)
    {
        scKey = makeTog ("SC", qcw::accent, qcw::accentOn,
                         "Sidechain duck: this strip ducks away from a SOURCE strip (threshold / attack / "
                         "release / depth, optional band)");
        scKey->setClickingTogglesState (false);
        scKey->onClick = [this] { if (onSc) onSc(); };
        // refreshScButton reads this pointer later. If the parameter is missing, it stays null and
        // the SC key acts as if no source is chosen.
        scSrcRaw = processor.parameterTree().getRawParameterValue (prefix + strips::ids::scSrc);
    }
}

void Strip::buildUserKeys()
{
    driveKey = makeTog ("DRIVE", qcw::accent, qcw::accentOn,
                        "Engage the drive stage (the flavour is picked in the designer)");
    // On user strips DRIVE does not toggle by itself. onUserDrive decides, and applyView shows the
    // key from userDriveOn.
    driveKey->setClickingTogglesState (false);
    driveKey->onClick = [this] { if (onUserDrive) onUserDrive(); };

    tweakKey = makeTweakKey();

    removeKey = std::make_unique<SquareButton> (qcw::utf8 ("\xc3\x97"), qcw::oxbloodHi, qcw::bone);
    removeKey->setName ("cardRemove");
    removeKey->setClickingTogglesState (false);
    removeKey->setTooltip ("Remove this channel (asks first; removal is one Cmd+Z undo)");
    removeKey->onClick = [this] { if (onRemove) onRemove(); };
    addAndMakeVisible (*removeKey);
}

void Strip::buildGate (EditorSurface& processor, KnobLnf& knobLnf)
{
    gateKey = makeTog ("GATE", qcw::accent, qcw::accentOn,
                       "Noise gate on the DI input, before the split (fixed 0.5 ms open / 50 ms hold / 120 ms "
                       "release; experts only)");
    // The gate ids carry no strip prefix: RAW's gate uses a single global gate_on / gate_thresh
    // pair.
    gateAttachment = attach (processor.parameterTree(), "gate_on", *gateKey);

    threshDial = std::make_unique<EqDial> (processor, "gate_thresh", "THRESH", true, -60.0f, knobLnf);
    threshDial->slider.setTooltip ("Gate threshold, -80..-30 dBFS (double-click = -60)");
    addAndMakeVisible (*threshDial);
}

void Strip::buildPanKnob (EditorSurface& processor, const juce::String& prefix, PanLnf& panLnf)
{
    panKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    panKnob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    panKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    panKnob.setLookAndFeel (&panLnf);
    panKnob.setDoubleClickReturnValue (true, 0.0);
    panKnob.setTooltip ("Pan");
    addAndMakeVisible (panKnob);

    if (processor.parameterTree().getParameter (prefix + strips::ids::pan) != nullptr)
        panAttachment = std::make_unique<SliderAttachment> (processor.parameterTree(), prefix + strips::ids::pan, panKnob);
    panParameter = processor.parameterTree().getParameter (prefix + strips::ids::pan);
    // Listening to the knob lets mouseUp here open the value entry on a plain click. mouseMove and
    // mouseDrag skip the knob's events.
    panKnob.addMouseListener (this, false);
}

//==============================================================================
void Strip::setPowered (bool isOn)
{
    powered = isOn;
    applyFaderColours();
    fader.repaint();
    repaint();
}

void Strip::applyFaderColours()
{
    fader.setColour (juce::Slider::trackColourId, powered ? qcw::accent : qcw::sigOff);
    fader.setColour (juce::Slider::thumbColourId, powered ? qcw::accent : qcw::mute);
    fader.setColour (juce::Slider::backgroundColourId, qcw::rule);
}

void Strip::applyView()
{
    const bool normal = isNormal();
    // The fader view needs a normal card with the EQ view closed. The EQ dials use the opposite
    // condition, so the two views never show together.
    const bool faderView = normal && ! eqView;

    fader.setVisible (faderView);
    if (hasPan)
        panKnob.setVisible (faderView);

    for (auto* key : { soloKey.get(), muteKey.get(), eqKey.get(), scKey.get(), octKey.get(), removeKey.get(), abKey.get() })
        show (key, normal);

    show (phaseKey.get(), normal && expert);
    show (gateKey.get(), faderView && expert);
    show (threshDial.get(), faderView && expert);

    // On user strips DRIVE shows only when userDriveOn is set, and TWEAK also needs
    // userDriveEngaged. On other strips both follow the fader view alone.
    const bool driveShown = faderView && (! isUser || userDriveOn);
    show (driveKey.get(), driveShown);
    show (tweakKey.get(), driveShown && (! isUser || userDriveEngaged));

    for (auto& dial : eqDials)
        show (dial.get(), normal && eqView);
    show (interactiveKey.get(), normal && eqView);

    if (powerButton != nullptr)
    {
        // on a rail outside the map view a click on the glyph reaches the card (power back on)
        const bool takesClicks = normal || graphMode;
        powerButton->setInterceptsMouseClicks (takesClicks, takesClicks);
    }
}

bool Strip::isEqFlat() const
{
    // Cards without EQ dials (RAW) count as flat. Otherwise the EQ is flat when HPF sits at 20 Hz,
    // the bell gain is within ±0.05 dB and LPF is at 20 kHz or above, with small tolerances for
    // slider rounding.
    if (eqDials[0] == nullptr)
        return true;
    return eqDials[0]->slider.getValue() <= 20.01
        && std::abs (eqDials[2]->slider.getValue()) < 0.05
        && eqDials[3]->slider.getValue() >= 19995.0;
}

void Strip::refreshEqButton()
{
    refreshAttentionKey (eqKey.get(), ! isEqFlat(), eqView, eqAmber);
}

void Strip::refreshScButton()
{
    // A raw source value above 0.5 (choice 1 or later) counts as a chosen source. Choice 0 counts
    // as none.
    const bool sourceChosen = scSrcRaw != nullptr && scSrcRaw->load (std::memory_order_relaxed) > 0.5f;
    refreshAttentionKey (scKey.get(), sourceChosen, scPanelOpen, scAmber);
}

void Strip::openGainEntry()
{
    // The typed entry only opens on a normal card in fader view that has a gain parameter.
    if (! isNormal() || eqView || gainParameter == nullptr)
        return;
    entry.open (*this, readoutArea, gainParameter, juce::String (fader.getValue(), 1), {});
}

//==============================================================================
void Strip::resized()
{
    // Both looks keep a 1 px border. The full card also keeps 8 px side margins.
    if (railed || graphMode)
        layoutRail (getLocalBounds().reduced (1));
    else
        layoutCard (getLocalBounds().reduced (1).reduced (8, 0));
}

void Strip::layoutRail (juce::Rectangle<int> a)
{
    // The bottom 30 px holds the power glyph. The rest, less 12 px on top and 2 px below, is the
    // name area that paintRail draws rotated.
    const auto bottom = a.removeFromBottom (30);
    if (powerButton != nullptr)
        powerButton->setBounds (centredIn (bottom, 24, 24));
    a.removeFromTop (12);
    a.removeFromBottom (2);
    nameArea = a;
}

void Strip::layoutCard (juce::Rectangle<int> a)
{
    const int w = getWidth();
    a.removeFromTop (8);
    nameArea = a.removeFromTop (20);

    // Placed from the card's own width, so the remove key sits in the top-right corner whatever
    // the margins are.
    if (removeKey != nullptr)
        removeKey->setBounds (w - 24, 5, 18, 18);

    a.removeFromTop (5);
    auto row1 = a.removeFromTop (22);
    juce::Array<juce::Component*> row1Keys;
    for (auto* key : { muteKey.get(), soloKey.get(), eqKey.get(), octKey.get() })
        if (key != nullptr)
            row1Keys.add (key);
    const int n = row1Keys.size();
    // soloKey is always created, so n is at least 1. Example: a 100 px row with three keys gives
    // (100-6)/3 = 31 px each, with 3 px gaps.
    const int keyWidth = (row1.getWidth() - 3 * (n - 1)) / n;
    for (auto* key : row1Keys)
    {
        key->setBounds (row1.removeFromLeft (keyWidth));
        row1.removeFromLeft (3);
    }

    a.removeFromTop (8);
    auto row2 = a.removeFromTop (22);
    if (gateKey != nullptr)
        gateKey->setBounds (centredIn (row2, juce::jmin (64, row2.getWidth()), 22));
    if (driveKey != nullptr && tweakKey != nullptr)
    {
        // DRIVE takes the left half less the 3 px gap, and TWEAK takes the rest.
        driveKey->setBounds (row2.removeFromLeft ((row2.getWidth() - 3) / 2));
        row2.removeFromLeft (3);
        tweakKey->setBounds (row2);
    }

    a.removeFromTop (10);
    const auto band = a.removeFromBottom (26);
    // The bottom band is laid out before the views, so it keeps its place at the bottom in both
    // the fader view and the EQ view.
    layoutBottomBand (band, a.getRight());
    a.removeFromBottom (6);

    if (eqView)
    {
        auto eq = a.reduced (4, 2);
        if (interactiveKey != nullptr)
            interactiveKey->setBounds (eq.removeFromBottom (22));
        eq.removeFromBottom (4);
        // Example: 200 px of EQ space gives four 50 px dials stacked from the top.
        const int dialHeight = eq.getHeight() / 4;
        for (auto& dial : eqDials)
            if (dial != nullptr)
                dial->setBounds (eq.removeFromTop (dialHeight));
        return;
    }

    layoutFaderView (a);
}

// Power at the left, Ø at the right, SC before Ø, A/B centred. On cards
// narrower than about 102 the SC key would lie over the power button: then the
// two share the room left of Ø side by side (SC at least 22 wide, the power
// button giving up its empty margin first), so both stay clickable.
void Strip::layoutBottomBand (juce::Rectangle<int> band, int right)
{
    const int w = getWidth();
    const int cy = band.getCentreY();
    auto power = juce::Rectangle<int> (1, cy - 17, 34, 34);
    auto sc = juce::Rectangle<int> (w - 67, cy - 11, 34, 22);

    if (powerButton != nullptr && scKey != nullptr && sc.intersects (power))
    {
        constexpr int gap = 2, minScWidth = 22, minPowerWidth = 22;
        const int span = sc.getRight() - power.getX();
        // Example: at w=90, SC spans 23..57 and power spans 1..35, so span is 56. SC gets
        // jlimit(22, 34, 20) = 22 and power gets 32, leaving a 2 px gap.
        int scWidth = juce::jlimit (minScWidth, 34, span - gap - power.getWidth());
        int powerWidth = span - gap - scWidth;
        // Example: at w=70 the span is 36. Power would get only 12, so both split (36-2)/2 = 17
        // each.
        if (powerWidth < minPowerWidth)
            powerWidth = scWidth = (span - gap) / 2;
        power.setWidth (powerWidth);
        sc.setLeft (sc.getRight() - scWidth);
    }

    if (powerButton != nullptr)
        powerButton->setBounds (power);
    if (scKey != nullptr)
        scKey->setBounds (sc);
    if (phaseKey != nullptr)
        phaseKey->setBounds (right - 20, cy - 10, 20, 20);
    if (abKey != nullptr)
        abKey->setBounds (centredIn (band, 48, 22));
}

void Strip::layoutFaderView (juce::Rectangle<int> area)
{
    const auto knobRow = area.removeFromBottom (52);
    if (hasPan)
        panKnob.setBounds (centredIn (knobRow, 52, 52));
    if (threshDial != nullptr)
        threshDial->setBounds (centredIn (knobRow, 52, 52));

    readoutArea = area.removeFromBottom (22);
    area.removeFromBottom (8);

    const int t = area.getY(), h = area.getHeight();
    // The 57 px block holds the fader column, the 19 px scale at +30 and the 8 px meter at +49,
    // centred across the area.
    const int bx = area.getX() + (area.getWidth() - 57) / 2;
    fader.setBounds (bx - 14, t - 8, 58, h + 16); // thumb travel then matches the meter
    scaleArea = { bx + 30, t, 19, h };
    meterArea = { bx + 49, t, 8, h };
}

//==============================================================================
int Strip::litSegments (float level, bool isPowered)
{
    if (! isPowered || ! std::isfinite (level))
        return 0;
    // Level is a 0..1 fraction of the 22 segments. For example, 0.5 lights 11. An unpowered strip
    // or a non-finite level lights none.
    return juce::jlimit (0, numSegments, juce::roundToInt (numSegments * level));
}

juce::Colour Strip::segmentColour (int j)
{
    // Each segment's top in dB: j=15 is about -7.6 dB (green), j=16 and j=17 are amber, and j=18
    // is about +2.2 dB and above (red).
    const float topDb = (float) (j + 1) * meterSpanDb / (float) numSegments + meterFloorDb;
    if (topDb >= 0.0f)  return qcw::oxbloodHi;
    if (topDb >= -6.0f) return qcw::amber;
    return qcw::vu;
}

void Strip::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat().reduced (1.5f);
    // The 1.5 px inset can make a tiny card's size negative. Clamping keeps the rounded fills
    // valid.
    r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));

    if (railed || graphMode)
        paintRail (g, r);
    else
        paintCard (g, r);
}

void Strip::paintRail (juce::Graphics& g, juce::Rectangle<float> r)
{
    // In graph mode a powered strip draws as a live rail. A railed strip keeps the dim body even
    // there.
    const bool live = graphMode && ! railed;
    const bool hover = isMouseOver (true);

    fillDropShadow (g, r, 0.35f);
    auto body = live ? qcw::ink2.colour() : juce::Colour (0x26, 0x28, 0x2c);
    if (hover)
        body = body.brighter (0.1f);
    fillTintedBody (g, r, body, tint.withAlpha (live ? 0.22f : 0.12f));

    if (graphFocused)
    {
        g.setColour (qcw::accent);
        g.drawRoundedRectangle (r, cornerRadius, 1.5f);
    }
    else
    {
        g.setColour (hover ? qcw::mute : qcw::rule);
        g.drawRoundedRectangle (r, cornerRadius, 1.0f);
    }

    const juce::Colour nameColour = graphFocused ? qcw::bone : ((hover || live) ? qcw::mute2 : qcw::mute);
    g.setColour (nameColour.interpolatedWith (tint, 0.5f));
    g.setFont (qcw::mono (13.0f, true));

    const auto centre = nameArea.getCentre().toFloat();
    juce::Graphics::ScopedSaveState saved (g);
    // Rotates -90° about the name area's centre so the name reads bottom to top. The swapped width
    // and height of `upright` fill the tall area once turned.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    const auto upright = juce::Rectangle<int> (nameArea.getHeight(), nameArea.getWidth()).withCentre (nameArea.getCentre());
    g.drawFittedText (displayName, upright, juce::Justification::centred, 1);
}

void Strip::paintCard (juce::Graphics& g, juce::Rectangle<float> r)
{
    fillDropShadow (g, r, 0.45f);
    // User cards brighten on hover to show they can be dragged.
    fillTintedBody (g, r, isUser && isMouseOver (false) ? qcw::ink2.brighter (0.1f) : qcw::ink2.colour(), tint.withAlpha (0.1f));

    // a sheen that has faded out 110 px down the card, so only that top part is filled
    constexpr float sheenDepth = 110.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, r.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, r.getY() + sheenDepth, false));
    juce::Path sheen;
    sheen.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), juce::jmin (r.getHeight(), sheenDepth), cornerRadius, cornerRadius,
                               true, true, false, false);
    g.fillPath (sheen);
    g.setColour (qcw::rule);
    g.drawRoundedRectangle (r, cornerRadius, 1.0f);

    g.setFont (nameFont());
    const bool showDesign = isUser && designHover;
    // Hovering a user card's name swaps the text for DESIGN, and clicking there calls onDesign
    // (see mouseUp).
    const auto name = showDesign ? juce::String ("DESIGN") : displayName;
    g.setColour (showDesign ? qcw::accent : qcw::bone);
    g.drawFittedText (name, nameTextArea (name), juce::Justification::centred, 1);

    if (eqView)
        return;

    paintMeter (g);
    paintScale (g);
    paintReadout (g);
}

juce::Rectangle<int> Strip::nameTextArea (const juce::String& text) const
{
    if (removeKey == nullptr || ! removeKey->isVisible())
        return nameArea;

    constexpr int gapToKey = 3;
    const int clearRight = removeKey->getX() - gapToKey;
    const int overlap = nameArea.getRight() - clearRight;
    if (overlap <= 0)
        return nameArea;

    // First tries narrowing both sides by the overlap with the remove key, so the name stays
    // centred. If the text no longer fits, it falls back to the full area cut off just left of the
    // key.
    const auto centred = nameArea.reduced (overlap, 0);
    if (qcw::textWidth (nameFont(), text) <= (float) centred.getWidth())
        return centred;
    return nameArea.withRight (juce::jmax (nameArea.getX(), clearRight));
}

void Strip::paintMeter (juce::Graphics& g)
{
    const float x = (float) meterArea.getX(), bottom = (float) meterArea.getBottom();
    // 22 segments with 21 gaps of 2 px use 42 px for gaps. Each segment is s tall and is stacked
    // upward from the meter's bottom.
    const float s = (float) (meterArea.getHeight() - 42) / (float) numSegments;
    const int lit = litSegments (meterLevel, powered);

    for (int j = 0; j < numSegments; ++j)
    {
        g.setColour (j < lit ? segmentColour (j) : qcw::sigOff.colour());
        g.fillRect (x, bottom - s * (float) (j + 1) - 2.0f * (float) j, 8.0f, s);
    }
}

void Strip::paintScale (juce::Graphics& g)
{
    const auto area = scaleArea.toFloat();
    g.setFont (qcw::mono (8.0f, false));

    for (float mark : scaleMarks)
    {
        // Same dB scale as the meter. For example, 0 dB sits 60/72 of the height up from the
        // bottom.
        const float y = area.getBottom() - ((mark - meterFloorDb) / meterSpanDb) * area.getHeight();
        g.setColour (qcw::mute.withAlpha (0.75f));
        g.fillRect (area.getX(), y - 0.5f, 2.5f, 1.0f);
        g.fillRect (area.getRight() - 2.5f, y - 0.5f, 2.5f, 1.0f);

        g.setColour (mark == 0.0f ? qcw::mute2 : qcw::mute);
        g.drawText (juce::String ((int) mark), juce::Rectangle<float> (area.getX(), y - 5.0f, area.getWidth(), 10.0f),
                    juce::Justification::centred, false);
    }
}

void Strip::paintReadout (juce::Graphics& g)
{
    const double value = fader.getValue();
    // An unpowered strip greys the readout. Otherwise the colour follows the gain value.
    g.setColour (powered ? Knob::gainColour (value) : qcw::mute.colour());
    g.setFont (qcw::mono (17.0f, false));
    g.drawText (juce::String (value, 1), readoutArea, juce::Justification::centred, true);
}

//==============================================================================
void Strip::mouseMove (const juce::MouseEvent& e)
{
    // Only user cards in the normal look track hover over the name.
    if (e.eventComponent == &panKnob || ! isUser || ! isNormal())
        return;

    const bool over = nameArea.contains (e.getPosition());
    if (over != designHover)
    {
        designHover = over;
        repaint (nameArea);
    }
}

void Strip::mouseEnter (const juce::MouseEvent&)
{
    // Rails, graph-mode rails and user cards change look on hover, so they repaint on entry.
    if (railed || graphMode || isUser)
        repaint();
    if (graphMode && onGraphHover)
        onGraphHover (true);
}

void Strip::mouseExit (const juce::MouseEvent&)
{
    designHover = false;
    if (railed || graphMode || isUser)
        repaint();
    if (graphMode && onGraphHover)
        onGraphHover (false);
}

void Strip::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent == &panKnob || ! isUser || ! isNormal() || ! onDragMove)
        return;

    // A drag only starts after 5 px of movement. Once started, it continues until mouseUp, however
    // small later moves are.
    if (e.getDistanceFromDragStart() > 5)
        dragging = true;
    if (dragging)
        onDragMove (e);
}

void Strip::mouseUp (const juce::MouseEvent& e)
{
    // A release that ends a drag only reports onDragEnd and is not also treated as a click.
    if (dragging)
    {
        dragging = false;
        if (onDragEnd)
            onDragEnd();
        return;
    }

    if (e.eventComponent == &panKnob)
    {
        // A plain click on the pan knob, without a drag, opens typed entry over it with two
        // decimals.
        if (e.mouseWasClicked() && isNormal() && panParameter != nullptr)
            entry.open (panKnob, centredIn (panKnob.getLocalBounds(), 46, 18), panParameter,
                        juce::String (panKnob.getValue(), 2), {});
        return;
    }

    // A release outside the card cancels the click.
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    if (graphMode)
    {
        if (onGraphSelect)
            onGraphSelect();
        return;
    }

    // A rail click goes to onRailClick when one is set. Without it, only user rails go on to the
    // name check.
    if (railed)
    {
        if (onRailClick)
        {
            onRailClick();
            return;
        }
        if (! isUser)
            return;
    }

    if (isUser)
    {
        if (e.mouseWasClicked() && nameArea.contains (e.getPosition()))
        {
            if (onDesign)
                onDesign();
            return;
        }
        // A railed user card only answers a click on its name.
        if (railed)
            return;
    }

    // A click on the gain readout in fader view opens typed gain entry.
    if (! eqView && e.mouseWasClicked() && readoutArea.contains (e.getPosition()))
        openGainEntry();
}

} // namespace tdx
