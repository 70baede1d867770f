/*
 * The save-preset dialog: a name field, a SAVE key that turns into REPLACE, a CANCEL key and a
 * message line. submit trims the name, asks fileForName for its file, refuses an empty name or one
 * with no file, and warns once before replacing an existing file; only after that does it close
 * and hand the name to onSave. The `replacing` field holds the name the warning was about, and
 * setMessage clears it on any edit, on open and on close, so a second press replaces only while
 * the name is unchanged.
 */
#include "editor/SavePrompt.h"

#include "editor/Overlays.h"
#include "editor/PanelKit.h"

namespace tdx
{
namespace
{
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

SavePrompt::SavePrompt()
    : saveButton (makeLitKey ("SAVE", qcw::accent, qcw::accentOn, "Save the current sound as a user preset")),
      cancelButton (makeLitKey ("CANCEL", qcw::bone, qcw::ink, "Close without saving"))
{
    dressTextField (nameEditor);
    nameEditor.setName ("name");
    nameEditor.onReturnKey = [this] { submit(); };
    nameEditor.onEscapeKey = [this] { cancel(); };
    // Any edit clears the message and any pending replace, so a changed name is checked again from
    // the start.
    nameEditor.onTextChange = [this] { setMessage ({}, false); };
    addAndMakeVisible (nameEditor);

    saveButton->onClick = [this] { submit(); };
    cancelButton->onClick = [this] { cancel(); };
    addAndMakeVisible (*saveButton);
    addAndMakeVisible (*cancelButton);
    setWantsKeyboardFocus (true);
}

void SavePrompt::open (const juce::String& name)
{
    // Set without a change notification, so the message and pending replace are cleared explicitly
    // on the next line.
    nameEditor.setText (name, false);
    setMessage ({}, false);
    setVisible (true);
    // Brought above its siblings without taking the focus; the focus goes to the field below.
    toFront (false);

    // Focus is only given while the prompt is showing; the whole name is selected so typing
    // replaces it.
    if (isShowing())
        nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void SavePrompt::submit()
{
    const auto name = nameEditor.getText().trim();
    // Without a fileForName callback every name is refused as giving no file name.
    const auto file = fileForName != nullptr ? fileForName (name) : juce::File();

    if (name.isEmpty() || file == juce::File())
    {
        setMessage (name.isEmpty() ? "Type a name for the preset." : quoted (name) + " gives no file name: use letters or digits.",
                    false);
        return;
    }

    // The first press for an existing file sets the REPLACE message and remembers the name; a
    // second press with the same name passes this test and saves.
    if (file.exists() && replacing != name)
    {
        setMessage (quoted (name) + " exists: REPLACE overwrites it, or type another name.", true);
        replacing = name;
        return;
    }

    // Closing first means onDismiss has run and the prompt is hidden before onSave gets the name.
    close();
    if (onSave != nullptr)
        onSave (name);
}

void SavePrompt::cancel()
{
    close();
}

void SavePrompt::close()
{
    setVisible (false);
    setMessage ({}, false);
    if (onDismiss != nullptr)
        onDismiss();
}

void SavePrompt::setMessage (const juce::String& text, bool asksToReplace)
{
    // Any message that is not a replace question drops the pending replace.
    if (! asksToReplace)
        replacing = {};

    const auto keyText = asksToReplace ? "REPLACE" : "SAVE";
    // The key reads REPLACE only while a replace question is shown.
    if (saveButton->getButtonText() != keyText)
        saveButton->setButtonText (keyText);

    // Repaints only when the text really changes.
    if (message != text)
    {
        message = text;
        repaint();
    }
}

bool SavePrompt::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        cancel();
    else if (key == juce::KeyPress::returnKey)
        submit();
    else
        return false;

    return true;
}

void SavePrompt::resized()
{
    // 42 px under the top margin hold the title and the "Preset name:" label; the field takes the
    // next 26 px, and the buttons share ConfirmPanel's bottom row layout.
    auto area = getLocalBounds().reduced (16, 12);
    area.removeFromTop (42);
    nameEditor.setBounds (area.removeFromTop (26));

    auto row = area.removeFromBottom (24);
    saveButton->setBounds (row.removeFromRight (juce::jmin (86, row.getWidth())));
    row.removeFromRight (juce::jmin (8, row.getWidth()));
    cancelButton->setBounds (row.removeFromRight (juce::jmin (86, row.getWidth())));
}

void SavePrompt::paint (juce::Graphics& g)
{
    const auto area = paintOverlayFrame (g, *this, "SAVE PRESET");

    g.setFont (qcw::mono (11.0f, false));
    g.setColour (qcw::mute2);
    g.drawText ("Preset name:", area.withTop (area.getY() + 22).withHeight (16), juce::Justification::centredLeft, true);

    // Amber while a replace question is shown, a brightened red for a refused name.
    g.setColour (replacing.isNotEmpty() ? qcw::amber.colour() : qcw::oxbloodHi.brighter (0.4f));
    // The message sits 6 px under the field in up to 2 lines.
    g.drawFittedText (message, { area.getX(), nameEditor.getBottom() + 6, area.getWidth(), 28 },
                      juce::Justification::topLeft, 2, 1.0f);
}
} // namespace tdx
