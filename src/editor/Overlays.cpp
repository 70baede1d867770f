/*
 * Draws and drives the editor's overlay panels: a shared frame painter, a click-catching scrim, a
 * remove-confirmation dialog, an engine-stats panel with a copy key, and a click-to-dismiss
 * notice. Each panel paints its frame through paintOverlayFrame and lays its own content inside
 * the area that call returns. ConfirmPanel and InfoPanel report closing through onDismiss, and
 * ConfirmPanel empties onConfirm on every exit, so a stored action runs at most once. Stats
 * entries are "key|value" strings, split by one helper both for painting and for the clipboard
 * text.
 */
#include "editor/Overlays.h"

namespace tdx
{
namespace
{
// How long the COPY key reads "COPIED" before it goes back, in milliseconds.
constexpr int copiedMs = 900;
// Clipboard keys are padded to this width, so "CPU" becomes "CPU" plus 10 blanks; paddedRight only
// adds, so a key of 13 characters or more is followed directly by its value.
constexpr int keyColumns = 13;

// Body text in at most `maxLines` lines. JUCE lays out a text with line breaks without its line
// limit, so such a text is cut to its first lines and clipped to its area here.
void paintBody (juce::Graphics& g, const juce::String& body, juce::Rectangle<int> where, int maxLines)
{
    auto lines = juce::StringArray::fromLines (body);
    // When the body has no more than maxLines lines the range is empty and nothing is removed.
    lines.removeRange (maxLines, lines.size());

    // Restores the clip, colour and font when the function returns, so the reduced clip does not
    // limit the caller's later drawing.
    const juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (where);
    g.setColour (qcw::mute2);
    g.setFont (qcw::mono (11.0f, false));
    // A minimum horizontal scale of 1.0 keeps the text from being squeezed narrower to fit.
    g.drawFittedText (lines.joinIntoString ("\n"), where, juce::Justification::topLeft, maxLines, 1.0f);
}

// Like the PanelKit helper of the same name but without a tooltip: the key does not toggle when
// clicked.
std::unique_ptr<SquareButton> makePushKey (const char* text, juce::Colour onColour, juce::Colour onTextColour)
{
    auto key = std::make_unique<SquareButton> (text, onColour, onTextColour);
    key->setClickingTogglesState (false);
    return key;
}

// "key|value" split at the first bar; an entry without one is all key.
std::pair<juce::String, juce::String> splitEntry (const juce::String& entry)
{
    // Splits at the first bar only: "CPU|12%" gives "CPU" and "12%", "a|b|c" gives "a" and "b|c",
    // and "CPU" gives "CPU" and an empty value.
    if (! entry.containsChar ('|'))
        return { entry, {} };

    return { entry.upToFirstOccurrenceOf ("|", false, false), entry.fromFirstOccurrenceOf ("|", false, false) };
}
} // namespace

//==============================================================================
juce::Rectangle<int> paintOverlayFrame (juce::Graphics& g, const juce::Component& panel, const juce::String& title)
{
    // The frame fills the whole panel almost opaquely and outlines it 1 px in the accent colour;
    // the returned content area is inset 16 px at the sides and 12 px at top and bottom, so a
    // 300x200 panel gives (16, 12, 268, 176) with the title in its top 18 px.
    const auto bounds = panel.getLocalBounds();
    g.setColour (qcw::ink.withAlpha (0.97f));
    g.fillRect (bounds);
    g.setColour (qcw::accent);
    g.drawRect (bounds, 1);

    const auto area = bounds.reduced (16, 12);
    g.setColour (qcw::bone);
    g.setFont (qcw::mono (11.0f, true));
    g.drawText (title, area.withHeight (18), juce::Justification::topLeft, true);
    return area;
}

//==============================================================================
void Scrim::mouseDown (const juce::MouseEvent&)
{
    // The click is taken even when onClick is empty, so it never reaches the components behind the
    // scrim.
    if (onClick != nullptr)
        onClick();
}

//==============================================================================
ConfirmPanel::ConfirmPanel()
    : removeButton (makePushKey ("REMOVE", qcw::oxbloodHi, qcw::bone)),
      cancelButton (makePushKey ("CANCEL", qcw::bone, qcw::ink))
{
    // Always drawn in their on colours.
    for (auto* key : { removeButton.get(), cancelButton.get() })
    {
        // Set on without notification so the keys paint in their on colours; clicking cannot turn
        // them off because makePushKey disables toggling.
        key->setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (*key);
    }

    removeButton->onClick = [this] { confirm(); };
    cancelButton->onClick = [this] { cancel(); };
    // Focus lets keyPressed receive Escape and Return.
    setWantsKeyboardFocus (true);
}

void ConfirmPanel::confirm()
{
    // The confirmed action runs once, after the panel and its scrim are gone.
    auto confirmed = std::move (onConfirm);
    // A moved-from std::function is left in a valid but unspecified state, so it is reset here; a
    // second Return then finds nothing to run, and the local copy still runs even if onDismiss
    // assigns a new onConfirm.
    onConfirm = nullptr;
    setVisible (false);

    if (onDismiss != nullptr)
        onDismiss();

    if (confirmed != nullptr)
        confirmed();
}

// Drops the pending action without running it.
void ConfirmPanel::cancel()
{
    onConfirm = nullptr;
    setVisible (false);

    if (onDismiss != nullptr)
        onDismiss();
}

bool ConfirmPanel::keyPressed (const juce::KeyPress& key)
{
    // The two handled keys return true so they stop here; any other key returns false and goes on
    // to the parent.
    if (key == juce::KeyPress::escapeKey)
        cancel();
    else if (key == juce::KeyPress::returnKey)
        confirm();
    else
        return false;

    return true;
}

void ConfirmPanel::resized()
{
    // A 24 px row at the bottom of the content area: REMOVE 86 px wide at the right, an 8 px gap,
    // then CANCEL; the jmin calls keep each slice within what is left, so a 150 px row gives
    // REMOVE 86, gap 8 and CANCEL 56.
    auto row = getLocalBounds().reduced (16, 12).removeFromBottom (24);
    removeButton->setBounds (row.removeFromRight (juce::jmin (86, row.getWidth())));
    row.removeFromRight (juce::jmin (8, row.getWidth()));
    cancelButton->setBounds (row.removeFromRight (juce::jmin (86, row.getWidth())));
}

void ConfirmPanel::paint (juce::Graphics& g)
{
    paintOverlayFrame (g, *this, title);
    // The body starts 36 px down, below the title, and ends 42 px above the bottom, 6 px over the
    // 24 px button row and its 12 px margin; at most 4 lines are shown.
    paintBody (g, body, { 16, 36, getWidth() - 32, getHeight() - 78 }, 4);
}

//==============================================================================
InfoPanel::InfoPanel()
    : copyButton (makePushKey ("COPY", qcw::accent, qcw::accentOn))
{
    // Clicks on the panel reach its own mouseDown, which dismisses it, while the COPY key still
    // takes the clicks aimed at it.
    setInterceptsMouseClicks (true, true);
    copyButton->setTooltip ("Copy these stats to the clipboard (for bug reports)");
    copyButton->onClick = [this] { copyToClipboard(); };
    addAndMakeVisible (*copyButton);
}

juce::String InfoPanel::clipboardText (const juce::StringArray& entries)
{
    juce::StringArray text { "Tundrel SYS" };

    for (const auto& entry : entries)
    {
        const auto [key, value] = splitEntry (entry);
        // An entry "CPU|12%" gives the line "CPU" padded to 13 columns followed by "12%".
        text.add (key.paddedRight (' ', keyColumns) + value);
    }

    return text.joinIntoString ("\n");
}

void InfoPanel::copyToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (clipboardText (lines));
    copyButton->setButtonText ("COPIED");

    // If the key is deleted within the delay, the SafePointer is null when the timer fires and the
    // text is left alone.
    juce::Component::SafePointer<SquareButton> key (copyButton.get());
    juce::Timer::callAfterDelay (copiedMs, [key]
    {
        if (key != nullptr)
            key->setButtonText ("COPY");
    });
}

void InfoPanel::resized()
{
    // COPY sits 16 px from the right edge, 64x20, level with the title row.
    copyButton->setBounds (getWidth() - 80, 11, 64, 20);
}

void InfoPanel::mouseDown (const juce::MouseEvent&)
{
    // A click anywhere on the panel except the COPY key asks the owner to dismiss it.
    if (onDismiss != nullptr)
        onDismiss();
}

void InfoPanel::paint (juce::Graphics& g)
{
    // Below the title 22 px are skipped; each entry then takes a 16 px row, its key in a 110 px
    // column from the left of the content area and its value from x = 126.
    auto area = paintOverlayFrame (g, *this, "SYS // ENGINE");
    area.removeFromTop (22);
    g.setFont (qcw::mono (11.0f, false));

    for (const auto& entry : lines)
    {
        const auto row = area.removeFromTop (16);
        const auto [key, value] = splitEntry (entry);
        g.setColour (qcw::mute2);
        g.drawText (key, row.withWidth (110), juce::Justification::centredLeft, true);
        g.setColour (qcw::bone);
        g.drawText (value, row.withLeft (126), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void NoticePanel::paint (juce::Graphics& g)
{
    paintOverlayFrame (g, *this, title);
    // Up to 14 body lines, ending 28 px above the bottom of the content area so they stay clear of
    // the "click to dismiss" hint at the bottom right.
    paintBody (g, body, { 16, 36, getWidth() - 32, getHeight() - 64 }, 14);

    g.setColour (qcw::mute2.withAlpha (0.7f));
    g.setFont (qcw::mono (11.0f, false));
    g.drawText ("click to dismiss", getLocalBounds().reduced (16, 10), juce::Justification::bottomRight, false);
}

void NoticePanel::mouseDown (const juce::MouseEvent&)
{
    // The notice only hides itself; it tells no owner and runs no callback.
    setVisible (false);
}
} // namespace tdx
