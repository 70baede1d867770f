// The embedded impulse-response files: layout, sample hygiene, the resource table, and that the
// committed files are exactly what the generator designs today.

#include "IrCatalogue.h"
#include "TemporaryFolder.h"
#include "engine/ir/ImpulseResponses.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace ir_catalogue;

namespace
{
// TUNDREL_SOURCE_DIR is a build-time macro, so this reads the committed files in the source tree,
// not the embedded copies.
juce::File committedFolder() { return juce::File (TUNDREL_SOURCE_DIR).getChildFile ("resources/ir"); }

std::vector<std::string> chunkIds (const ir_analysis::WavInfo& wav)
{
    std::vector<std::string> ids;
    for (const auto& c : wav.chunks)
        ids.push_back (c.id);
    return ids;
}

uint32_t chunkSize (const ir_analysis::WavInfo& wav, const std::string& id)
{
    for (const auto& c : wav.chunks)
        if (c.id == id)
            return c.size;
    // An absent chunk reports size 0, so a size expectation on a missing chunk fails instead of
    // throwing.
    return 0;
}
} // namespace

TEST (IrFiles, EveryFileHasTheCatalogueLayout)
{
    for (const auto& name : names())
    {
        SCOPED_TRACE (name);
        int size = 0;
        ASSERT_NE (BinaryData::getNamedResource ((name + "_wav").c_str(), size), nullptr);
        const auto wav = wavOf (name);
        ASSERT_TRUE (wav.valid);

        const uint32_t frames = isRoom (name) ? 24000 : 4096;
        // The sizes follow from the chunks. The data is 4096 × 4 = 16384 bytes. The RIFF header
        // (12), fmt (8+16), fact (8+4), PEAK (8+16) and the data header (8) add 80 bytes, giving
        // 16464. The plain layout has fmt 8+18 and no PEAK, so 58 header bytes and 16442. Rooms
        // have 24000 × 4 + 80 = 96080 bytes.
        const int expectedBytes = isRoom (name) ? 96080 : (hasPlainHeader (name) ? 16442 : 16464);
        EXPECT_EQ (size, expectedBytes);
        // The RIFF size excludes the 8-byte "RIFF" id and size field.
        EXPECT_EQ (wav.riffSize, (uint32_t) size - 8);

        if (hasPlainHeader (name))
        {
            EXPECT_EQ (chunkIds (wav), (std::vector<std::string> { "fmt ", "fact", "data" }));
            EXPECT_EQ (chunkSize (wav, "fmt "), 18u);
            EXPECT_EQ (wav.extensionSize, 0);
        }
        else
        {
            EXPECT_EQ (chunkIds (wav), (std::vector<std::string> { "fmt ", "fact", "PEAK", "data" }));
            EXPECT_EQ (chunkSize (wav, "fmt "), 16u);
            EXPECT_EQ (chunkSize (wav, "PEAK"), 16u);
            const auto peak = std::max_element (wav.samples.begin(), wav.samples.end(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            ASSERT_NE (peak, wav.samples.end());
            ASSERT_EQ (wav.peaks.size(), 1u);
            // The PEAK record must match exactly, both the absolute value of the largest sample
            // and its frame index. std::max_element keeps the first of equal maxima, so the
            // position is the earliest such frame.
            EXPECT_EQ (wav.peaks[0].value, std::abs (*peak));
            EXPECT_EQ (wav.peaks[0].position, (uint32_t) (peak - wav.samples.begin()));
        }

        EXPECT_EQ (wav.formatTag, 3);
        EXPECT_EQ (wav.channels, 1);
        EXPECT_EQ (wav.sampleRate, 48000u);
        // A byte rate of 48000 frames × 4 bytes per mono 32-bit frame gives 192000, and the block
        // align is one such frame.
        EXPECT_EQ (wav.byteRate, 192000u);
        EXPECT_EQ (wav.blockAlign, 4);
        EXPECT_EQ (wav.bits, 32);
        EXPECT_EQ (wav.factFrames, frames);
        EXPECT_EQ (wav.samples.size(), frames);
    }
}

TEST (IrFiles, SamplesAreCleanFiniteAndFadedOut)
{
    for (const auto& name : names())
    {
        SCOPED_TRACE (name);
        const auto& h = samplesOf (name);
        ASSERT_FALSE (h.empty());

        double sum = 0.0, absSum = 0.0;
        float peak = 0.0f;
        for (float x : h)
        {
            ASSERT_TRUE (std::isfinite (x));
            sum += x;
            absSum += std::abs (x);
            peak = std::max (peak, std::abs (x));
        }
        EXPECT_LE (peak, 1.0f);
        EXPECT_GT (peak, 0.1f);
        // The DC limit is relative: the signed sum may be at most one ten-thousandth of the
        // absolute sum.
        EXPECT_LE (std::abs (sum), 1.0e-4 * absSum) << "DC offset";

        // The last 5 % fades to silence: the final sample is zero and the last 1 % is far below
        // what precedes the fade.
        const size_t n = h.size(), fade = n / 20, tail = n / 100;
        EXPECT_EQ (h.back(), 0.0f);
        float beforeFade = 0.0f, lastPercent = 0.0f;
        // For 4096 frames, fade is 204 and tail is 40. The reference window is frames 3688 to
        // 3891, just before the fade, and the checked window is 4056 to 4095. The small absolute
        // term lets a silent reference window pass.
        for (size_t i = n - 2 * fade; i < n - fade; ++i)
            beforeFade = std::max (beforeFade, std::abs (h[i]));
        for (size_t i = n - tail; i < n; ++i)
            lastPercent = std::max (lastPercent, std::abs (h[i]));
        EXPECT_LE (lastPercent, 0.15f * beforeFade + 1.0e-9f);
    }
}

TEST (IrFiles, NoTwoNamesHoldTheSameData)
{
    // All 39 names give 741 pairs, each compared sample by sample through the cached decodes.
    for (size_t a = 0; a < names().size(); ++a)
        for (size_t b = a + 1; b < names().size(); ++b)
            EXPECT_NE (samplesOf (names()[a]), samplesOf (names()[b])) << names()[a] << " and " << names()[b];
}

TEST (IrFiles, CommittedFilesAreWhatTheGeneratorMakes)
{
    const tundrel::test::TemporaryFolder folder ("tundrel_irgen");
    const auto& out = folder.getFile();

    juce::ChildProcess generator;
    // The generator receives the temporary folder as its one argument. The test requires it to
    // finish within 60 s with exit code 0 before any file is compared.
    ASSERT_TRUE (generator.start (juce::StringArray { TUNDREL_IRGEN_PATH, out.getFullPathName() }));
    ASSERT_TRUE (generator.waitForProcessToFinish (60000));
    ASSERT_EQ (generator.getExitCode(), 0u);

    const auto generated = out.findChildFiles (juce::File::findFiles, false, "*");
    // The count catches stray extra files. The per-name loop below then catches any missing or
    // differing files.
    EXPECT_EQ ((size_t) generated.size(), names().size());

    for (const auto& name : names())
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock made, committed;
        ASSERT_TRUE (out.getChildFile (name + ".wav").loadFileAsData (made));
        ASSERT_TRUE (committedFolder().getChildFile (name + ".wav").loadFileAsData (committed));
        EXPECT_TRUE (made == committed) << "resources/ir differs from the generator's output";

        int size = 0;
        const char* embedded = BinaryData::getNamedResource ((name + "_wav").c_str(), size);
        // The embedded table must match the committed file byte for byte. A mismatch here means
        // the resource table was built from older files.
        ASSERT_EQ ((size_t) size, committed.getSize());
        EXPECT_EQ (std::memcmp (embedded, committed.getData(), committed.getSize()), 0) << "stale resource table";
    }
}

TEST (IrTable, ListsTheResourcesInCatalogueOrder)
{
    ASSERT_EQ ((size_t) BinaryData::namedResourceListSize, names().size());
    for (size_t i = 0; i < names().size(); ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], (names()[i] + "_wav").c_str());
        EXPECT_STREQ (BinaryData::originalFilenames[i], (names()[i] + ".wav").c_str());
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]),
                      (names()[i] + ".wav").c_str());
    }
}

TEST (IrTable, NamedLookups)
{
    struct Case { const char* name; int size; };
    // Misses include the original filename with its dot, the wrong case, the empty string and an
    // unknown name. Each must report size 0 and a null pointer.
    const Case cases[] { { "ir_hih_wav", 16442 }, { "ir_hioct_wav", 16442 }, { "ir_lowcln1_wav", 16464 },
                         { "ir_roomfar_wav", 96080 }, { "ir_roommk12_r_wav", 96080 }, { "ir_dt_ter_t50g25_ox_wav", 16464 },
                         { "ir_hih.wav", 0 }, { "IR_HIH_WAV", 0 }, { "", 0 }, { "nothing", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The size starts at -1 so the test can see that even a miss writes 0 into it.
        int size = -1;
        const char* data = BinaryData::getNamedResource (c.name, size);
        EXPECT_EQ (size, c.size);
        EXPECT_EQ (data == nullptr, c.size == 0);
    }

    int size = -1;
    // A null name is also a miss and must still write 0 into the size.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing"), nullptr);
}

TEST (IrLookup, StripsFamiliesAndProfilesReachTheirFiles)
{
    using Lookup = std::function<const char* (int&)>;
    struct Case { const char* what; Lookup lookup; const char* expected; };
    const Case cases[] {
        { "SUB", [] (int& s) { return irForChannel (0, s); }, nullptr },
        { "LOW 15", [] (int& s) { return irForChannel (1, s); }, "ir_lowcln1_wav" },
        { "MID 421", [] (int& s) { return irForChannel (4, s); }, "ir_lofx421_clean_wav" },
        { "ROOM FAR", [] (int& s) { return irForChannel (7, s); }, "ir_roomfar_wav" },
        { "HI VALVE", [] (int& s) { return irForChannel (9, s); }, "ir_hih_wav" },
        { "strip 10", [] (int& s) { return irForChannel (10, s); }, nullptr },
        { "strip -1", [] (int& s) { return irForChannel (-1, s); }, nullptr },
        { "DT 6 at", [] (int& s) { return dtIrData (6, 1, s); }, "ir_dt_ter_t50g25_at_wav" },
        { "DT 1 57", [] (int& s) { return dtIrData (1, 0, s); }, "ir_dt_fat_t50g50_57_wav" },
        { "DT 3 ox", [] (int& s) { return dtIrData (3, 2, s); }, "ir_dt_fat_t100g50_ox_wav" },
        { "DT 0 57", [] (int& s) { return dtIrData (0, 0, s); }, nullptr },
        { "DT 7 57", [] (int& s) { return dtIrData (7, 0, s); }, nullptr },
        { "DT 2 mic 3", [] (int& s) { return dtIrData (2, 3, s); }, nullptr },
        { "DT 2 mic -1", [] (int& s) { return dtIrData (2, -1, s); }, nullptr },
        { "profile RAW", [] (int& s) { return userCabIrData (0, false, s); }, nullptr },
        { "profile SUB", [] (int& s) { return userCabIrData (1, true, s); }, nullptr },
        { "profile LOW 12", [] (int& s) { return userCabIrData (3, true, s); }, "ir_lowcln2_wav" },
        { "profile MID 57 clean", [] (int& s) { return userCabIrData (4, false, s); }, "ir_lofx57_clean_wav" },
        { "profile TWEETER drive", [] (int& s) { return userCabIrData (6, true, s); }, "ir_lofxtwt_fuzz_wav" },
        { "profile HI SOLID", [] (int& s) { return userCabIrData (7, true, s); }, "ir_hioct_wav" },
        { "profile ROOM NEAR", [] (int& s) { return userCabIrData (9, false, s); }, "ir_roomnear_wav" },
        { "profile ROOM FAR", [] (int& s) { return userCabIrData (10, false, s); }, "ir_roomfar_wav" },
        { "profile 11", [] (int& s) { return userCabIrData (11, false, s); }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int size = -1;
        const char* data = c.lookup (size);
        int expectedSize = 0;
        // The expected size comes from the resource table itself, so the pointer and size checks
        // both pin the exact resource, and a null case expects size 0.
        const char* expected = c.expected != nullptr ? BinaryData::getNamedResource (c.expected, expectedSize) : nullptr;
        EXPECT_EQ (data, expected);
        EXPECT_EQ (size, expectedSize);
    }
}
