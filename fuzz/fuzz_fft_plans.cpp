/*
 * Hands each fuzz input to the saved-FFT-plans entry point.
 */
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzentry::fftPlansFile (data, size);
    return 0;
}
