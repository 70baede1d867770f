#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

#include "editor/Analyzer.h"
#include "editor/DialInPanel.h"
#include "editor/Dials.h"
#include "editor/EditorSurface.h"
#include "editor/EqGraph.h"
#include "editor/GroupHeader.h"
#include "editor/HexLogo.h"
#include "editor/Overlays.h"
#include "editor/PresetMenu.h"
#include "editor/SavePrompt.h"
#include "editor/ScPanel.h"
#include "editor/StripArrangement.h"
#include "editor/StripCard.h"
#include "editor/Style.h"
#include "editor/UndoEngine.h"
#include "editor/UpdateCheck.h"
#include "editor/UserDesignPanel.h"

// The plug-in window: one fixed design of 1432 x 784 units, scaled uniformly and centred in
// whatever size the host gives the window.
class TundrelEditor : public juce::AudioProcessorEditor
{
public:
    explicit TundrelEditor (EditorSurface&);
    ~TundrelEditor() override;

    void paint (juce::Graphics&) override;
    // Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y redo; refused while a gesture or batch is open.
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    static constexpr int designWidth = 1432, designHeight = 784;
    static constexpr int minWidth = 788, minHeight = 431, maxWidth = 1862, maxHeight = 1019;
    static constexpr int openWidth = 1217, openHeight = 666;

    // The design scaled by the smaller of the two ratios and centred in a window of this size.
    static juce::AffineTransform designTransform (int width, int height);

    class Content;

    EditorSurface& editorSurface;
    std::unique_ptr<Content> content;
    std::unique_ptr<tdx::EditorLnf> editorLnf;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TundrelEditor)
};

// The main view: header band, strip cards under their group headers, bottom band with the
// spectrum and the master knobs, and the overlays. Everything it shows is built here, in this
// order, and laid out in design units. Message thread only.
class TundrelEditor::Content : public juce::Component, public juce::Timer
{
public:
    explicit Content (EditorSurface&);
    ~Content() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int numRows = 15;  // 0 RAW, 1..10 fixed strips in display order, 11..14 user strips
    static constexpr int firstUserRow = 11;

    //==============================================================================
    // Strip arrangement, power view and map view.
    void setParamGesture (const juce::String& parameterId, float plainValue);
    tdx::arrangement::UserOrder userOrder() const;
    void layoutStrips (bool animate);
    void layoutGroups();
    void applyPowerView (bool animate);
    void setGraphView (bool show, int focus);

    // Power links: each leaves one undo step with the click that caused it.
    void stripPowerToggled (int row);
    void railClicked (int row);
    void groupPowerChanged (int group, bool on);

    // Drag reorder of the user cards.
    void userCardDragged (int slot, const juce::MouseEvent&);
    void userCardDropped();

    // Panels: TWEAK below the cards, the SC panel and the designer beside a card over a scrim.
    void toggleDialIn (int driveSlot);
    void toggleUserDialIn (int slot);
    void toggleScPanel (int row);
    void openDesigner (int slot);
    void toggleDesigner (int slot);
    juce::Rectangle<int> besideCard (int row, juce::Point<int> size) const; // a side panel's place
    void closeDialIn();
    void closeScPanel();
    void closeDesigner();
    // Where the TWEAK panel sits: the area below the cards, taller on its expert page.
    juce::Rectangle<int> dialInBounds() const;
    // TWEAK keys lit for the strip whose TWEAK panel is open, and only for it.
    void refreshTweakKeys();

    // User strips: each operation is one undo step.
    void addUserStrip();
    void confirmRemoveUser (int slot);
    void removeUser (int slot);
    void renameUser (int slot, const juce::String& name);
    void userDriveClicked (int slot);
    void refreshUserDriveKeys();

    // The preset box.
    void rebuildPresetMenu();
    void presetChosen();
    void openSavePrompt();
    void saveUserPreset (const juce::String& name);
    void importSonderliftPreset (const juce::File&);
    void showNotice (const juce::String& title, const juce::String& body);

    // Header keys that mirror the state.
    bool helpMode() const;
    bool analyzerOn() const;
    void applyHelpMode();
    void refreshFreqButton();
    void refreshExpertButton();
    void freqClicked();
    void expertClicked();
    void helpClicked();
    void sysClicked();

    //==============================================================================
    // What a row is.
    int rowGroup (int row) const;
    juce::String rowPrefix (int row) const;
    bool isRowPowered (int row) const;
    bool isLiveMember (int row) const;
    bool isGroupPowered (int group) const;
    bool isUserActive (int slot) const;
    tdx::Strip& userCard (int slot) const;

    //==============================================================================
    EditorSurface& processor;
    tdx::UndoEngine undoEngine;
    tdx::FaderLnf faderLnf;
    tdx::KnobLnf knobLnf;
    tdx::PanLnf panLnf;
    tdx::ComboLnf comboLnf;
    juce::Image background;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::OwnedArray<tdx::GroupHeader> groupHeaders;
    juce::Rectangle<int> groupBand;
    std::unique_ptr<tdx::HexLogo> logo;
    juce::Label titleLabel, outputModeLabel;
    juce::ComboBox presetBox;
    int factoryCount = 0;
    juce::Array<juce::File> userPresetFiles;
    tdx::SavePrompt savePrompt;
    std::unique_ptr<tdx::Scrim> saveScrim;
    std::unique_ptr<juce::FileChooser> importChooser;
    tdx::NoticePanel noticePanel;
    juce::OwnedArray<tdx::Strip> stripCards;
    std::array<int, numRows> posToChannel {};
    std::array<int, strips::numStrips> channelToPos {};
    juce::Rectangle<int> stripArea;
    std::array<std::atomic<float>*, numRows> rowMute {};
    std::unique_ptr<tdx::Analyzer> analyzerView;
    std::unique_ptr<tdx::EqGraph> eqGraph;
    bool graphView = false;
    std::unique_ptr<tdx::SquareButton> freqButton, sysButton, expertButton, helpButton, eqMapButton;
    juce::String lastDemo;
    std::unique_ptr<tdx::InfoPanel> infoPanel;
    std::unique_ptr<tdx::DialInPanel> dialInPanel;
    int dialInIndex = -1; // drive slot 0..4, 100 + user slot, -1 none
    std::unique_ptr<tdx::ScPanel> scPanel;
    std::unique_ptr<tdx::Scrim> scScrim;
    int scRow = -1;
    juce::Rectangle<int> dialInArea;
    std::unique_ptr<tdx::Knob> inputKnob, glueKnob, outputKnob;
    std::unique_ptr<tdx::SquareButton> inLimitButton, outLimitButton;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> limitAttachments;
    juce::HyperlinkButton updateLink;
    std::unique_ptr<tdx::UpdateCheck> updateCheck; // after the link it shows, so it goes first
    float cpuLoad = 0.0f;
    float rawMeter = 0.0f;
    std::array<float, strips::numStrips> channelMeter {};
    std::unique_ptr<tdx::PlusCard> plusCard;
    std::unique_ptr<tdx::UserDesignPanel> designerPanel;
    std::unique_ptr<tdx::Scrim> designerScrim;
    tdx::ConfirmPanel confirmPanel;
    std::unique_ptr<tdx::Scrim> confirmScrim;
    int designerSlot = -1;
    juce::String lastUsrOrder { "0,1,2,3" };
    tdx::arrangement::UserOrder liveUserOrder { 0, 1, 2, 3 };
    bool reorderDragging = false;
    juce::String dragBaseOrder; // "usrOrder" when the drag began; a drop after it changed is abandoned
    std::array<int, strips::numUserStrips> lastDrive {}; // last drive above OFF seen per user strip
    std::array<int, 3> ruleY {};

private:
    void buildHeader();
    void buildStripCards();
    void wireChannelCard (tdx::Strip&, int channel);
    void wireUserCard (tdx::Strip&, int slot);
    void wirePowerLinks();
    void buildGroupHeaders();
    void buildSpectrumAndMap();
    void buildHeaderKeys();
    void buildOverlays();
    void buildPresetBox();
    void buildSavePrompt();
    void buildUpdateLink();
    void buildMasterSection();
    void buildBackground();
    void paintBackground (juce::Graphics&);

    void layoutHeader (juce::Rectangle<int> header);
    void layoutBottomBand (juce::Rectangle<int> band);
    void layoutMapView (const std::vector<int>& rows);
    void layoutStripView (const std::vector<int>& rows, bool animate);
    std::vector<int> cardsInOrder() const; // rows, left to right

    bool syncUserCard (int row);
    bool syncRail (int row);
    void railCard (int row, bool rail);
    void syncPlusCard();
    void setCardGraphMode (tdx::Strip&, bool on);
    void showMap (bool show, int focus);
    void keepOverlaysInFront();
    void refreshGraphFocus();
    void leaveUserStrip (int slot);
    void powerMembersOn (int group);
    bool anyOtherMemberPowered (int group, int exceptRow) const;
    void showBelowPanels();

    juce::String usrOrderText() const;
    juce::String stripName (int channel) const;
    void showScrim (std::unique_ptr<tdx::Scrim>&, std::function<void()> onClick);
    void openDialIn (int index, const juce::String& prefix, const juce::String& name,
                     tdx::DialInPanel::Snapshot snapshot);
    void resetUserStrip (const juce::String& prefix);
    std::atomic<float>* userDriveRaw (int slot) const;

    // The timer's steps.
    void refreshMeters();
    void refreshUserNames();
    void refreshPanels();
    void refreshCardKeys();
    void syncExpertPage (bool expert);
    void runDemoHook();
    void showImportNoteDemo();
    void refreshStatistics();
    std::unique_ptr<tdx::SquareButton> makeHeaderKey (const juce::String& text, juce::Colour on, juce::Colour onText,
                                                      bool toggles, const juce::String& tooltip);

    std::array<std::atomic<float>*, strips::numUserStrips> userActiveRaw {};
    std::array<std::atomic<float>*, strips::numGroups> groupPowerRaw {};
    std::atomic<float>* analyzerRaw = nullptr;
    juce::Image scaledBackground; // `background` at the scale the view was last painted at

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};
