#pragma once

#include <cstddef>
#include <cstdint>

// Entry points that take untrusted bytes the way the plug-in receives them. Shared by the
// libFuzzer targets and by the corpus replay that runs with the normal tests. Each aborts
// when the processor ends with a parameter that is not finite or outside its range.
namespace fuzzentry
{
// Bytes as a host hands them to setStateInformation; the state is then saved again.
void stateBlob (const uint8_t* data, size_t size);

// Bytes as the content of a user preset file given to loadUserPresetFile.
void userPresetFile (const uint8_t* data, size_t size);

// Bytes as the content of a Sonderlift preset: parsed, translated and applied.
void sonderliftPreset (const uint8_t* data, size_t size);

// Bytes as the content of a saved FFT plans file, single and double precision: read into FFTW's
// planner, which then plans from it, and saved again. A first line "@header" stands for this
// machine's header line, so that a corpus file reaches FFTW's importer on any machine. Aborts
// when a file that was saved does not read back.
void fftPlansFile (const uint8_t* data, size_t size);
} // namespace fuzzentry

// libFuzzer's entry point, which each fuzz_*.cpp defines on one of the entries above.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
