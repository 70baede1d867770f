#pragma once

#include "editor/Style.h"
#include "editor/Dials.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

class EditorSurface;

namespace tdx
{

// The card of one strip in the main view: name, fader with meter and scale,
// typed gain read-out, keys, pan knob and an EQ view with four dials. It binds
// its own controls to parameters; what concerns other cards or panels goes to
// the owner through the callback members.
class Strip : public juce::Component
{
public:
    Strip (EditorSurface&, const juce::String& prefix, const juce::String& displayName,
           bool hasDrive, bool hasOct, bool hasPan, bool hasAB, bool hasGate,
           bool isChannel, bool isUser, bool hasSc,
           juce::Colour tint, FaderLnf&, KnobLnf&, PanLnf&);

    // The kinds of card the main view builds, read from the strip tables.
    struct Kind
    {
        juce::String prefix, name;
        bool hasDrive = false, hasOct = false, hasPan = false, hasAB = false, hasGate = false,
             isChannel = false, isUser = false, hasSc = false;
        int group = 0;
    };
    static Kind rawKind();
    static Kind channelKind (int channel, bool stereoOutput); // a row of strips::channels
    static Kind userKind (int slot, bool stereoOutput);       // 0..3

    Strip (EditorSurface&, const Kind&, FaderLnf&, KnobLnf&, PanLnf&);
    ~Strip() override;

    std::unique_ptr<SquareButton> makeTog (const juce::String& text, juce::Colour onColour,
                                           juce::Colour onTextColour, const juce::String& tooltip);

    // Shows and hides the children from the view flags.
    void applyView();
    // Recolour the EQ and SC keys; the owner calls them every timer tick.
    void refreshEqButton();
    void refreshScButton();
    // Opens the typed gain entry over the read-out.
    void openGainEntry();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Lit meter segments (of 22) for a meter level 0..1.
    static int litSegments (float level, bool powered);
    // Colour of lit meter segment j (0 = lowest).
    static juce::Colour segmentColour (int j);

    const bool hasDrive, hasOct, hasPan, hasAB, hasGate, isChannel, isUser, hasSc;
    juce::String displayName;
    const juce::Colour tint;

    GestureSlider fader, panKnob; // a hidden or destroyed card ends its drag's gesture
    std::unique_ptr<PowerButton> powerButton;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    std::unique_ptr<SquareButton> muteKey, soloKey, phaseKey, octKey, driveKey, abKey,
                                  eqKey, interactiveKey, scKey, gateKey;
    std::unique_ptr<EqDial> threshDial;
    std::atomic<float>* scSrcRaw = nullptr;
    juce::RangedAudioParameter* gainParameter = nullptr;
    juce::RangedAudioParameter* panParameter = nullptr;
    ValueEntry entry;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<SliderAttachment> gainAttachment, panAttachment;
    std::unique_ptr<ButtonAttachment> muteAttachment, soloAttachment, phaseAttachment,
                                      octAttachment, fuzzAttachment, gateAttachment;
    std::unique_ptr<SquareButton> tweakKey, removeKey;
    std::array<std::unique_ptr<EqDial>, 4> eqDials; // HPF, FREQ, GAIN, LPF

    std::function<void()> onTweak, onDesign, onRemove;
    std::function<void (const juce::MouseEvent&)> onDragMove;
    std::function<void()> onDragEnd, onUserDrive;
    bool dragging = false;
    bool userDriveOn = false;      // a user strip's DRIVE key shows: its drive is on, or one is remembered
    bool userDriveEngaged = false; // a user strip's drive is above OFF: only then does TWEAK show
    bool designHover = false;
    std::function<void()> onSc, onRailClick, onPowerToggled, onInteractive, onGraphSelect;
    std::function<void (bool)> onGraphHover;

    // View flags written by the owner (eqView and the amber memories by the card itself).
    bool railed = false, graphMode = false, graphFocused = false, eqView = false, expert = false,
         eqAmber = false, scPanelOpen = false, scAmber = false;
    bool powered = true;
    float meterLevel = 0.0f;

    juce::Rectangle<int> nameArea, readoutArea, meterArea, scaleArea;

    // Where a name text is drawn: nameArea, narrowed to stay clear of the remove key. The text
    // stays centred over the card while it fits beside the key, else it moves left of the key.
    juce::Rectangle<int> nameTextArea (const juce::String& text) const;

private:
    using Attachment = std::unique_ptr<ButtonAttachment>;

    void buildFader (EditorSurface&, const juce::String& prefix, FaderLnf&);
    void buildPower (EditorSurface&, const juce::String& prefix);
    void buildDriveKeys (const juce::String& prefix, juce::AudioProcessorValueTreeState&);
    void buildEqControls (EditorSurface&, const juce::String& prefix, KnobLnf&, PanLnf&);
    void buildUserKeys();
    void buildGate (EditorSurface&, KnobLnf&);
    void buildPanKnob (EditorSurface&, const juce::String& prefix, PanLnf&);
    std::unique_ptr<SquareButton> makeTweakKey();
    Attachment attach (juce::AudioProcessorValueTreeState&, const juce::String& id, juce::Button&);

    bool isNormal() const noexcept { return ! railed && ! graphMode; }
    bool isEqFlat() const;
    void setPowered (bool isOn);
    void applyFaderColours();

    void layoutRail (juce::Rectangle<int> a);
    void layoutCard (juce::Rectangle<int> a);
    void layoutBottomBand (juce::Rectangle<int> band, int right);
    void layoutFaderView (juce::Rectangle<int> area);

    void paintRail (juce::Graphics&, juce::Rectangle<float> r);
    void paintCard (juce::Graphics&, juce::Rectangle<float> r);
    void paintMeter (juce::Graphics&);
    void paintScale (juce::Graphics&);
    void paintReadout (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Strip)
};

} // namespace tdx
