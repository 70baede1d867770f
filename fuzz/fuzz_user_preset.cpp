/*
 * Hands each fuzz input to the user preset file entry point.
 */
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzentry::userPresetFile (data, size);
    return 0;
}
