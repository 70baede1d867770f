#pragma once

#include "editor/Dials.h"
#include "editor/EditorSurface.h"
#include "editor/Style.h"
#include "editor/ValueEntry.h"

#include <array>

namespace tdx
{
// The TWEAK panel: the drive character of one drive strip or user strip. Its voicing page shows the
// four macro knobs; its expert page adds the ten character values as rows. While the strip is not
// CUSTOM the rows mirror the effective values; the user's first touch of a row (drag, wheel,
// double-click or typed value) captures them into the strip's own values, zeroes the macros and
// switches CUSTOM on, all in the undo step of that touch. Changes made elsewhere (automation,
// presets, state restores, undo) never capture. Message thread only.
class DialInPanel : public juce::Component
{
public:
    using CharacterValues = EditorSurface::CharacterValues;
    using Snapshot = std::function<CharacterValues()>;

    // `prefix` is the strip's parameter prefix ("lofx57", "hih", "usr2", ...); `snapshot` returns its
    // ten effective character values.
    DialInPanel (EditorSurface&, const juce::String& prefix, const juce::String& stripName, PanLnf&, Snapshot snapshot);
    ~DialInPanel() override;

    // REVERT's visibility, the rows' values and texts, and the help highlighting for the mouse
    // where it is now. The owner's timer calls it on every tick.
    void refresh();
    // The same for a given mouse position (in the panel's coordinates).
    void refreshWithMouseAt (juce::Point<int> mouse);

    // Applies `expertPage`; the owner sets the flag first, and calls this only when it changes.
    void showPage();

    bool isCustom() const noexcept;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Weight of macro `macro` on character row `row`; 0 when it does not move that row.
    static float macroWeight (int macro, int row) noexcept;

    struct Row
    {
        ~Row();

        juce::Label nameLabel, valueLabel;
        GestureSlider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    Snapshot snapshot;
    juce::String title;
    std::function<void()> onClose;
    std::array<std::unique_ptr<Knob>, character::NUM_MACROS> knobs;
    std::array<juce::RangedAudioParameter*, character::NUM_MACROS> macroParams {};
    std::array<juce::RangedAudioParameter*, character::NUM_PARAMS> rowParams {};
    juce::RangedAudioParameter* customParam = nullptr;
    std::atomic<float>* customValue = nullptr;
    std::array<Row, character::NUM_PARAMS> rows;
    std::unique_ptr<SquareButton> revertButton, closeButton;
    ValueEntry entry;
    juce::Rectangle<int> titleArea, badgeArea;

    bool expertPage = false;
    bool helpHover = false;  // the editor's help mode: hovering shows macro weights
    int macroHighlight = -1; // a macro (0..3) whose rows are lit whatever the mouse does; -1 none

private:
    void buildKnobs (EditorSurface&, const juce::String& prefix, PanLnf&);
    void buildButtons();
    void buildRow (EditorSurface&, const juce::String& prefix, int index);

    // Writes the effective values into the strip's own, zeroes the macros and switches CUSTOM on.
    // `touchedRow`'s gesture is already open: it takes its value inside that gesture.
    void capture (int touchedRow);
    void mirrorRows();
    void highlight (juce::Point<int> mouse);
    void openTypedEntry (int row);
    int rowValueAt (juce::Point<int> position) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialInPanel)
};
} // namespace tdx
