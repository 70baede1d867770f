#pragma once

// A small VST3 host for tests: drives a module's processor component through the raw VST3
// interfaces, as a DAW's audio engine does, with every bus buffer and parameter queue made up
// front. Around the process call it does nothing but plain stores, so whatever the calling
// thread allocates inside process() comes from the module.

#include "Vst3Module.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>

namespace tundrel::test
{
// Changes of parameters for one block: one point each, at most `capacity` parameters.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    static constexpr int capacity = 16;

    void clear() noexcept { used = 0; }
    bool add (Steinberg::Vst::ParamID id, int sampleOffset, double normalisedValue) noexcept;

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override { return nullptr; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        Steinberg::Vst::ParamID id = 0;
        Steinberg::int32 offset = 0;
        double value = 0.0;

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, double& pointValue) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, double, Steinberg::int32&) override { return Steinberg::kResultFalse; }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    std::array<Queue, capacity> queues;
    int used = 0;
};

class Vst3TestHost
{
public:
    struct Setup
    {
        double rate = 48000.0;
        int maxBlock = 512;
        bool sidechain = false;  // the second input bus, active
        bool directOuts = false; // every output bus after the main one, active
        bool offline = false;    // the host's non-real-time mode (bounces)
    };

    static constexpr int numInputBuses = 2, numOutputBuses = 11, channelsPerBus = 2;

    // Instantiates the module's processor and starts processing; check isReady().
    Vst3TestHost (const vst3::Module& module, const Setup& setup);
    ~Vst3TestHost();

    Vst3TestHost (const Vst3TestHost&) = delete;
    Vst3TestHost& operator= (const Vst3TestHost&) = delete;

    bool isReady() const noexcept { return ready; }

    // The changes that the next process call hands over, by the processor's parameter id.
    ParameterChanges& changes() noexcept { return parameterChanges; }
    static Steinberg::Vst::ParamID parameterIdFor (const juce::String& id);

    // Runs one block of numSamples (0 to maxBlock) through process(); inputs stay as the caller
    // wrote them. Returns the module's result.
    Steinberg::tresult process (int numSamples) noexcept;

    float* input (int bus, int channel) noexcept { return buffer (bus, channel); }
    float* output (int bus, int channel) noexcept { return buffer (numInputBuses + bus, channel); }

private:
    float* buffer (int bus, int channel) noexcept { return samples.getWritePointer (bus * channelsPerBus + channel); }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    bool ready = false;
    Setup setup;

    juce::AudioBuffer<float> samples;
    std::array<float*, (numInputBuses + numOutputBuses) * channelsPerBus> channelPointers {};
    std::array<Steinberg::Vst::AudioBusBuffers, numInputBuses> inputBuses {};
    std::array<Steinberg::Vst::AudioBusBuffers, numOutputBuses> outputBuses {};
    Steinberg::Vst::ProcessContext context {};
    ParameterChanges parameterChanges;
    Steinberg::Vst::ProcessData data;
};
} // namespace tundrel::test
