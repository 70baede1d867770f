#include "state/StateRestore.h"

#include "state/Migration.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace
{
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };

// The framework's number parsing reads "nan" and "inf", and its range clamp lets NaN through.
void limitToParameterRanges (juce::XmlElement& xml, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* child : xml.getChildIterator())
    {
        auto* param = apvts.getParameter (child->getStringAttribute (idAttribute));
        if (param == nullptr || ! child->hasAttribute (valueAttribute))
            continue;

        const auto value = child->getDoubleAttribute (valueAttribute);
        const auto& range = param->getNormalisableRange();

        if (! std::isfinite (value))
            child->setAttribute (valueAttribute, (double) param->convertFrom0to1 (param->getDefaultValue()));
        else if (value < range.start || value > range.end)
            child->setAttribute (valueAttribute, juce::jlimit ((double) range.start, (double) range.end, value));
    }
}

// A parameter the state does not list would otherwise fall back to its default.
void appendCurrentValuesOfUnlisted (juce::XmlElement& xml, juce::AudioProcessorValueTreeState& apvts)
{
    std::unordered_set<juce::String> listed;
    for (auto* child : xml.getChildIterator())
        listed.insert (child->getStringAttribute (idAttribute));

    for (auto* param : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged == nullptr || listed.count (ranged->getParameterID()) > 0)
            continue;

        auto* entry = xml.createNewChildElement ("PARAM");
        entry->setAttribute (idAttribute, ranged->getParameterID());
        entry->setAttribute (valueAttribute, (double) ranged->convertFrom0to1 (ranged->getValue()));
    }
}
} // namespace

void prepareStateForRestore (juce::XmlElement& xml, juce::AudioProcessorValueTreeState& apvts)
{
    migrateState (xml);
    limitToParameterRanges (xml, apvts);
    appendCurrentValuesOfUnlisted (xml, apvts);
}

void applyPresetValues (TundrelProcessor& processor, const TundrelProcessor::PresetValues& values)
{
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [id, value] : values)
        if (auto* param = processor.apvts.getParameter (id); param != nullptr && std::isfinite (value))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

int duckSourceChoice (const char* strip, const char* source)
{
    const auto& channels = TundrelProcessor::channels;
    const auto rowOf = [&channels] (const char* id) {
        return std::find_if (channels.begin(), channels.end(), [id] (const ChannelSpec& c) { return std::string_view (c.id) == id; });
    };

    const auto stripRow = rowOf (strip);
    const auto sourceRow = rowOf (source);
    if (stripRow == channels.end() || sourceRow == channels.end())
        return 0;

    const auto choice = TundrelProcessor::scSourceNames ((int) std::distance (channels.begin(), stripRow)).indexOf (sourceRow->label);
    return juce::jmax (0, choice);
}
