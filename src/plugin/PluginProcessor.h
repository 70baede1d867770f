/*
 * Declares the plugin processor, which owns the parameter tree, the engine and the parameter
 * handles the engine reads. It also serves the editor through EditorSurface and listens for
 * parameter changes. Host state, preset calls and editor property access go through stateLock.
 * Listened parameter changes become engine refreshes off the audio thread through refreshRequest
 * and the async updater.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

#include "engine/Engine.h"
#include "editor/EditorSurface.h"
#include "plugin/MessageThreadRequest.h"

// The processor inherits the channel and group tables from strips::Tables.
class TundrelProcessor : public juce::AudioProcessor,
                         public strips::Tables,
                         public EditorSurface,
                         public juce::AudioProcessorValueTreeState::Listener,
                         public juce::AsyncUpdater
{
public:
    TundrelProcessor();
    ~TundrelProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tundrel"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;

    // A pure audio effect: it neither takes nor produces MIDI.
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // The plugin exposes exactly one program, and program changes and renames do nothing.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    //==============================================================================
    // The rest of the editor-facing surface (see EditorSurface).
    juce::AudioProcessorValueTreeState& parameterTree() noexcept override { return apvts; }
    float stripLevel (int strip) const noexcept override;
    // These accessors share single atomics with the audio thread using relaxed ordering. Each
    // value is read or written whole, with no ordering against other fields.
    float rawLevel() const noexcept override { return engine.diLevel.load (std::memory_order_relaxed); }
    int numMainOutputChannels() const noexcept override { return engine.numMainOutChannels.load (std::memory_order_relaxed); }
    double analyserSampleRate() const noexcept override { return getSampleRate(); }
    EngineStatistics engineStatistics() const override;
    void setHearChannel (int strip) noexcept override { engine.hearChannel.store (strip, std::memory_order_relaxed); }
    int getHearChannel() const noexcept override { return engine.hearChannel.load (std::memory_order_relaxed); }
    void setHearBandHz (float hz) noexcept override { engine.hearBandHz.store (hz, std::memory_order_relaxed); }
    float getHearBandHz() const noexcept override { return engine.hearBandHz.load (std::memory_order_relaxed); }
    void setAbAudition (bool on) noexcept override { engine.abAudition.store (on, std::memory_order_relaxed); }
    bool getAbAudition() const noexcept override { return engine.abAudition.load (std::memory_order_relaxed); }

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    // Static, because the AudioProcessor base and apvts are built from these before the
    // constructor body runs.
    static BusesProperties makeBuses();
    static juce::StringArray scSourceNames (int strip);
    static juce::String usrId (int slot);
    juce::String userStripName (int slot) const override;
    // Copies up to maxSamples analyser samples for a channel into dst and returns the count that
    // the analyser reports.
    int readAnalyzer (int channel, float* dst, int maxSamples) override { return engine.analyser().readAnalyzer (channel, dst, maxSamples); }
    CharacterValues effectiveCharacter (int slot) const override { return engine.effectiveCharacter (slot); }
    CharacterValues effectiveUserCharacter (int slot) const override { return engine.effectiveUserCharacter (slot); }

    // Property access on the state tree, serialised against host state calls and presets,
    // which replace the tree from other threads. Never called from the audio thread.
    juce::var getStateProperty (const juce::Identifier& name) const override;
    void setStateProperty (const juce::Identifier& name, const juce::var& value) override;

    // One aux output bus per name, in this order, starting at output bus 1.
    static const juce::StringArray auxNames;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    juce::CriticalSection stateLock; // guards apvts.state against concurrent replacement
    MessageThreadRequest refreshRequest { *this }; // the listened parameters' refresh, from any thread

    // ---- state and presets (through src/state) ----
    juce::StringArray getFactoryPresetNames() const override;
    juce::StringArray getFactoryPresetCategories() const override;
    void loadFactoryPreset (int index) override;

    juce::File getUserPresetDir() const override;
    juce::File userPresetFileFor (const juce::String& name) const override;
    bool saveUserPreset (const juce::String& name) override;
    bool loadUserPresetFile (const juce::File& file) override;

    bool importSonderliftPreset (const juce::File& file, juce::String& note) override;
    juce::File sonderliftPresetDir() const override;
    bool describeSonderliftPreset (const juce::XmlElement& preset, juce::String& note) const override;

    // ---- the engine and the parameters it reads ----
    EngineParameters parameters;
    // Holds a reference to parameters, so it must stay declared after parameters to be constructed
    // once parameters exists.
    Engine engine { parameters };

private:
    ParameterSnapshot blockParameters;   // the values of the block being processed
    Engine::ChannelLayout channelLayout() const;
    void cacheParam (::engine::FiniteParam& param, const juce::String& id);
    void listenTo (const juce::String& id);
    // The ids passed to listenTo, used to remove the same listeners in the destructor.
    juce::StringArray listenedIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TundrelProcessor)
};
