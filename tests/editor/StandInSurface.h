/*
 * Answers every EditorSurface call with fixed or empty results, so components run without a real
 * engine. State properties read and write the tree's root directly. The hear and audition setters
 * only store into public fields, while preset and import calls report failure with empty files.
 */
#pragma once

// An editor surface over a bare processor whose parameter tree holds only the parameters a test
// gives it: for components that must cope with a tree lacking what they look up.
#include "BareProcessor.h"
#include "editor/EditorSurface.h"

namespace uitest
{
class StandInSurface : public EditorSurface
{
public:
    // Members build in declaration order, so processor exists before tree's constructor registers
    // with it, and tree is destroyed first.
    explicit StandInSurface (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (processor, nullptr, "PARAMS", std::move (layout))
    {
    }

    juce::AudioProcessorValueTreeState& parameterTree() noexcept override { return tree; }
    // A name the tree lacks gives a void var, which is the case the components under test must
    // cope with.
    juce::var getStateProperty (const juce::Identifier& name) const override { return tree.state.getProperty (name); }
    // With no undo manager, writes apply at once and cannot be undone.
    void setStateProperty (const juce::Identifier& name, const juce::var& value) override { tree.state.setProperty (name, value, nullptr); }
    // Slots count from zero, so slot 0 is named "USER 1".
    juce::String userStripName (int slot) const override { return "USER " + juce::String (slot + 1); }

    float stripLevel (int) const noexcept override { return 0.0f; }
    float rawLevel() const noexcept override { return 0.0f; }
    int numMainOutputChannels() const noexcept override { return 2; }
    double analyserSampleRate() const noexcept override { return 48000.0; }
    // Reports zero values read and leaves the caller's buffer untouched.
    int readAnalyzer (int, float*, int) override { return 0; }
    EngineStatistics engineStatistics() const override { return {}; }

    void setHearChannel (int strip) noexcept override { hearChannel = strip; }
    int getHearChannel() const noexcept override { return hearChannel; }
    void setHearBandHz (float hz) noexcept override { hearBandHz = hz; }
    float getHearBandHz() const noexcept override { return hearBandHz; }
    void setAbAudition (bool on) noexcept override { abAudition = on; }
    bool getAbAudition() const noexcept override { return abAudition; }

    CharacterValues effectiveCharacter (int) const override { return {}; }
    CharacterValues effectiveUserCharacter (int) const override { return {}; }

    juce::StringArray getFactoryPresetNames() const override { return {}; }
    juce::StringArray getFactoryPresetCategories() const override { return {}; }
    void loadFactoryPreset (int) override {}
    juce::File getUserPresetDir() const override { return {}; }
    juce::File userPresetFileFor (const juce::String&) const override { return {}; }
    bool saveUserPreset (const juce::String&) override { return false; }
    bool loadUserPresetFile (const juce::File&) override { return false; }
    juce::File sonderliftPresetDir() const override { return {}; }
    bool importSonderliftPreset (const juce::File&, juce::String&) override { return false; }
    bool describeSonderliftPreset (const juce::XmlElement&, juce::String&) const override { return false; }

    // Public so a test can set the starting values and check what a component stored through the
    // setters.
    int hearChannel = -1;
    float hearBandHz = 0.0f;
    bool abAudition = false;

private:
    hosting::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree;
};
} // namespace uitest
