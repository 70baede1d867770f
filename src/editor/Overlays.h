#pragma once

#include "editor/Style.h"

namespace tdx
{
// Background, outline and title shared by every overlay panel; returns the content area.
juce::Rectangle<int> paintOverlayFrame (juce::Graphics&, const juce::Component& panel, const juce::String& title);

// An invisible click catcher laid behind side panels and dialogs.
class Scrim : public juce::Component
{
public:
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onClick;
};

// Asks before something is removed; REMOVE / Return confirm, CANCEL / Escape dismiss.
class ConfirmPanel : public juce::Component
{
public:
    ConfirmPanel();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress&) override;

    juce::String title, body;
    std::unique_ptr<SquareButton> removeButton, cancelButton;
    std::function<void()> onConfirm, onDismiss;

private:
    void confirm();
    void cancel();
};

// The engine statistics, one "key|value" entry per line, with a COPY key for bug reports.
class InfoPanel : public juce::Component
{
public:
    InfoPanel();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // What COPY puts on the clipboard: a heading line, then each key padded to 13 columns and its value.
    static juce::String clipboardText (const juce::StringArray& lines);

    std::function<void()> onDismiss;
    juce::StringArray lines;
    std::unique_ptr<SquareButton> copyButton;

private:
    void copyToClipboard();
};

// A titled message shown until it is clicked.
class NoticePanel : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::String title, body;
};
} // namespace tdx
