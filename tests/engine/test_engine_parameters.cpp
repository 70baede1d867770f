// Parameter values as a host may send them: a non-finite value is never used, so it cannot leave
// a filter, a ramp or an envelope poisoned once a valid value returns.

#include "EngineRig.h"

using enginetest::EngineRig;

namespace
{
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace

TEST (EngineParameters, ANonFiniteValueNeverReachesTheSound)
{
    constexpr int n = 256;
    EngineRig rig (48000.0, n);
    auto layout = rig.proc().getBusesLayout();
    for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (rig.proc().setBusesLayout (layout));

    // Every stage that keeps state runs: the gate, both limiters, GLUE, the RAW strip, ducking by
    // a strip, by the RAW DI and by the external sidechain (in a band).
    enginetest::apply (rig, enginetest::fullRig());
    enginetest::apply (rig, { { "di_mute", 0 }, { "gate_on", 1 }, { "in_limit_on", 1 }, { "out_limit_on", 1 },
                              { "sub_sc_src", 14 }, { "usr2_sc_src", 15 }, { "usr2_sc_band", 1 }, { "in_gain", 6 } });
    rig.prepare();
    rig.processFor (0.4);

    for (auto* param : rig.proc().getParameters())
    {
        const auto name = param->getName (64);
        const float valid = param->getValue();
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr) << name;

        // The framework passes NaN through to most parameters; where its rounding does not, the
        // value is written as the engine would then see it.
        param->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        auto* raw = rig.proc().apvts.getRawParameterValue (ranged->paramID);
        if (! std::isnan (raw->load()))
            raw->store (std::numeric_limits<float>::quiet_NaN());

        for (int b = 0; b < 6; ++b)
        {
            if (b == 2)
                rig.refresh(); // the message thread's loads and latency see the value too
            if (b == 3)
                param->setValueNotifyingHost (valid);
            ASSERT_TRUE (allFinite (rig.process (n))) << name << ", block " << b;
        }
    }
}
