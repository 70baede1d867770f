// The tools' WAV writer: the header fields readers rely on, what it refuses, and readers written
// without it (the framework's, which reads the DI and the embedded responses, and sox's) taking
// the files back.

#include "FloatWav.h"
#include "HostRunner.h"
#include "IrAnalysis.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <limits>
#include <map>

namespace
{
// Copies the float's four bytes into an integer, so comparisons see the exact encoding: -0.0f ==
// 0.0f holds as floats, but their bit patterns differ, and a subnormal flushed to zero shows up as
// a different pattern.
uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Maps each sample through the single-value form, in order, so two vectors compare equal only when
// the lengths agree and every sample matches bit for bit.
std::vector<uint32_t> bitsOf (const std::vector<float>& samples)
{
    std::vector<uint32_t> bits;
    for (float x : samples)
        bits.push_back (bitsOf (x));
    return bits;
}

// Smaller than the smallest normal float, so a writer or reader that flushes subnormals to zero,
// or converts through another sample format, changes its bits and fails the bit comparisons.
constexpr float subnormal = 1.0e-40f;

// One file to write and what the checks read back from it: the format handed to the writer, the
// samples with channels interleaved frame by frame, and the expected PEAK entries.
struct Written
{
    const char* name;
    wav::Format format;
    std::vector<float> interleaved;
    // Left empty for the standard header, which writes no PEAK chunk; otherwise one entry per
    // channel, holding the magnitude and the frame where it first occurs.
    std::vector<ir_analysis::Peak> peaks; // expected in the PEAK chunk
};

// Built once as a function-local static and shared by the header test and the framework read-back
// test, so both check the same files. In the mono peak case, -0.9 at frame 1 and 0.9 at frame 2
// tie, and the expected entry is 0.9 at frame 1: the first frame, with the value as a magnitude.
// In the stereo case, channel 0 holds 0.1, -0.7, 0.5, giving 0.7 at frame 1, and channel 1 holds
// -0.2, 0.3, -0.8, giving 0.8 at frame 2. With no samples, the entry is 0 at frame 0.
const std::vector<Written>& writtenCases()
{
    using wav::Header;
    static const std::vector<Written> cases {
        { "mono", { 1, 48000 }, { 0.25f, -0.0f, -0.75f, subnormal, std::numeric_limits<float>::max() }, {} },
        { "stereo counts frames, not samples", { 2, 44100 }, { 0.1f, -0.2f, 0.3f, 0.4f, -0.5f, subnormal }, {} },
        { "no samples", { 1, 96000 }, {}, {} },
        { "mono with peak: the first of equal magnitudes", { 1, 48000, Header::bareFormatWithPeak },
          { 0.25f, -0.9f, 0.9f, 0.1f }, { { 0.9f, 1 } } },
        { "stereo with peak: one per channel", { 2, 48000, Header::bareFormatWithPeak },
          { 0.1f, -0.2f, -0.7f, 0.3f, 0.5f, -0.8f }, { { 0.7f, 1 }, { 0.8f, 2 } } },
        { "no samples with peak", { 1, 48000, Header::bareFormatWithPeak }, {}, { { 0.0f, 0 } } },
    };
    return cases;
}

// What soxi says of a file, by field ("Channels" -> "2"); its warnings under "warnings".
std::map<juce::String, juce::String> soxiFields (const juce::File& file)
{
    // Both stdout and stderr are captured, so a warning soxi prints to stderr lands in the same
    // text the loop scans. If soxi cannot start, the "warnings" entry carries the install hint, so
    // the caller's check for empty warnings fails instead of passing.
    juce::ChildProcess soxi;
    if (! soxi.start (juce::StringArray { "soxi", file.getFullPathName() },
                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { { "warnings", "soxi did not start: bash tools/install-deps.sh test installs it" } };

    std::map<juce::String, juce::String> fields;
    for (const auto& line : juce::StringArray::fromLines (soxi.readAllProcessOutput()))
    {
        // Lines that mention "warn" are gathered before the colon split, so a warning that
        // contains a colon is never stored as a field. Other lines split at their first colon
        // only, so a Duration value such as "00:00:00.25 = 11025 samples" keeps its own colons.
        // Lines without a colon are dropped, and a repeated key keeps the last value.
        if (line.containsIgnoreCase ("warn"))
            fields["warnings"] += line + "\n";
        else if (line.contains (":"))
            fields[line.upToFirstOccurrenceOf (":", false, false).trim()] = line.fromFirstOccurrenceOf (":", false, false).trim();
    }
    return fields;
}
} // namespace

// Each case is encoded in memory and parsed by ir_analysis::parseWav rather than by the writer,
// then the chunk order and every header field are checked against the format.
TEST (FloatWav, HeaderDescribesTheSamples)
{
    for (const auto& c : writtenCases())
    {
        SCOPED_TRACE (c.name);
        const auto bytes = wav::encodeFloat (c.interleaved, c.format);
        const auto file = ir_analysis::parseWav (bytes.data(), bytes.size());
        ASSERT_TRUE (file.valid);

        // The standard header writes an 18-byte fmt body that ends in an extension size of 0. The
        // peak variant writes a bare 16-byte fmt body with no extension field, which the parser
        // reports as -1, and puts PEAK between fact and data.
        const bool standard = c.format.header == wav::Header::standard;
        std::vector<std::string> ids;
        for (const auto& chunk : file.chunks)
            ids.push_back (chunk.id);
        const std::vector<std::string> expectedIds = standard ? std::vector<std::string> { "fmt ", "fact", "data" }
                                                              : std::vector<std::string> { "fmt ", "fact", "PEAK", "data" };
        EXPECT_EQ (ids, expectedIds);
        EXPECT_EQ (file.chunks[0].size, standard ? 18u : 16u);
        EXPECT_EQ (file.extensionSize, standard ? 0 : -1);
        // The RIFF size counts everything after the 8 bytes of RIFF id and size field, so it is
        // the encoded length minus 8.
        EXPECT_EQ (file.riffSize, bytes.size() - 8);

        const auto channels = (uint32_t) c.format.channels, rate = (uint32_t) c.format.sampleRate;
        EXPECT_EQ (file.formatTag, 3);
        EXPECT_EQ (file.channels, channels);
        EXPECT_EQ (file.sampleRate, rate);
        // The fields follow from 4-byte float samples, which format tag 3 names. For stereo at
        // 44100: byte rate 44100 × 2 × 4 = 352800 and block align 8. The fact chunk counts frames,
        // so the six stereo samples give 3.
        EXPECT_EQ (file.byteRate, rate * channels * 4);
        EXPECT_EQ (file.blockAlign, channels * 4);
        EXPECT_EQ (file.bits, 32);
        EXPECT_EQ (file.factFrames, c.interleaved.size() / channels);
        // The data chunk comes last, and its size is the sample count times 4 bytes, with no
        // padding expected.
        EXPECT_EQ (file.chunks.back().size, c.interleaved.size() * 4);
        EXPECT_EQ (bitsOf (file.samples), bitsOf (c.interleaved));

        // Asserted rather than expected, so the loop below never indexes past the end of
        // file.peaks.
        ASSERT_EQ (file.peaks.size(), c.peaks.size());
        for (size_t ch = 0; ch < c.peaks.size(); ++ch)
        {
            EXPECT_EQ (file.peaks[ch].value, c.peaks[ch].value) << "channel " << ch;
            EXPECT_EQ (file.peaks[ch].position, c.peaks[ch].position) << "channel " << ch;
        }
    }
}

// Each case must be refused twice: in memory, as an empty encoding, and on disk, as false with no
// file created. Worked limits: 16384 channels × 4 bytes gives a block align of 65536, one more
// than 16 bits hold. A byte rate of 600000000 × 2 × 4 = 4800000000 exceeds 4294967295. Three
// samples over two channels leave half a frame.
TEST (FloatWav, RefusesWhatAHeaderCannotDescribe)
{
    struct Case
    {
        const char* name;
        wav::Format format;
        size_t samples;
    };
    const Case cases[] {
        { "no channel", { 0, 48000 }, 0 },
        { "negative channels", { -2, 48000 }, 4 },
        { "no rate", { 1, 0 }, 4 },
        { "a part of a frame", { 2, 48000 }, 3 },
        { "a frame wider than its 16-bit field", { 16384, 48000 }, 0 },
        { "a byte rate past 32 bits", { 2, 600000000 }, 2 },
    };
    const tundrel::test::TemporaryFolder folder ("tundrel_wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::vector<float> samples (c.samples, 0.5f);
        EXPECT_TRUE (wav::encodeFloat (samples, c.format).empty());

        // Every case uses the same name, so a file left behind by one refused write would also
        // fail the existence check of every later case.
        const auto file = folder.getFile().getChildFile ("refused.wav");
        EXPECT_FALSE (wav::writeFloat (file.getFullPathName().toStdString(), samples, c.format));
        EXPECT_FALSE (file.exists());
    }
}

// The first write leaves 1000 samples on disk. The second, shorter write must leave exactly the
// in-memory encoding of its own samples, so any tail left over from the longer file makes the
// comparison fail.
TEST (FloatWav, WriteReplacesTheFileOrSaysItFailed)
{
    const tundrel::test::TemporaryFolder folder ("tundrel_wav");
    const auto file = folder.getFile().getChildFile ("out.wav");
    const std::vector<float> longer (1000, 0.5f), shorter { 0.25f, -0.25f };

    ASSERT_TRUE (wav::writeFloat (file.getFullPathName().toStdString(), longer, { 1, 48000 }));
    ASSERT_TRUE (wav::writeFloat (file.getFullPathName().toStdString(), shorter, { 2, 48000 }));
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    const auto expected = wav::encodeFloat (shorter, { 2, 48000 });
    EXPECT_EQ (written, juce::MemoryBlock (expected.data(), expected.size())) << "a longer file's end is left behind";

    // Both writes must report failure: one into a parent folder that does not exist, and one whose
    // path is the test folder itself.
    EXPECT_FALSE (wav::writeFloat (folder.getFile().getChildFile ("missing/out.wav").getFullPathName().toStdString(),
                                   shorter, { 1, 48000 }));
    EXPECT_FALSE (wav::writeFloat (folder.getFile().getFullPathName().toStdString(), shorter, { 1, 48000 }))
        << "a folder is no file";
}

// Reads each written file back through the framework's WavAudioFormat, a reader written apart from
// wav::encodeFloat. The reader is given the released input stream and told it owns it.
TEST (FloatWav, TheFrameworkReadsTheSamplesBackBitForBit)
{
    const tundrel::test::TemporaryFolder folder ("tundrel_wav");
    for (const auto& c : writtenCases())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getFile().getChildFile ("read.wav");
        ASSERT_TRUE (wav::writeFloat (file.getFullPathName().toStdString(), c.interleaved, c.format));

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, (double) c.format.sampleRate);
        ASSERT_EQ (reader->numChannels, (unsigned) c.format.channels);
        // Frames are samples divided by channels, so the no-samples case gives 0 frames, the read
        // covers nothing, and two empty vectors are compared.
        const auto frames = (int) (c.interleaved.size() / (size_t) c.format.channels);
        ASSERT_EQ (reader->lengthInSamples, frames);

        juce::AudioBuffer<float> read (c.format.channels, frames);
        ASSERT_TRUE (reader->read (&read, 0, frames, 0, true, true));
        std::vector<float> interleaved;
        // The samples are re-interleaved frame by frame, with channels in order inside each frame,
        // to match the order they were written in.
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.format.channels; ++ch)
                interleaved.push_back (read.getSample (ch, i));
        EXPECT_EQ (bitsOf (interleaved), bitsOf (c.interleaved));
    }
}

// The DI synthesiser's clip and the host's render of it, as the demo makes them.
TEST (ToolWavFiles, SoxReadsThemWithoutAWarning)
{
    // The clip is 44100 × 0.25 = 11025 frames, the count the Duration check expects. Rendering
    // with --tail 0 must keep that length while the output comes back as two channels.
    const tundrel::test::TemporaryFolder folder ("tundrel_wav");
    const auto di = tundrel::test::synthesiseDi (folder.getFile(), 44100, 0.25);
    const auto rendered = folder.getFile().getChildFile ("rendered.wav");
    const auto result = tundrel::test::runHost (
        { "render", "--in", di.getFullPathName(), "--out", rendered.getFullPathName(), "--mono-in", "--tail", "0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    struct Case
    {
        juce::File file;
        const char* channels;
    };
    for (const auto& c : { Case { di, "1" }, Case { rendered, "2" } })
    {
        SCOPED_TRACE (c.file.getFileName());
        auto fields = soxiFields (c.file);
        EXPECT_EQ (fields["warnings"], "");
        EXPECT_EQ (fields["Channels"], c.channels);
        EXPECT_EQ (fields["Sample Rate"], "44100");
        // Checked with contains because soxi puts the duration as a time ahead of the sample
        // count.
        EXPECT_TRUE (fields["Duration"].contains ("= 11025 samples")) << fields["Duration"];
        EXPECT_EQ (fields["Sample Encoding"], "32-bit Floating Point PCM");
    }
}
