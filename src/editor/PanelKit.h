#pragma once

#include "editor/Style.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

// Small pieces the editor's floating panels share: reading raw values as table indices, showing
// user-typed names, the panel frame, the combo-box set-up and deferred callbacks.
namespace tdx
{
// A user strip's name is at most this long.
inline constexpr int maxNameLength = 18;

// A raw parameter value as an index into a table of `count` entries: truncated toward zero and
// clamped into the table; 0 when the value is missing or not finite (casting NaN to int is undefined).
int indexFromRaw (float raw, int count) noexcept;
int indexFromRaw (const std::atomic<float>* raw, int count) noexcept;

// A name as it may be drawn: control characters made blanks, blanks trimmed, at most maxNameLength characters.
juce::String shownName (const juce::String& name);

// Writes a plain value as one complete gesture; a missing parameter or a value that is not finite writes nothing.
void writePlainAsGesture (juce::RangedAudioParameter*, float plainValue);

// Rounded ink body with the accent outline, optionally over a drop shadow.
void paintPanelFrame (juce::Graphics&, juce::Rectangle<int> bounds, bool withShadow);

// A push button: it does not toggle, so it is drawn as an off key (brighter while hovered).
std::unique_ptr<SquareButton> makePushKey (const juce::String& text, juce::Colour onColour, juce::Colour onTextColour,
                                           const juce::String& tooltip);

// A key that does not toggle and is always drawn in its on colours.
std::unique_ptr<SquareButton> makeLitKey (const juce::String& text, juce::Colour onColour, juce::Colour onTextColour,
                                          const juce::String& tooltip);

// The panels' combo-box look, its popup kept inside the plug-in window, and the choices of
// `parameter` as items 1..n (no items when it is missing or not a choice).
void setUpChoiceBox (juce::ComboBox&, ComboLnf&, juce::RangedAudioParameter* parameter, const juce::String& tooltip);

// The panels' text-field look: bold mono on ink, the accent outline while it has the focus.
void dressTextField (juce::TextEditor&);

// Runs `action` once the current event is done, if `component` still exists then. A callback that
// may end in its own component's deletion goes through here.
void deferWhileAlive (juce::Component& component, std::function<void()> action);
} // namespace tdx
