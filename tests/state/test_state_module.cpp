// The state as a host stores it: saved and restored through the built VST3 module, with the
// framework's own trailer around the plug-in's bytes.

#include "HostRunner.h"
#include "TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using tundrel::test::runHost;

namespace
{
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer;
    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    }
    return buffer;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}
} // namespace

TEST (ModuleState, RestoredThroughTheVst3InterfaceRendersTheSameAudio)
{
    const auto dir = juce::File::createTempFile ("tundrel-state-audio");
    dir.createDirectory();
    // The three processes share a cache, so the first one's measured FFT plans serve all three.
    const tundrel::test::TemporaryFolder cache ("tundrel-state-cache");
    const auto render = [&] (juce::StringArray args) { return runHost (args, 300000, cache.getFile()); };
    const auto in = tundrel::test::synthesiseDi (dir, 48000, 1.0);
    const auto state = dir.getChildFile ("rig.state");
    const auto rendered = [&] (const char* name) { return dir.getChildFile (name).getFullPathName(); };

    // A rig far from the defaults: drives, HI and ROOM groups, a user strip, ducking and glue.
    auto result = render ({ "render", "--in", in.getFullPathName(), "--out", rendered ("set.wav"), "--save-state",
                             state.getFullPathName(), "di_mute=Off", "in_gain=4", "glue=0.5", "lofx57_fuzz=On",
                             "lofx421_voicing=2", "amp_family=3", "grp_hi_on=On", "grp_room_on=On", "roomnear_gain=-12",
                             "usr1_active=On", "usr1_cab=MID 421", "usr1_drive=DIST 1", "lowcln1_sc_src=MID 57",
                             "lowcln1_sc_depth=12", "lowcln2_eq_gain=6", "out_gain=-3" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    result = render ({ "render", "--in", in.getFullPathName(), "--out", rendered ("restored.wav"), "--state", state.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    result = render ({ "render", "--in", in.getFullPathName(), "--out", rendered ("default.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto set = readWav (dir.getChildFile ("set.wav"));
    const auto restored = readWav (dir.getChildFile ("restored.wav"));
    const auto defaults = readWav (dir.getChildFile ("default.wav"));
    ASSERT_GT (set.getNumSamples(), 0);
    ASSERT_EQ (restored.getNumSamples(), set.getNumSamples());
    ASSERT_EQ (restored.getNumChannels(), set.getNumChannels());

    EXPECT_EQ (largestDifference (restored, set), 0.0f);
    EXPECT_GT (largestDifference (defaults, set), 0.01f); // the rig really sounds different
    dir.deleteRecursively();
}
