/*
 * Builds a complete 32-bit float WAV file in memory and can save it to disk. encodeFloat checks
 * the format and gets every chunk size from sizesFor, which also rejects fields too wide for their
 * slots. It then writes the RIFF header, format, fact, an optional PEAK chunk from peaksOf, and
 * the samples through ByteWriter. ByteWriter emits integers low byte first and floats as their raw
 * bits, so the output is little-endian on any host.
 */
#include "FloatWav.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

namespace wav
{
namespace
{
constexpr uint16_t formatIeeeFloat = 3;
constexpr uint32_t bytesPerSample = 4;

class ByteWriter
{
public:
    explicit ByteWriter (uint64_t size) { bytes.reserve ((size_t) size); }

    void u16 (uint32_t v) { put (v, 2); }
    void u32 (uint32_t v) { put (v, 4); }
    void tag (const char* fourCC) { bytes.insert (bytes.end(), fourCC, fourCC + 4); }

    void f32 (float v)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        u32 (bits);
    }

    std::vector<unsigned char> bytes;

private:
    // Emits the low count bytes of v, least significant first; u16 drops anything above 16 bits.
    void put (uint32_t v, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes.push_back ((unsigned char) (v >> (8 * i)));
    }
};

struct Peak
{
    float magnitude = 0.0f;
    uint32_t frame = 0;
};

// Sample i belongs to channel i % channels at frame i / channels. The strict comparison keeps the
// earliest frame on ties, and a silent channel stays at magnitude 0, frame 0.
std::vector<Peak> peaksOf (const std::vector<float>& interleaved, size_t channels)
{
    std::vector<Peak> peaks (channels);
    for (size_t i = 0; i < interleaved.size(); ++i)
    {
        auto& peak = peaks[i % channels];
        if (std::abs (interleaved[i]) > peak.magnitude)
            peak = { std::abs (interleaved[i]), (uint32_t) (i / channels) };
    }
    return peaks;
}

struct Sizes
{
    uint32_t format, peak, data, riff;
};

// The chunk sizes; none when one of them, or a field of the format chunk, passes its width.
std::optional<Sizes> sizesFor (size_t samples, const Format& format)
{
    constexpr uint64_t most = std::numeric_limits<uint32_t>::max();
    const bool withPeak = format.header == Header::bareFormatWithPeak;
    const uint64_t blockAlign = bytesPerSample * (uint64_t) format.channels;
    const uint64_t formatSize = withPeak ? 16 : 18;
    const uint64_t peakSize = withPeak ? 8 + 8 * (uint64_t) format.channels : 0;
    const uint64_t dataSize = bytesPerSample * (uint64_t) samples;
    // Counts everything after the RIFF size field: "WAVE", then each chunk's 8-byte header and
    // body. Standard header, 2 channels, 4 samples: 4 + 26 + 12 + 8 + 16 = 66.
    const uint64_t riffSize = 4 + (8 + formatSize) + (8 + 4) + (withPeak ? 8 + peakSize : 0) + 8 + dataSize;
    // Block align and byte rate are later written as 16- and 32-bit fields.
    if (blockAlign > std::numeric_limits<uint16_t>::max() || blockAlign * (uint64_t) format.sampleRate > most
        || riffSize > most)
        return std::nullopt;
    return Sizes { (uint32_t) formatSize, (uint32_t) peakSize, (uint32_t) dataSize, (uint32_t) riffSize };
}
} // namespace

std::vector<unsigned char> encodeFloat (const std::vector<float>& interleaved, const Format& format)
{
    // Channels are checked before the modulo divides by them.
    if (format.channels < 1 || format.sampleRate < 1 || interleaved.size() % (size_t) format.channels != 0)
        return {};
    const auto sizes = sizesFor (interleaved.size(), format);
    if (! sizes)
        return {};

    const auto channels = (uint32_t) format.channels;
    const auto rate = (uint32_t) format.sampleRate;
    // The RIFF size plus "RIFF" and its size field is exactly the finished length.
    ByteWriter w (8 + (uint64_t) sizes->riff);
    w.tag ("RIFF");
    w.u32 (sizes->riff);
    w.tag ("WAVE");

    w.tag ("fmt ");
    w.u32 (sizes->format);
    w.u16 (formatIeeeFloat);
    w.u16 (channels);
    w.u32 (rate);
    // Cannot wrap, since sizesFor bounded rate times block align to 32 bits.
    w.u32 (rate * channels * bytesPerSample);
    w.u16 (channels * bytesPerSample);
    w.u16 (8 * bytesPerSample);
    if (format.header == Header::standard)
        w.u16 (0); // no extension

    w.tag ("fact");
    w.u32 (4);
    w.u32 ((uint32_t) (interleaved.size() / channels));

    if (format.header == Header::bareFormatWithPeak)
    {
        w.tag ("PEAK");
        w.u32 (sizes->peak);
        w.u32 (1); // version
        w.u32 (0); // time stamp: fixed, so that the same samples make the same file
        for (const auto& peak : peaksOf (interleaved, channels))
        {
            w.f32 (peak.magnitude);
            w.u32 (peak.frame);
        }
    }

    w.tag ("data");
    w.u32 (sizes->data);
    for (float s : interleaved)
        w.f32 (s);
    return w.bytes;
}

bool writeFloat (const std::string& path, const std::vector<float>& interleaved, const Format& format)
{
    const auto bytes = encodeFloat (interleaved, format);
    // A valid file is never empty, so empty means encodeFloat rejected the input.
    if (bytes.empty())
        return false;
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    // Closing before the check makes fail also cover a failed flush, not only the open or write.
    out.close();
    return ! out.fail();
}
} // namespace wav
