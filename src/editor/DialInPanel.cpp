/*
 * Builds the TWEAK panel for one strip from parameters found by its prefix: the macro knobs,
 * REVERT and CLOSE keys, and one slider row per character value. On each refresh REVERT shows only
 * while CUSTOM, the rows mirror either the strip's own values or the snapshot's effective values,
 * and names and read-outs are lit by macro weight. The first user touch of a row, by drag or typed
 * value, goes through capture, which writes the snapshot into the row parameters, zeroes the
 * macros and sets CUSTOM. showPage and resized switch between the knob-only voicing page and the
 * expert page.
 */
#include "editor/DialInPanel.h"
#include "editor/PanelKit.h"

#include <cmath>
#include <optional>

namespace tdx
{
namespace
{
// Rows fill one column before starting the next: resized takes the column from j / 5 and the slot
// from j % 5, so row 7 sits in column 1, slot 2.
constexpr int rowsPerColumn = 5;

juce::String twoDecimals (double value)
{
    return juce::String (value, 2);
}

juce::String weightText (float weight)
{
    return juce::String (weight, 1);
}

// Converts the parameter's normalised 0..1 value back into its own range, the unit the sliders and
// the snapshot values are in.
float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

DialInPanel::Row::~Row()
{
    // A drag cut short by the panel's closing still ends its parameter gesture.
    slider.endGesture();
    // Released only after endGesture, so the drag's end still reaches the parameter through this
    // attachment.
    attachment.reset();
}

DialInPanel::DialInPanel (EditorSurface& processor, const juce::String& prefix, const juce::String& stripName,
                          PanLnf& panLnf, Snapshot snapshotToUse)
    : snapshot (std::move (snapshotToUse)),
      title (shownName (stripName) + " // TWEAK")
{
    // Either pointer stays null when the strip has no such parameter; isCustom then reports off.
    auto& tree = processor.parameterTree();
    customValue = tree.getRawParameterValue (prefix + strips::ids::custom);
    customParam = tree.getParameter (prefix + strips::ids::custom);

    buildKnobs (processor, prefix, panLnf);
    buildButtons();

    for (int j = 0; j < character::NUM_PARAMS; ++j)
        buildRow (processor, prefix, j);

    // Runs last because it dereferences revertButton and every knob and reads every row, so all of
    // them must exist first.
    refresh();
}

DialInPanel::~DialInPanel() = default;

void DialInPanel::buildKnobs (EditorSurface& processor, const juce::String& prefix, PanLnf& panLnf)
{
    for (int i = 0; i < character::NUM_MACROS; ++i)
    {
        const juce::String id = strips::macroId (prefix.toStdString(), character::MACROS[i].label);
        // A null entry here means the strip lacks that macro; Knob then runs with no attachment.
        macroParams[(size_t) i] = processor.parameterTree().getParameter (id);
        knobs[(size_t) i] = std::make_unique<Knob> (processor, id, character::MACROS[i].label, 2, panLnf);
        addAndMakeVisible (*knobs[(size_t) i]);
    }
}

void DialInPanel::buildButtons()
{
    // Both act after the click is done: what they set off may close, and so delete, this panel.
    revertButton = makePushKey ("REVERT", qcw::amber, qcw::ink, "Back to the voicing: clears the CUSTOM state (macros stay)");
    revertButton->onClick = [this]
    {
        deferWhileAlive (*this, [this]
        {
            // Only CUSTOM is cleared: the rows' stored values stay as they are, and the refresh
            // makes the rows show the effective values again.
            writePlainAsGesture (customParam, 0.0f);
            refresh();
        });
    };
    // Hidden at first; refreshWithMouseAt shows it while CUSTOM is on.
    addChildComponent (*revertButton);

    closeButton = makePushKey ("CLOSE", qcw::bone, qcw::ink, {});
    closeButton->onClick = [this]
    {
        deferWhileAlive (*this, [this]
        {
            // A copy: closing destroys this panel and its members while the call runs.
            if (auto close = onClose)
                close();
        });
    };
    addAndMakeVisible (*closeButton);
}

void DialInPanel::buildRow (EditorSurface& processor, const juce::String& prefix, int j)
{
    auto& tree = processor.parameterTree();
    auto& row = rows[(size_t) j];
    const auto& spec = character::PARAM_SPECS[j];
    const juce::String id = strips::characterParamId (prefix.toStdString(), spec.id);
    auto* parameter = tree.getParameter (id);
    rowParams[(size_t) j] = parameter;

    row.nameLabel.setText (juce::String (spec.label).toUpperCase(), juce::dontSendNotification);
    row.nameLabel.setFont (qcw::mono (11.0f, false));
    row.nameLabel.setColour (juce::Label::textColourId, qcw::mute2);
    addChildComponent (row.nameLabel);

    auto& slider = row.slider;
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::backgroundColourId, qcw::rule);
    slider.setColour (juce::Slider::trackColourId, qcw::accent);
    slider.setColour (juce::Slider::thumbColourId, qcw::bone);
    // Rows start hidden; showPage makes them visible only on the expert page.
    addChildComponent (slider);

    // Without a parameter the row still shows but nothing binds it, and it has no double-click
    // default.
    if (parameter != nullptr)
    {
        row.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, slider);
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    }

    // Drag, wheel and double-click all start here, after the attachment has opened the row's
    // gesture. A value change alone never captures: the attachment also reports changes made
    // elsewhere (automation, presets, undo).
    slider.onDragStart = [this, j]
    {
        // Once CUSTOM is on, a drag just moves the row's own value.
        if (! isCustom())
            capture (j);
    };
    slider.onValueChange = [this, j]
    {
        auto& changed = rows[(size_t) j];
        // Follows every change, including those the attachment reports from automation, presets or
        // undo.
        changed.valueLabel.setText (twoDecimals (changed.slider.getValue()), juce::dontSendNotification);
    };

    row.valueLabel.setFont (qcw::mono (12.0f, false));
    row.valueLabel.setColour (juce::Label::textColourId, qcw::bone);
    row.valueLabel.setJustificationType (juce::Justification::centredRight);
    // Clicks fall through to the panel, whose mouseUp opens typed entry for this row.
    row.valueLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (row.valueLabel);
}

bool DialInPanel::isCustom() const noexcept
{
    // CUSTOM counts as on above 0.5; a strip without the parameter counts as off.
    return customValue != nullptr && customValue->load (std::memory_order_relaxed) > 0.5f;
}

float DialInPanel::macroWeight (int macro, int row) noexcept
{
    // An out-of-range macro, including -1 for none, weighs 0, so highlight can pass lit = -1
    // directly.
    if (macro < 0 || macro >= character::NUM_MACROS)
        return 0.0f;

    const auto& spec = character::MACROS[macro];
    for (int i = 0; i < spec.numWeights; ++i)
        if (spec.weights[i].param == row)
            return spec.weights[i].weight;

    return 0.0f;
}

void DialInPanel::capture (int touchedRow)
{
    // With no snapshot there are no effective values to keep, so nothing is written and CUSTOM
    // stays off.
    if (snapshot == nullptr)
        return;

    // Taken once, before any write, so zeroing the macros below cannot change the values the rows
    // receive.
    const auto values = snapshot();

    for (int j = 0; j < character::NUM_PARAMS; ++j)
    {
        auto* parameter = rowParams[(size_t) j];
        const float value = values[(size_t) j];

        // Every other row gets its own gesture; the touched row skips a non-finite value instead
        // of writing it.
        if (j != touchedRow)
            writePlainAsGesture (parameter, value);
        else if (parameter != nullptr && std::isfinite (value))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value)); // its own gesture is open
    }

    // The macros go to zero and CUSTOM to 1 only after every row holds its captured value.
    for (auto* macro : macroParams)
        writePlainAsGesture (macro, 0.0f);

    writePlainAsGesture (customParam, 1.0f);
    // Updates REVERT, the badge and the rows at once instead of on the next tick.
    refresh();
}

void DialInPanel::refresh()
{
    refreshWithMouseAt (getMouseXYRelative());
}

void DialInPanel::refreshWithMouseAt (juce::Point<int> mouse)
{
    revertButton->setVisible (isCustom());
    // Must come before highlight: mirrorRows rewrites each value text, and highlight may then
    // replace it with weights in help mode.
    mirrorRows();
    highlight (mouse);
    repaint();
}

// CUSTOM: the rows show the strip's own values. Otherwise they show the effective values, which the
// stored values do not follow. A row being dragged is left to the drag.
void DialInPanel::mirrorRows()
{
    const bool custom = isCustom();
    const bool haveEffective = ! custom && snapshot != nullptr;
    // The snapshot is queried only while CUSTOM is off, the one case that shows effective values.
    const auto effective = haveEffective ? snapshot() : CharacterValues {};

    for (int j = 0; j < character::NUM_PARAMS; ++j)
    {
        auto& row = rows[(size_t) j];
        auto* parameter = rowParams[(size_t) j];
        // Stays empty when CUSTOM is on without a parameter, or off without a snapshot; the slider
        // then keeps its value.
        std::optional<float> target;

        if (custom && parameter != nullptr)
            target = plainValue (*parameter);
        else if (haveEffective)
            target = effective[(size_t) j];

        // dontSendNotification keeps the attachment from writing mirrored effective values into
        // the stored parameter; a value already shown or under the user's drag is left alone.
        if (target && std::isfinite (*target) && ! row.slider.isInGesture() && (float) row.slider.getValue() != *target)
            row.slider.setValue (*target, juce::dontSendNotification);

        // Written every time because the silent setValue above never reaches onValueChange.
        row.valueLabel.setText (twoDecimals (row.slider.getValue()), juce::dontSendNotification);
    }
}

void DialInPanel::highlight (juce::Point<int> mouse)
{
    // A forced highlight outside the macro range counts as none.
    int lit = macroHighlight >= 0 && macroHighlight < character::NUM_MACROS ? macroHighlight : -1;
    int hovered = -1;

    // The mouse is looked at only on the expert page, and only when no macro is forced.
    if (expertPage && lit < 0)
    {
        // The first visible knob under the mouse lights every row it weights.
        for (int k = 0; k < character::NUM_MACROS && lit < 0; ++k)
            if (knobs[(size_t) k]->isVisible() && knobs[(size_t) k]->getBounds().contains (mouse))
                lit = k;

        // A row counts as hovered anywhere across its name and value labels, and only when no knob
        // is lit.
        for (int j = 0; j < character::NUM_PARAMS && lit < 0 && hovered < 0; ++j)
        {
            const auto& row = rows[(size_t) j];
            if (row.nameLabel.isVisible() && row.nameLabel.getBounds().getUnion (row.valueLabel.getBounds()).contains (mouse))
                hovered = j;
        }
    }

    for (int j = 0; j < character::NUM_PARAMS; ++j)
    {
        auto& row = rows[(size_t) j];
        const float litWeight = macroWeight (lit, j);

        // A lit macro colours each row it moves; in help mode a weight of 0.4 shows as the macro's
        // label followed by 0.4.
        if (litWeight != 0.0f)
        {
            row.nameLabel.setColour (juce::Label::textColourId, qcw::accent);
            if (helpHover)
                row.valueLabel.setText (juce::String (character::MACROS[lit].label) + " " + weightText (litWeight),
                                        juce::dontSendNotification);
        }
        else if (j == hovered)
        {
            row.nameLabel.setColour (juce::Label::textColourId, qcw::bone);
            juce::StringArray texts;
            for (int m = 0; m < character::NUM_MACROS; ++m)
                if (const float w = macroWeight (m, j); w != 0.0f)
                    texts.add (juce::String (character::MACROS[m].label) + " " + weightText (w));

            // When no macro moves the row, its value text stays as mirrorRows wrote it.
            if (helpHover && ! texts.isEmpty())
                row.valueLabel.setText (texts.joinIntoString (qcw::utf8 (" \xc2\xb7 ")), juce::dontSendNotification);
        }
        else
        {
            row.nameLabel.setColour (juce::Label::textColourId, qcw::mute2);
        }
    }

    for (int k = 0; k < character::NUM_MACROS; ++k)
    {
        auto& knob = *knobs[(size_t) k];
        // A hovered row lights each knob that weights it, showing that weight in help mode.
        const float hoveredWeight = hovered >= 0 ? macroWeight (k, hovered) : 0.0f;
        // Resets the knob's text and colour first so a weight shown on an earlier tick does not
        // linger.
        knob.refresh();

        if (hoveredWeight != 0.0f)
        {
            knob.nameLabel.setColour (juce::Label::textColourId, qcw::accent);
            if (helpHover)
                knob.valueLabel.setText (weightText (hoveredWeight), juce::dontSendNotification);
        }
        else
        {
            knob.nameLabel.setColour (juce::Label::textColourId, k == lit ? qcw::bone : qcw::mute2);
        }
    }
}

void DialInPanel::showPage()
{
    for (auto& knob : knobs)
    {
        // Knob::resized is called directly because the knob's bounds may not change, and then
        // nothing would relay it out for the new layout.
        knob->rowLayout = expertPage;
        knob->setVisible (true);
        knob->resized();
    }

    for (auto& row : rows)
    {
        row.nameLabel.setVisible (expertPage);
        row.slider.setVisible (expertPage);
        row.valueLabel.setVisible (expertPage);
    }

    resized();
    repaint();
}

// Returns -1 when no visible value label holds the point; rows are hidden on the voicing page, so
// typed entry opens only on the expert page.
int DialInPanel::rowValueAt (juce::Point<int> position) const
{
    for (int j = 0; j < character::NUM_PARAMS; ++j)
    {
        const auto& label = rows[(size_t) j].valueLabel;
        if (label.isVisible() && label.getBounds().contains (position))
            return j;
    }

    return -1;
}

void DialInPanel::mouseUp (const juce::MouseEvent& e)
{
    // A drag that ends over a value label is not a click and opens nothing.
    if (! e.mouseWasClicked())
        return;

    if (const int j = rowValueAt (e.getPosition()); j >= 0)
        openTypedEntry (j);
}

// The capture runs inside the typed value's gesture, before its write, so the value and the
// capture are one undo step.
void DialInPanel::openTypedEntry (int j)
{
    auto& row = rows[(size_t) j];
    // The callback checks CUSTOM when it runs, so a value typed after CUSTOM is on writes only its
    // own row.
    entry.open (*this, row.valueLabel.getBounds(), rowParams[(size_t) j], twoDecimals (row.slider.getValue()), {},
                [this, j]
                {
                    if (! isCustom())
                        capture (j);
                });
}

void DialInPanel::resized()
{
    // The top strip, 20 px high at most, holds from the right CLOSE (52), an 8 px gap, REVERT
    // (60), 8 px, the badge (64), and the title in what remains.
    auto inner = getLocalBounds().reduced (14, 8);
    auto top = inner.removeFromTop (juce::jmin (20, inner.getHeight()));
    closeButton->setBounds (top.removeFromRight (52));
    top.removeFromRight (8);
    revertButton->setBounds (top.removeFromRight (60));
    top.removeFromRight (8);
    badgeArea = top.removeFromRight (64);
    titleArea = top;

    inner.removeFromTop (4);
    auto body = inner;
    const int quarter = inner.getWidth() / 4;
    const int inset = expertPage ? 8 : 10;
    // On the voicing page knobs take the whole body height; on the expert page they take a 36 px
    // band above the rows.
    const auto knobBand = expertPage ? body.removeFromTop (juce::jmin (36, body.getHeight())) : body;
    auto slices = inner;

    for (auto& knob : knobs)
    {
        const auto slice = slices.removeFromLeft (quarter);
        // Each knob gets a quarter of the width less the inset on both sides: 600 px inner and
        // inset 10 give 150 px slices and 130 px knobs.
        knob->setBounds (slice.getX() + inset, knobBand.getY(), juce::jmax (0, slice.getWidth() - 2 * inset),
                         knobBand.getHeight());
    }

    if (! expertPage)
        return;

    body.removeFromTop (4);
    // Rows are never shorter than 18 px, even if five of them then run past the body.
    const int rowH = juce::jmax (18, body.getHeight() / rowsPerColumn);
    const int colW = juce::jmax (0, (inner.getWidth() - 20) / 2);
    const int nameW = juce::jmin (colW, 78);
    const int valW = juce::jmin (colW - nameW, 84);
    // With 600 px inner: colW 290, name 78, value 84, and the slider 290 - 78 - 84 - 6 = 122 px.
    const int sliderW = colW - nameW - valW - juce::jmin (colW - nameW - valW, 6);

    for (int j = 0; j < character::NUM_PARAMS; ++j)
    {
        auto& row = rows[(size_t) j];
        // Columns are separated by a 20 px gutter, the same 20 taken off colW above.
        const int x0 = inner.getX() + (j / rowsPerColumn) * (colW + 20);
        const int y = body.getY() + (j % rowsPerColumn) * rowH + 2;
        row.nameLabel.setBounds (x0, y, nameW, rowH - 4);
        row.valueLabel.setBounds (x0 + colW - valW, y, valW, rowH - 4);
        row.slider.setBounds (x0 + nameW, y, sliderW, rowH - 4);
    }
}

void DialInPanel::paint (juce::Graphics& g)
{
    paintPanelFrame (g, getLocalBounds(), false);

    g.setFont (qcw::mono (11.0f, true));
    g.setColour (qcw::bone);
    g.drawText (title, titleArea, juce::Justification::centredLeft, true);

    // The badge is drawn in the area resized set aside, and only while CUSTOM is on.
    if (isCustom())
    {
        g.setColour (qcw::amber);
        g.drawText ("CUSTOM", badgeArea, juce::Justification::centredRight, false);
    }
}
} // namespace tdx
