#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

#include "engine/Character.h"
#include "engine/StripLayout.h"

// Everything the editor may use of the processor, and nothing of how the engine is built.
// The processor implements it; editor components take this (or a narrower part of what it
// hands out) instead of the processor itself, so tests can drive them with a stand-in.
// Message thread only, unless a function says otherwise.
class EditorSurface
{
public:
    virtual ~EditorSurface() = default;

    using CharacterValues = std::array<float, character::NUM_PARAMS>;

    // What the engine reports about itself, for the statistics overlay.
    struct EngineStatistics
    {
        juce::String format;            // plug-in format the host loaded
        int mainOutputChannels = 2;
        double sampleRate = 0.0;        // 0 before preparation
        int blockSize = 0;              // last non-empty host block
        int latencySamples = 0;         // reported to the host
        bool octaveFeedDelays = false;  // the octave feed is what makes the latency
        float driveOversamplingLatency = 0.0f;
        double load = 0.0;              // share of the block's time budget used
        int xruns = 0;                  // callbacks over budget
    };

    // ---- parameters and state-tree properties ----
    virtual juce::AudioProcessorValueTreeState& parameterTree() noexcept = 0;
    // Serialised against host state calls and presets, which replace the tree from other threads.
    virtual juce::var getStateProperty (const juce::Identifier& name) const = 0;
    virtual void setStateProperty (const juce::Identifier& name, const juce::var& value) = 0;
    // User slot 0..3: its name property, trimmed; else its profile's label.
    virtual juce::String userStripName (int slot) const = 0;

    // ---- what the audio thread publishes (one block old at most) ----
    virtual float stripLevel (int strip) const noexcept = 0;   // strip 0..13, linear peak
    virtual float rawLevel() const noexcept = 0;               // the RAW DI strip
    virtual int numMainOutputChannels() const noexcept = 0;
    virtual double analyserSampleRate() const noexcept = 0;    // 0 before preparation
    // Channel 0: the output's mono sum; 1: the raw DI. Returns the samples copied (0 when none).
    // The single consumer of the analyser hand-over.
    virtual int readAnalyzer (int channel, float* dst, int maxSamples) = 0;
    virtual EngineStatistics engineStatistics() const = 0;

    // ---- what the editor tells the audio thread (taken at its next block) ----
    virtual void setHearChannel (int strip) noexcept = 0;      // -1: none
    virtual int getHearChannel() const noexcept = 0;
    virtual void setHearBandHz (float hz) noexcept = 0;        // 0: none
    virtual float getHearBandHz() const noexcept = 0;
    virtual void setAbAudition (bool on) noexcept = 0;
    virtual bool getAbAudition() const noexcept = 0;

    // ---- drive character (safe while audio runs) ----
    virtual CharacterValues effectiveCharacter (int driveSlot) const = 0;   // 0..4
    virtual CharacterValues effectiveUserCharacter (int slot) const = 0;    // 0..3

    // ---- presets ----
    virtual juce::StringArray getFactoryPresetNames() const = 0;
    virtual juce::StringArray getFactoryPresetCategories() const = 0;
    virtual void loadFactoryPreset (int index) = 0;
    virtual juce::File getUserPresetDir() const = 0;
    // The file a user preset of this name is saved as; an empty File when the name gives no file name.
    virtual juce::File userPresetFileFor (const juce::String& name) const = 0;
    virtual bool saveUserPreset (const juce::String& name) = 0;
    virtual bool loadUserPresetFile (const juce::File& file) = 0;
    virtual juce::File sonderliftPresetDir() const = 0;
    virtual bool importSonderliftPreset (const juce::File& file, juce::String& note) = 0;
    // Reads a Sonderlift preset without applying it: true, with the import's note, when it is one.
    virtual bool describeSonderliftPreset (const juce::XmlElement& preset, juce::String& note) const = 0;
};
