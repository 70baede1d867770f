/*
 * Helpers the floating panels share: turning raw parameter values into table indices, cleaning
 * user-typed names for drawing, writing a plain value as one host gesture, painting the rounded
 * panel frame, building push and lit keys, and dressing combo boxes and text fields.
 * deferWhileAlive posts work to the message queue and drops it if its component is gone by the
 * time it runs.
 */
#include "editor/PanelKit.h"
#include "editor/UndoEngine.h"

#include <cmath>

namespace tdx
{
int indexFromRaw (float raw, int count) noexcept
{
    // Examples with count 4: raw 2.9 truncates to 2; raw -0.5 truncates to -0 and is clamped to 0;
    // raw 7 is clamped to 3; NaN or a count of 0 gives 0.
    if (count <= 0 || ! std::isfinite (raw))
        return 0;

    // Clamped as a float first, so the cast is always defined.
    return (int) juce::jlimit (0.0f, (float) (count - 1), std::trunc (raw));
}

int indexFromRaw (const std::atomic<float>* raw, int count) noexcept
{
    // A relaxed load is enough because only this one value is read, with no ordering against other
    // data.
    return raw != nullptr ? indexFromRaw (raw->load (std::memory_order_relaxed), count) : 0;
}

juce::String shownName (const juce::String& name)
{
    juce::String printable;

    // A control character becomes a blank, so words it separated stay apart.
    for (auto c : name)
        printable << juce::String::charToString (c < 0x20 || (c >= 0x7f && c <= 0x9f) ? (juce::juce_wchar) ' ' : c);

    // Trimmed before the cut so leading blanks do not use up the length, then trimmed again so a
    // cut that lands on a blank leaves none at the end; "  Lead\tVox " becomes "Lead Vox".
    return printable.trim().substring (0, maxNameLength).trimEnd();
}

void writePlainAsGesture (juce::RangedAudioParameter* parameter, float plainValue)
{
    // The plain value is mapped into the parameter's 0..1 range before it is written.
    if (parameter != nullptr && std::isfinite (plainValue))
        writeAsGesture (*parameter, parameter->convertTo0to1 (plainValue));
}

void paintPanelFrame (juce::Graphics& g, juce::Rectangle<int> bounds, bool withShadow)
{
    // Inset 1 px so the 1 px outline lies inside the bounds; the size is then clamped at zero so
    // bounds under 2 px across cannot give a negative size.
    auto r = bounds.toFloat().reduced (1.0f);
    r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));

    if (withShadow)
    {
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        // The shadow is the same rounded shape moved 1.5 px down and drawn first, so the body
        // covers all of it but a sliver along the lower edge.
        g.fillRoundedRectangle (r.translated (0.0f, 1.5f), 9.0f);
    }

    g.setColour (qcw::ink2.withAlpha (0.99f));
    g.fillRoundedRectangle (r, 9.0f);
    g.setColour (qcw::accent);
    g.drawRoundedRectangle (r, 9.0f, 1.0f);
}

std::unique_ptr<SquareButton> makePushKey (const juce::String& text, juce::Colour onColour, juce::Colour onTextColour,
                                           const juce::String& tooltip)
{
    auto key = std::make_unique<SquareButton> (text, onColour, onTextColour);
    key->setClickingTogglesState (false);
    key->setTooltip (tooltip);
    return key;
}

std::unique_ptr<SquareButton> makeLitKey (const juce::String& text, juce::Colour onColour, juce::Colour onTextColour,
                                          const juce::String& tooltip)
{
    auto key = makePushKey (text, onColour, onTextColour, tooltip);
    // Set on without notification, so the key paints in its on colours from the start.
    key->setToggleState (true, juce::dontSendNotification);
    return key;
}

void setUpChoiceBox (juce::ComboBox& box, ComboLnf& comboLnf, juce::RangedAudioParameter* parameter,
                     const juce::String& tooltip)
{
    // The box keeps a pointer to comboLnf without owning it, so its owner must clear the
    // look-and-feel before comboLnf is destroyed, as ScPanel's destructor does.
    box.setLookAndFeel (&comboLnf);
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    box.setRepaintsOnMouseActivity (true);
    box.setColour (juce::ComboBox::backgroundColourId, qcw::ink3);
    box.setColour (juce::ComboBox::textColourId, qcw::bone);
    box.setColour (juce::ComboBox::outlineColourId, qcw::rule);
    box.setColour (juce::ComboBox::arrowColourId, qcw::mute2);
    box.setTooltip (tooltip);
    // A desktop popup can open behind the host's window.
    box.getProperties().set ("embedMenu", true);

    // Item ids start at 1 because a ComboBox treats id 0 as no selection; choice i then has id i +
    // 1.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        box.addItemList (choice->choices, 1);
}

void dressTextField (juce::TextEditor& field)
{
    field.setFont (qcw::mono (12.0f, true));
    field.setColour (juce::TextEditor::backgroundColourId, qcw::ink3);
    field.setColour (juce::TextEditor::textColourId, qcw::bone);
    field.setColour (juce::TextEditor::outlineColourId, qcw::rule);
    field.setColour (juce::TextEditor::focusedOutlineColourId, qcw::accent);
    field.setColour (juce::TextEditor::highlightColourId, qcw::accent.withAlpha (0.35f));
    field.setColour (juce::CaretComponent::caretColourId, qcw::bone);
}

void deferWhileAlive (juce::Component& component, std::function<void()> action)
{
    // The SafePointer turns null if the component is deleted before the queued call runs, and the
    // action is then skipped.
    juce::MessageManager::callAsync ([alive = juce::Component::SafePointer<juce::Component> (&component),
                                      action = std::move (action)]
    {
        if (alive != nullptr)
            action();
    });
}
} // namespace tdx
