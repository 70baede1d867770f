// The built module rendering a synthesised DI through the headless host: rates, block sizes,
// bus layouts and hostile input all give finite output without denormals.

#include "HostRunner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using tundrel::test::runHost;
using tundrel::test::synthesiseDi;

namespace
{
// A rig with every kind of strip sounding: drives, rooms, the octave feed and a user strip.
const juce::StringArray busySetting { "grp_hi_on=On", "grp_room_on=On", "roomnear_gain=-12", "roomfar_gain=-18",
                                      "lofx57_fuzz=On", "usr1_active=On", "usr1_cab=HI VALVE", "usr1_drive=DIST 1",
                                      "usr2_active=On", "usr2_cab=ROOM FAR", "glue=0.4", "lowcln1_sc_src=SUB",
                                      "in_limit_on=On", "out_limit_on=On" };

// Owns a scratch folder for one test: the TemporaryFile supplies a unique path, the constructor
// creates a directory there and the destructor deletes it recursively, so rendered files go even
// when an ASSERT leaves the test early. `dir` is declared before `folder`, so it is built first
// and `folder` can be initialised from it.
struct Scratch
{
    juce::TemporaryFile dir;
    juce::File folder;
    Scratch() : folder (dir.getFile()) { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
};

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer)
{
    juce::WavAudioFormat wav;
    // The reader takes ownership of the released stream; the `true` argument has it delete the
    // stream if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    // The buffer is sized to the whole file, so one read brings in every channel and sample.
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return true;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    // Deleted first because a JUCE FileOutputStream appends to an existing file, which would leave
    // the old render ahead of the new one.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) buffer.getNumChannels(), 32, {}, 0));
    // ASSERT in a void helper returns only from writeWav; the calling test carries on and fails
    // later on a missing file.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Every sample finite and either 0 or a normal float; returns the peak.
float checkClean (const juce::File& file, int expectedChannels)
{
    juce::AudioBuffer<float> out;
    EXPECT_TRUE (readWav (file, out)) << file.getFullPathName();
    EXPECT_EQ (out.getNumChannels(), expectedChannels);
    float peak = 0.0f;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float x = out.getSample (ch, i);
            EXPECT_TRUE (std::isfinite (x)) << file.getFileName() << " ch " << ch << " sample " << i;
            EXPECT_NE (std::fpclassify (x), FP_SUBNORMAL) << file.getFileName() << " ch " << ch << " sample " << i;
            // Stops at the first bad sample so one fault doesn't report thousands of failures; the
            // peak so far is returned.
            if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                return peak;
            peak = std::max (peak, std::abs (x));
        }
    return peak;
}
} // namespace

TEST (EngineModule, RatesAndBlockSizesRenderCleanly)
{
    struct Case
    {
        int rate;
        juce::StringArray blockArgs;
        double seconds;
    };
    // Block sizes run from 1 to 4096; the `--blocks` list mixes sizes, including 0, within one
    // render, and the last case sends 3000-sample blocks after preparing for 256.
    const std::vector<Case> cases {
        { 44100, { "--block", "1" }, 0.4 }, // every sample its own block: slow, so short
        { 48000, { "--block", "17" }, 2.0 },
        { 96000, { "--block", "64" }, 2.0 },
        { 48000, { "--block", "512" }, 3.0 },
        { 44100, { "--block", "4096" }, 3.0 },
        { 96000, { "--blocks", "1,700,33,0,4096,5,256" }, 2.0 },
        { 48000, { "--block", "3000", "--prepare-block", "256" }, 2.0 }, // larger than announced
    };

    Scratch scratch;
    for (const auto& c : cases)
    {
        // Gives trace labels such as "48000 --block 17".
        const auto label = juce::String (c.rate) + " " + c.blockArgs.joinIntoString (" ");
        SCOPED_TRACE (label);
        // A fresh DI for each case because the rate changes between cases.
        const auto di = synthesiseDi (scratch.folder, c.rate, c.seconds);
        const auto out = scratch.folder.getChildFile ("out.wav");
        juce::StringArray args { "render", "--in", di.getFullPathName(), "--out", out.getFullPathName(), "--tail", "0.05" };
        args.addArray (c.blockArgs);
        args.addArray (busySetting);

        const auto result = runHost (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // A peak above 0.01 shows the busy rig still sounds, not just that it stays finite.
        EXPECT_GT (checkClean (out, 2), 0.01f);
    }
}

TEST (EngineModule, MainBusWidthsAndDirectOuts)
{
    struct Case
    {
        juce::StringArray flags;
        int outChannels;
        bool directOuts;
    };
    // Direct outs are only requested together with `--mono-in`, and the main output's width
    // follows `--mono-out` alone.
    const std::vector<Case> cases {
        { {}, 2, false },
        { { "--mono-in" }, 2, true },
        { { "--mono-out" }, 1, false },
        { { "--mono-in", "--mono-out" }, 1, true },
    };

    Scratch scratch;
    const auto di = synthesiseDi (scratch.folder, 48000, 2.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags.joinIntoString (" ") + (c.directOuts ? " with direct outs" : ""));
        const auto out = scratch.folder.getChildFile ("out.wav");
        const auto directDir = scratch.folder.getChildFile ("direct");
        // Cleared each round so direct-out files left by an earlier case can't pass this case's
        // checks.
        directDir.deleteRecursively();
        juce::StringArray args { "render", "--in", di.getFullPathName(), "--out", out.getFullPathName(), "--tail", "0.1" };
        args.addArray (c.flags);
        if (c.directOuts)
            args.addArray ({ "--direct-outs", directDir.getFullPathName() });
        args.addArray (busySetting);

        const auto result = runHost (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_GT (checkClean (out, c.outChannels), 0.01f);

        if (c.directOuts)
        {
            // Direct outs follow the display order; every sounding fixed strip has signal on its own.
            for (const char* name : { "Sub", "Low 15", "Mid 57", "Hi Solid", "Room Near" })
                EXPECT_GT (checkClean (directDir.getChildFile (juce::String (name) + ".wav"), 2), 0.001f) << name;
        }
    }
}

TEST (EngineModule, NonFiniteInputRecoversAtOnce)
{
    Scratch scratch;
    const auto di = synthesiseDi (scratch.folder, 48000, 2.0);
    juce::AudioBuffer<float> input;
    ASSERT_TRUE (readWav (di, input));
    // The four hostile kinds cycle with i % 4, so each appears 16 times.
    const float bad[] = { std::nanf (""), INFINITY, -INFINITY, 1.0e30f };
    // Written on channel 0 only, every 97 samples from 24000 (0.5 s at 48 kHz) to 24000 + 97 × 63
    // = 30111.
    for (int i = 0; i < 64; ++i)
        input.setSample (0, 24000 + 97 * i, bad[i % 4]);
    const auto hostile = scratch.folder.getChildFile ("hostile.wav");
    writeWav (hostile, input, 48000.0);

    const auto out = scratch.folder.getChildFile ("out.wav");
    juce::StringArray args { "render", "--in", hostile.getFullPathName(), "--out", out.getFullPathName(), "--tail", "0.1" };
    args.addArray (busySetting);
    const auto result = runHost (args);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Finite, normal output with real signal means the bad samples did not leave the engine silent
    // or poisoned for the rest of the render.
    EXPECT_GT (checkClean (out, 2), 0.01f);
}
