/*
 * Builds the header above one group of strips: an optional power toggle bound to a parameter, an
 * optional voicing box that drives several member strips, and the group title over a thin bracket.
 * The power button follows its parameter through a ParameterAttachment. A click writes the
 * parameter as a whole gesture and then calls onPowerChanged. refreshVoicing must be called
 * repeatedly: it reads the members' raw voicing and custom values and reduces them to one summary,
 * shown as a selected voicing, CUSTOM or MIXED. Picking a voicing writes it to every member and
 * clears each member's custom flag.
 */
#include "editor/GroupHeader.h"
#include "editor/UndoEngine.h"
#include "editor/EditorSurface.h"
#include "engine/Character.h"

#include <cmath>

namespace tdx
{
namespace
{
constexpr int numVoicings = character::NUM_VOICINGS;

// Values outside the voicing list (the parameter runs 0..7) count as the first voicing.
int voicingOf (float raw)
{
    if (! std::isfinite (raw))
        return 0;
    const int v = (int) raw;
    return (v >= 0 && v < numVoicings) ? v : 0;
}

// A missing parameter reads as 0. The relaxed load only takes a snapshot for display.
float rawValue (const std::atomic<float>* raw)
{
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
}
} // namespace

GroupHeader::GroupHeader (EditorSurface& p, const juce::String& name, const juce::String& powerId,
                          const juce::StringArray& memberIds, juce::Colour groupTint, ComboLnf& comboLnf)
    : processor (p), groupName (name), tint (groupTint)
{
    if (powerId.isNotEmpty())
        buildPowerButton (powerId);

    if (! memberIds.isEmpty())
        buildVoicingBox (memberIds, comboLnf);
}

GroupHeader::~GroupHeader()
{
    // Detaches the shared look-and-feel before the box is destroyed.
    voicingBox.setLookAndFeel (nullptr);
}

void GroupHeader::buildPowerButton (const juce::String& powerId)
{
    powerButton = std::make_unique<PowerButton>();
    powerButton->setClickingTogglesState (true);
    powerButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    powerButton->setTooltip (groupName + " group power: OFF silences and collapses every strip in the group; "
                             "ON restores each strip to its own power state (or powers ALL on when every strip "
                             "was individually off)");
    addAndMakeVisible (*powerButton);

    // If the id names no parameter, the button still toggles and calls onPowerChanged but writes
    // nothing.
    if (auto* parameter = processor.parameterTree().getParameter (powerId))
    {
        // Parameter changes set the toggle without notification, so onClick does not fire and
        // cannot write the value back.
        powerAttachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float value)
        {
            powerButton->setToggleState (value > 0.5f, juce::dontSendNotification);
            repaint();
        });
        // Makes the toggle match the parameter's current value before any change arrives.
        powerAttachment->sendInitialUpdate();
    }

    powerButton->onClick = [this]
    {
        const bool on = powerButton->getToggleState();
        if (powerAttachment != nullptr)
            powerAttachment->setValueAsCompleteGesture (on ? 1.0f : 0.0f);
        if (onPowerChanged)
            onPowerChanged (on);
        repaint();
    };
}

void GroupHeader::buildVoicingBox (const juce::StringArray& memberIds, ComboLnf& comboLnf)
{
    for (const auto& id : memberIds)
    {
        members.add (id);
        // The raw pointers are kept for refreshVoicing. A null pointer, from an unknown id, reads
        // as 0 through rawValue.
        voicingRaw.push_back (processor.parameterTree().getRawParameterValue (id + strips::ids::voicing));
        customRaw.push_back (processor.parameterTree().getRawParameterValue (id + strips::ids::custom));
    }

    comboLnf.dress (voicingBox);
    voicingBox.setTooltip ("Drive voicing for the " + groupName
                           + " strips (ear-locked snapshots; picking one clears CUSTOM)");

    // Item ids start at 1 because id 0 means that nothing is selected.
    for (int v = 0; v < numVoicings; ++v)
        voicingBox.addItem (character::VOICINGS[(size_t) v].label, v + 1);

    voicingBox.onChange = [this]
    {
        const int id = voicingBox.getSelectedId();
        // refreshVoicing changes the selection without notification, so this only runs on a user's
        // pick. Id 0, the cleared state, writes nothing.
        if (id >= 1)
            writeVoicingToMembers (id - 1);
    };

    addAndMakeVisible (voicingBox);
    refreshVoicing();
}

// No undo batch: every write that changes a value is its own undo step.
void GroupHeader::writeVoicingToMembers (int voicing)
{
    for (const auto& id : members)
    {
        // Every member gets both writes, voicing first, then custom cleared.
        writePlainAsGesture (id + strips::ids::voicing, (float) voicing);
        writePlainAsGesture (id + strips::ids::custom, 0.0f);
    }
}

void GroupHeader::writePlainAsGesture (const juce::String& parameterId, float plainValue)
{
    // The plain value is converted to the parameter's 0..1 range; an unknown id is skipped.
    if (auto* parameter = processor.parameterTree().getParameter (parameterId))
        writeAsGesture (*parameter, parameter->convertTo0to1 (plainValue));
}

GroupHeader::VoicingSummary GroupHeader::summariseVoicing (const std::vector<float>& rawVoicings,
                                                           const std::vector<float>& rawCustoms)
{
    // No members give the default: shared, voicing 0.
    VoicingSummary summary;
    if (rawVoicings.empty())
        return summary;

    // The first member's voicing is the reference that the others are compared with.
    summary.voicing = voicingOf (rawVoicings.front());

    for (float custom : rawCustoms)
        if (custom > 0.5f)
            summary.kind = VoicingSummary::Kind::custom; // takes precedence over mixed

    // The kind is mixed if any member's voicing differs from the first. Voicings {1, 1, 2} with no
    // custom flag set give mixed, and voicing stays 1.
    if (summary.kind == VoicingSummary::Kind::shared)
        for (float raw : rawVoicings)
            if (voicingOf (raw) != summary.voicing)
                summary.kind = VoicingSummary::Kind::mixed;

    return summary;
}

void GroupHeader::refreshVoicing()
{
    if (members.isEmpty())
        return;

    std::vector<float> voicings, customs;
    for (auto* raw : voicingRaw) voicings.push_back (rawValue (raw));
    for (auto* raw : customRaw)  customs.push_back (rawValue (raw));

    const auto summary = summariseVoicing (voicings, customs);

    // Each update is made only if the box differs, so calls that find nothing changed leave the
    // box alone.
    if (summary.kind == VoicingSummary::Kind::shared)
    {
        if (voicingBox.getSelectedId() != summary.voicing + 1)
            voicingBox.setSelectedId (summary.voicing + 1, juce::dontSendNotification);
        return;
    }

    // Clearing the selection lets the box show free text in place of an item.
    if (voicingBox.getSelectedId() != 0)
        voicingBox.setSelectedId (0, juce::dontSendNotification);

    const juce::String text = summary.kind == VoicingSummary::Kind::custom ? "CUSTOM" : "MIXED";
    if (voicingBox.getText() != text)
        voicingBox.setText (text, juce::dontSendNotification);
}

bool GroupHeader::isPowered() const
{
    // A header without a power button always counts as powered.
    return powerButton == nullptr || powerButton->getToggleState();
}

void GroupHeader::resized()
{
    auto a = juce::Rectangle<int> (4, 0, getWidth() - 8, getHeight() - 6); // bottom 6 stay for the bracket

    // The power slot is kept without a button too, so every title starts at the same place.
    const auto slot = a.removeFromLeft (20);
    a.removeFromLeft (2);
    if (powerButton != nullptr)
        powerButton->setBounds (slot.getCentreX() - 9, a.getCentreY() - 9, 18, 18);

    // The box needs members and a width over 149 px. It gets half the remaining width, up to 108
    // px, plus a 4 px gap; at 200 px the box is 100 and the title keeps 96.
    const bool boxFits = ! members.isEmpty() && a.getWidth() > 149;
    voicingBox.setVisible (boxFits);
    if (boxFits)
    {
        const int bw = juce::jmin (a.getWidth() / 2, 108);
        voicingBox.setBounds (a.getRight() - bw, a.getY() + 1, bw, a.getHeight() - 2);
        a.removeFromRight (bw + 4);
    }

    titleArea = a;
}

void GroupHeader::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // Whole pixels: the bottom row from x 1 to w - 2 and a 4-pixel tick above each end, so the
    // hairlines stay sharp at 1x instead of spreading over two half-lit rows.
    g.setColour (qcw::rule.interpolatedWith (tint, 0.6f));
    // A one-pixel line along the bottom row, with a 4 px tick rising at each end.
    g.fillRect (1, h - 1, w - 2, 1);
    g.fillRect (1, h - 5, 1, 4);
    g.fillRect (w - 2, h - 5, 1, 4);

    // The title is dimmer and takes less of the tint when the group is powered off.
    g.setColour (isPowered() ? qcw::mute2.interpolatedWith (tint, 0.85f)
                             : qcw::mute.interpolatedWith (tint, 0.45f));
    g.setFont (qcw::mono (10.0f, true));
    g.drawFittedText (groupName, titleArea, juce::Justification::centredLeft, 1);
}

} // namespace tdx
