#pragma once

#include "editor/Style.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <vector>

class EditorSurface;

namespace tdx
{

// The bracket over the strip cards of one group: title, group power and, for
// the groups with drive strips, a box that sets every member's voicing at once.
class GroupHeader : public juce::Component
{
public:
    // An empty powerId gives no power button, empty members no voicing box.
    GroupHeader (EditorSurface&, const juce::String& name, const juce::String& powerId,
                 const juce::StringArray& members, juce::Colour tint, ComboLnf&);
    ~GroupHeader() override;

    // Brings the voicing box in line with the members' parameters (called every timer tick).
    void refreshVoicing();

    void paint (juce::Graphics&) override;
    void resized() override;

    // What the box shows for the members' raw voicing and custom values.
    struct VoicingSummary
    {
        enum class Kind { shared, custom, mixed };
        Kind kind = Kind::shared;
        int voicing = 0; // the shared voicing (0..2) when kind is shared
    };
    static VoicingSummary summariseVoicing (const std::vector<float>& rawVoicings, const std::vector<float>& rawCustoms);

    EditorSurface& processor;
    const juce::String groupName;
    const juce::Colour tint;
    std::unique_ptr<PowerButton> powerButton;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    std::function<void (bool)> onPowerChanged;
    juce::ComboBox voicingBox;
    juce::StringArray members;
    std::vector<std::atomic<float>*> voicingRaw, customRaw;
    juce::Rectangle<int> titleArea;

private:
    void buildPowerButton (const juce::String& powerId);
    void buildVoicingBox (const juce::StringArray& memberIds, ComboLnf&);
    void writeVoicingToMembers (int voicing);
    void writePlainAsGesture (const juce::String& parameterId, float plainValue);
    bool isPowered() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupHeader)
};

} // namespace tdx
