/*
 * Hands each fuzz input to the host state blob entry point.
 */
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzentry::stateBlob (data, size);
    return 0;
}
