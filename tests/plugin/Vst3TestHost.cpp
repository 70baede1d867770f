/*
 * Builds a VST3 host around a loaded module. The constructor finds the module's audio-effect
 * class, creates its component, gets the processor interface, initializes it and asks for stereo
 * on all 2 input and 11 output buses. It then activates the buses that the Setup enables, starts
 * processing, and points every bus at a fixed channel pair of one juce buffer. Each process() call
 * hands the single prepared ProcessData to the module, moves the project time forward and empties
 * the queued parameter changes. The host is ready only if every step succeeded.
 */
#include "Vst3TestHost.h"

namespace tundrel::test
{
using namespace Steinberg;

namespace
{
// Both queryInterface overrides share this: the object itself answers for its own interface and
// for FUnknown, and any other id gets null with kNoInterface.
template <typename Self, typename Interface>
tresult answer (Self* self, const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual (queried, Interface::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

// Fills the next free queue slot; once all 16 are used it returns false and keeps the earlier
// entries, which last until clear().
bool ParameterChanges::add (Vst::ParamID id, int sampleOffset, double normalisedValue) noexcept
{
    if (used == capacity)
        return false;
    auto& q = queues[(size_t) used++];
    q.id = id;
    q.offset = sampleOffset;
    q.value = normalisedValue;
    return true;
}

Vst::IParamValueQueue* ParameterChanges::getParameterData (int32 index)
{
    // An index outside the entries added so far gives null.
    return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
}

tresult ParameterChanges::queryInterface (const TUID queried, void** obj)
{
    return answer<ParameterChanges, Vst::IParameterChanges> (this, queried, obj);
}

// Every queue holds exactly one point, so only index 0 is answered.
tresult ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, double& pointValue)
{
    if (index != 0)
        return kResultFalse;
    sampleOffset = offset;
    pointValue = value;
    return kResultOk;
}

tresult ParameterChanges::Queue::queryInterface (const TUID queried, void** obj)
{
    return answer<Queue, Vst::IParamValueQueue> (this, queried, obj);
}

// Each early return leaves ready false; the destructor still releases whatever was acquired up to
// that point.
Vst3TestHost::Vst3TestHost (const vst3::Module& module, const Setup& setupToUse)
    : setup (setupToUse), samples ((numInputBuses + numOutputBuses) * channelsPerBus, setupToUse.maxBlock)
{
    const auto classes = module.classes();
    const auto* processorClass = vst3::findClass (classes, kVstAudioEffectClass);
    void* created = nullptr;
    if (processorClass == nullptr
        || module.factory().createInstance (processorClass->cid, Vst::IComponent::iid, &created) != kResultOk)
        return;

    component = static_cast<Vst::IComponent*> (created);
    processor = vst3::queryInterface<Vst::IAudioProcessor> (*component);
    if (processor == nullptr || component->initialize (nullptr) != kResultOk)
        return;

    std::array<Vst::SpeakerArrangement, numInputBuses> ins;
    std::array<Vst::SpeakerArrangement, numOutputBuses> outs;
    ins.fill (Vst::SpeakerArr::kStereo);
    outs.fill (Vst::SpeakerArr::kStereo);
    // The arrangement is accepted only on kResultTrue; kResultOk would count as a failure here.
    if (processor->setBusArrangements (ins.data(), numInputBuses, outs.data(), numOutputBuses) != kResultTrue)
        return;

    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kInput, 1, setup.sidechain);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    for (int bus = 1; bus < numOutputBuses; ++bus)
        component->activateBus (Vst::kAudio, Vst::kOutput, bus, setup.directOuts);

    Vst::ProcessSetup processSetup { setup.offline ? Vst::kOffline : Vst::kRealtime, Vst::kSample32, setup.maxBlock, setup.rate };
    if (processor->setupProcessing (processSetup) != kResultTrue || component->setActive (true) != kResultOk)
        return;
    processor->setProcessing (true);

    // samples has (2 + 11) × 2 = 26 channels, inputs before outputs; bus b uses channels 2b and
    // 2b+1, so output bus 1 (b = 3) gets channels 6 and 7.
    samples.clear();
    for (int c = 0; c < samples.getNumChannels(); ++c)
        channelPointers[(size_t) c] = samples.getWritePointer (c);
    for (int b = 0; b < numInputBuses + numOutputBuses; ++b)
    {
        auto& bus = b < numInputBuses ? inputBuses[(size_t) b] : outputBuses[(size_t) (b - numInputBuses)];
        bus.numChannels = channelsPerBus;
        bus.channelBuffers32 = channelPointers.data() + b * channelsPerBus;
    }

    context.sampleRate = setup.rate;
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    context.tempo = 120.0;

    data.processMode = processSetup.processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = numInputBuses;
    data.numOutputs = numOutputBuses;
    data.inputs = inputBuses.data();
    data.outputs = outputBuses.data();
    data.inputParameterChanges = &parameterChanges;
    data.processContext = &context;
    ready = true;
}

// Processing is stopped and the component deactivated only if the constructor got that far.
Vst3TestHost::~Vst3TestHost()
{
    if (ready)
    {
        processor->setProcessing (false);
        component->setActive (false);
    }
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

Vst::ParamID Vst3TestHost::parameterIdFor (const juce::String& id)
{
    // The framework's client publishes each parameter under a 31-bit hash of its identifier.
    return (Vst::ParamID) id.hashCode() & 0x7fffffffu;
}

// The time advances after the call, so the next block's context starts where this one ended.
// Clearing the changes delivers each queued change to exactly one block.
tresult Vst3TestHost::process (int numSamples) noexcept
{
    data.numSamples = numSamples;
    const auto result = processor->process (data);
    context.projectTimeSamples += numSamples;
    parameterChanges.clear();
    return result;
}
} // namespace tundrel::test
