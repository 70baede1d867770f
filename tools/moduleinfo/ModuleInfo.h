#pragma once

// The module info of a VST3 bundle (Contents/Resources/moduleinfo.json), which hosts read to list
// a module without loading it, made from what the loaded module's factory reports.

#include "Vst3Module.h"

namespace vst3
{
juce::var describeModule (const juce::String& moduleName, const Module& module);

// Where a bundle keeps its module info.
juce::File moduleInfoFile (const juce::File& bundle);
} // namespace vst3
