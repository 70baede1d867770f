/*
 * Builds a mono 48 kHz 32-bit IEEE-float WAV image in memory and saves byte images to disk.
 * encodeFloatWav works out the whole size from the layout first, then appends the RIFF header and
 * the fmt, fact, optional PEAK and data chunks through ByteWriter, which stores each integer
 * little-endian one byte at a time; writeFile writes the returned bytes unchanged.
 */
#include "Wav.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace irgen
{
namespace
{
class ByteWriter
{
public:
    void u16 (uint32_t v) { for (int i = 0; i < 2; ++i) bytes.push_back ((unsigned char) (v >> (8 * i))); }
    void u32 (uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back ((unsigned char) (v >> (8 * i))); }
    void tag (const char* fourCC) { bytes.insert (bytes.end(), fourCC, fourCC + 4); }

    void f32 (float v)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        u32 (bits);
    }

    std::vector<unsigned char> bytes;
};

constexpr uint32_t rate = 48000;
constexpr uint16_t formatIeeeFloat = 3;
} // namespace

std::vector<unsigned char> encodeFloatWav (const std::vector<float>& samples, WavLayout layout)
{
    const auto frames = (uint32_t) samples.size();
    const bool withPeak = layout == WavLayout::withPeak;
    const uint32_t fmtSize = withPeak ? 16 : 18;
    const uint32_t peakChunk = withPeak ? 8 + 16 : 0;
    // Each chunk costs 8 bytes of tag and size plus its body: with PEAK and 1000 frames this is 12
    // + 24 + 12 + 24 + 8 + 4000 = 4080, and the RIFF size written next is 4072.
    const uint32_t total = 12 + (8 + fmtSize) + (8 + 4) + peakChunk + 8 + 4 * frames;

    ByteWriter w;
    w.tag ("RIFF");
    w.u32 (total - 8);
    w.tag ("WAVE");

    w.tag ("fmt ");
    w.u32 (fmtSize);
    w.u16 (formatIeeeFloat);
    w.u16 (1);
    w.u32 (rate);
    w.u32 (rate * 4);
    w.u16 (4);
    w.u16 (32);
    if (! withPeak)
        w.u16 (0); // cbSize

    w.tag ("fact");
    w.u32 (4);
    w.u32 (frames);

    if (withPeak)
    {
        // The strict comparison keeps the first of equal peaks; an empty input leaves position 0
        // and is caught when the value is written.
        uint32_t peakPos = 0;
        for (uint32_t i = 0; i < frames; ++i)
            if (std::abs (samples[i]) > std::abs (samples[peakPos]))
                peakPos = i;

        w.tag ("PEAK");
        w.u32 (16);
        w.u32 (1); // version
        w.u32 (0); // time stamp: fixed, so the output is reproducible
        w.f32 (frames > 0 ? std::abs (samples[peakPos]) : 0.0f);
        w.u32 (peakPos);
    }

    w.tag ("data");
    w.u32 (4 * frames);
    for (float s : samples)
        w.f32 (s);

    return w.bytes;
}

bool writeFile (const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return (bool) out;
}
} // namespace irgen
