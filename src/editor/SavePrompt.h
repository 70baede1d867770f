#pragma once

#include "editor/Style.h"

namespace tdx
{
// Asks for the name of a user preset, inside the editor. SAVE or Return saves, CANCEL or Escape
// dismisses. A name that leaves no file name is refused with a word why; a name whose file exists
// is saved only when its key, now REPLACE, is pressed again, after the prompt has said so.
class SavePrompt : public juce::Component
{
public:
    SavePrompt();

    // Shows the prompt with `name` selected in the field, and gives the field the keyboard focus.
    void open (const juce::String& name);
    void submit();
    void cancel();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress&) override;

    // The file a name would be saved as; an empty File when the name gives no file name.
    std::function<juce::File (const juce::String& name)> fileForName;
    // The trimmed name to save, handed over after the prompt has closed.
    std::function<void (const juce::String& name)> onSave;
    // Runs whenever the prompt closes.
    std::function<void()> onDismiss;

    juce::TextEditor nameEditor;
    std::unique_ptr<SquareButton> saveButton, cancelButton;
    juce::String message; // why a name is refused, or what saving it replaces

private:
    void close();
    void setMessage (const juce::String& text, bool asksToReplace);

    juce::String replacing; // the name the prompt asked about replacing
};
} // namespace tdx
