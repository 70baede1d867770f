#pragma once

// Opens a hosted plug-in's editor in a window of its own, resizes it as a host would and
// photographs the window. Needs an X display; works on a bare Xvfb without a window manager.
#include <juce_audio_processors/juce_audio_processors.h>

namespace editorshot
{
// Creates the window-manager atoms a bare X server lacks, before any framework connects to it
// (the framework uses them unchecked and the server ends the process on the first window), and
// moves the pointer out of the way of the shots.
void prepareDisplay();

// For each requested size: asks the editor for it, lets the plug-in settle and paint, clicks at
// each of `clicks` (window pixels) in turn, writes `folder`/editor-WxH.png and prints the size the
// editor agreed to and how many desktop windows the clicks opened. Returns 0 when every shot was
// written.
int shootEditor (juce::AudioPluginInstance&, const juce::File& folder, const juce::Array<juce::Rectangle<int>>& sizes,
                 const juce::Array<juce::Point<int>>& clicks = {});
} // namespace editorshot
