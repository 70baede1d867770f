#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

namespace tdx
{
// A small text field laid over a read-out, in which the user types a parameter's value.
// Return, focus loss or a press anywhere else writes the value as one complete gesture, a press
// before it reaches the control pressed; Escape abandons it. Closing hands the keyboard focus to
// the control or the editor it sits in. Other windows, other editors of the plug-in among them,
// keep their keys, wheel, hover and focus while it is open.
class ValueEntry
{
public:
    ValueEntry() = default;
    ~ValueEntry();

    // Opens a field over `area` (in `anchor`'s coordinates) on the anchor's parent, holding `text`
    // selected. `toParam`, when set, converts the typed number into parameter units. `beforeWrite`,
    // when set, runs inside the value's gesture just before the value is written, so what it writes
    // lands in the same undo step.
    void open (juce::Component& anchor, juce::Rectangle<int> area, juce::RangedAudioParameter* parameter,
               const juce::String& text, std::function<double (double)> toParam,
               std::function<void()> beforeWrite = {});

    // Safe to call from inside the field's own callbacks.
    void close();

    juce::TextEditor* field() const noexcept { return editor.get(); }

    // The number a typed text stands for ("2k" is 2000, "-3db" is -3); empty when it has none.
    static std::optional<double> parse (const juce::String& typed);

    // Where the field goes: at least 52 x 18 around `area`, kept inside `parent`.
    static juce::Rectangle<int> placeField (juce::Rectangle<int> area, juce::Rectangle<int> parent);

private:
    void commit (juce::RangedAudioParameter& parameter, const std::function<double (double)>& toParam,
                 const std::function<void()>& beforeWrite);

    std::unique_ptr<juce::TextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (ValueEntry)
};
} // namespace tdx
