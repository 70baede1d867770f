#pragma once

#include "editor/EditorSurface.h"
#include "editor/Style.h"

#include <array>
#include <vector>

namespace tdx
{
// The designer: a user strip's name, profile and drive type, and its removal. The profile and drive
// boxes are bound to the strip's parameters; the name goes to the owner through `onRename`.
// A typed name is never lost while the strip lives: Return, focus loss and every way the designer
// closes hand a changed name to `onRename`; only Escape drops it, and so does the strip going away
// (automation, an undo or a preset switching it off), which takes its name with it. Message thread only.
class UserDesignPanel : public juce::Component
{
public:
    UserDesignPanel (EditorSurface&, int slot, ComboLnf&);
    ~UserDesignPanel() override;

    // The name field's placeholder (the profile's label), the title, and the field itself when the
    // stored name changed elsewhere (an undo) while nothing is being typed. Called on every timer tick.
    void refresh();

    // Hands the typed name, trimmed, to `onRename` when it differs from what the field was loaded
    // with and the strip is still active.
    void commitName();

    void paint (juce::Graphics&) override;
    void resized() override;

    EditorSurface& processor;
    const int slot; // 0..3
    juce::String title;
    juce::TextEditor nameEditor;
    juce::ComboBox driveBox, profileBox;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> attachments; // profile, drive
    std::atomic<float>* cabValue = nullptr;
    std::unique_ptr<SquareButton> removeButton;
    std::function<void (const juce::String&)> onRename;
    std::function<void()> onRemove;
    juce::Rectangle<int> titleArea, hintArea;
    std::array<juce::Rectangle<int>, 3> labelAreas; // NAME, PROFILE, DRIVE

private:
    juce::String prefix() const;
    juce::String storedName() const;
    void reloadName();
    bool hasPendingEdit() const;
    bool stripActive() const;
    void buildNameEditor();
    void addChoiceBox (juce::ComboBox&, const juce::String& suffix, ComboLnf&, const juce::String& tooltip);

    juce::String loadedName; // the field's text when last loaded or committed
    std::atomic<float>* activeValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserDesignPanel)
};
} // namespace tdx
