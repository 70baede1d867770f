#pragma once

// Writes 32-bit IEEE float WAV files for the tools, little-endian on any machine.

#include <string>
#include <vector>

namespace wav
{
enum class Header
{
    // An 18-byte format chunk (format 3, extension size 0) and a fact chunk with the frame count
    // before the data: what readers expect of a float file.
    standard,
    // A bare 16-byte format chunk, a fact chunk and a PEAK chunk (each channel's largest magnitude
    // and its first frame) before the data: the layout most embedded impulse responses keep, as
    // their sizes are part of the plug-in's resource table.
    bareFormatWithPeak,
};

struct Format
{
    int channels;
    int sampleRate;
    Header header = Header::standard;
};

// The whole file for interleaved samples; empty when the format cannot describe them (no channel,
// a rate below 1, samples that are not whole frames) or a chunk size would pass 32 bits.
std::vector<unsigned char> encodeFloat (const std::vector<float>& interleaved, const Format& format);

// Writes encodeFloat's bytes to path, replacing any file there; false when there are none or the
// write fails.
bool writeFloat (const std::string& path, const std::vector<float>& interleaved, const Format& format);
} // namespace wav
