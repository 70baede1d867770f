#pragma once

#include <string>
#include <vector>

namespace irgen
{
// The two header layouts of the catalogue, both mono 48 kHz IEEE float:
//  withPeak:   16-byte fmt, fact, PEAK, data (44 + 36 bytes of header)
//  plainFmt18: 18-byte fmt (cbSize 0), fact, data (22 bytes shorter)
enum class WavLayout { withPeak, plainFmt18 };

std::vector<unsigned char> encodeFloatWav (const std::vector<float>& samples, WavLayout layout);
bool writeFile (const std::string& path, const std::vector<unsigned char>& bytes);
} // namespace irgen
