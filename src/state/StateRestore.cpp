#include "state/StateRestore.h"

#include "state/Migration.h"
#include "state/StateXml.h"
#include "engine/StripLayout.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace
{
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier versionAttribute { "stateVersion" };

bool isStateProperty (const juce::Identifier& name)
{
    const auto& text = name.toString();
    return statexml::isStateProperty ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

// Copies the root's known properties in document order, the first of each name. Attributes
// are walked through a value set because the element offers them only by index.
void copyKnownProperties (const juce::XmlElement& from, juce::XmlElement& to)
{
    juce::NamedValueSet attributes;
    attributes.setFromXmlAttributes (from);
    for (const auto& attribute : attributes)
        if (attribute.value.isString() && isStateProperty (attribute.name) && ! to.hasAttribute (attribute.name))
            to.setAttribute (attribute.name, attribute.value.toString());
}

// The first PARAM of each parameter, id and value text as they stand, in document order.
void copyKnownParams (const juce::XmlElement& from, juce::XmlElement& to, const juce::AudioProcessorValueTreeState& apvts)
{
    std::unordered_set<const juce::AudioProcessorParameter*> copied;
    std::vector<std::unique_ptr<juce::XmlElement>> params;
    for (auto* child : from.getChildIterator())
    {
        if (! child->hasTagName (paramTag.toString()))
            continue;
        auto* param = apvts.getParameter (child->getStringAttribute (idAttribute));
        if (param == nullptr || ! copied.insert (param).second)
            continue;

        auto& copy = params.emplace_back (std::make_unique<juce::XmlElement> (paramTag));
        copy->setAttribute (idAttribute, param->getParameterID());
        if (child->hasAttribute (valueAttribute))
            copy->setAttribute (valueAttribute, child->getStringAttribute (valueAttribute));
    }

    // Appending walks the child list each time; prepending from the back does not.
    for (auto it = params.rbegin(); it != params.rend(); ++it)
        to.prependChildElement (it->release());
}

float storedValue (const juce::RangedAudioParameter& param, const juce::XmlElement& entry)
{
    const auto defaultValue = param.convertFrom0to1 (param.getDefaultValue());
    const auto value = statexml::numberAttribute (entry, valueAttribute);
    if (! value.has_value())
        return defaultValue;

    const auto& range = param.getNormalisableRange();
    return (float) juce::jlimit ((double) range.start, (double) range.end, *value);
}

juce::ValueTree paramEntry (const juce::String& id, float value)
{
    juce::ValueTree entry (paramTag);
    entry.setProperty (idAttribute, id, nullptr);
    entry.setProperty (valueAttribute, value, nullptr);
    return entry;
}

// The plain value a restore of `value` leaves in the parameter tree goes through the range's
// conversion to and from 0..1 twice, which in single precision can move a value on a skewed
// range by an ulp or two each time. The values that round trip settles into form a short cycle
// (usually one value); its smallest member restores to a member of the same cycle, so writing
// it makes a restored state save the same text.
float settledValue (const juce::RangedAudioParameter& param, float value)
{
    constexpr int maxSteps = 16;
    const auto roundTrip = [&param] (float v) { return param.convertFrom0to1 (param.convertTo0to1 (v)); };

    for (int step = 0; step < maxSteps; ++step)
        value = roundTrip (value);

    auto smallest = value;
    auto next = roundTrip (value);
    for (int step = 0; step < maxSteps && next != value; ++step, next = roundTrip (next))
        smallest = std::min (smallest, next);
    return smallest;
}
} // namespace

juce::ValueTree restoredStateTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& apvts)
{
    juce::XmlElement known (apvts.state.getType());
    copyKnownProperties (xml, known);
    copyKnownParams (xml, known, apvts);
    migrateState (known);

    juce::ValueTree tree (apvts.state.getType());
    juce::NamedValueSet properties;
    properties.setFromXmlAttributes (known);
    for (const auto& property : properties)
        tree.setProperty (property.name, property.value, nullptr);

    std::unordered_set<const juce::AudioProcessorParameter*> listed;
    for (auto* entry : known.getChildIterator())
    {
        auto* param = apvts.getParameter (entry->getStringAttribute (idAttribute));
        if (param != nullptr && listed.insert (param).second)
            tree.appendChild (paramEntry (param->getParameterID(), storedValue (*param, *entry)), nullptr);
    }

    // A parameter the state does not list would otherwise fall back to its default.
    for (auto* param : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && listed.count (ranged) == 0)
            tree.appendChild (paramEntry (ranged->getParameterID(), ranged->convertFrom0to1 (ranged->getValue())), nullptr);

    return tree;
}

std::unique_ptr<juce::XmlElement> savedStateXml (juce::AudioProcessorValueTreeState& apvts)
{
    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return nullptr;

    for (auto* entry : xml->getChildWithTagNameIterator (paramTag.toString()))
    {
        const auto* param = apvts.getParameter (entry->getStringAttribute (idAttribute));
        if (const auto value = statexml::numberAttribute (*entry, valueAttribute); param != nullptr && value.has_value())
            entry->setAttribute (valueAttribute, (double) settledValue (*param, (float) *value));
    }
    xml->setAttribute (versionAttribute, currentStateVersion);
    return xml;
}

void applyPresetValues (juce::AudioProcessorValueTreeState& apvts, const PresetValues& values)
{
    for (auto* param : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [id, value] : values)
        if (auto* param = apvts.getParameter (id); param != nullptr && std::isfinite (value))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

int duckSourceChoice (const char* strip, const char* source)
{
    const auto& channels = strips::channels;
    const auto rowOf = [&] (const char* id) {
        return std::find_if (channels.begin(), channels.end(), [id] (const strips::ChannelSpec& c) { return std::string_view (c.id) == id; });
    };

    const auto stripRow = rowOf (strip);
    const auto sourceRow = rowOf (source);
    if (stripRow == channels.end() || sourceRow == channels.end())
        return 0;

    const auto labels = strips::scSourceLabels ((int) std::distance (channels.begin(), stripRow));
    const auto choice = std::find (labels.begin(), labels.end(), sourceRow->label);
    return choice == labels.end() ? 0 : (int) std::distance (labels.begin(), choice);
}
