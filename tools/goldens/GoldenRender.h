#pragma once

// Golden renders: the synthesised bass DI rendered offline through the processor at 48 kHz for a
// set of scenarios (the defaults, every factory preset, every strip sounding at once), every
// output bus on, reduced to each bus's RMS and peak per 10 ms window. The tool in this folder
// writes them as fixtures; the regression test renders again and compares.

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

namespace golden
{
using Settings = std::vector<std::pair<juce::String, float>>;

// Everything sounding at once: every group on, the drives on, the rooms up, four user strips on
// different profiles and drives (one octave-fed), two ducked strips.
Settings everyStrip();

struct Scenario
{
    juce::String name;      // also the fixture's file name
    int factoryPreset = -1; // loaded first when 0 or more
    Settings settings;      // then these plain values
};

std::vector<Scenario> scenarios();

enum class Blocks { fixed128, varying };

constexpr double sampleRate = 48000.0;
constexpr double seconds = 3.0;
constexpr int windowSamples = 480;     // 10 ms
constexpr float floorDb = -200.0f;     // the level written for digital silence

// Per window, per output bus (main first, then the direct outs in bus order): RMS and peak in dB
// over the bus's channels.
struct BusLevel
{
    float rmsDb = floorDb, peakDb = floorDb;
};
using Levels = std::vector<std::vector<BusLevel>>;

Levels render (const Scenario&, Blocks);

juce::String toText (const Scenario&, const Levels&);
// Empty when the text is not a fixture of this shape.
Levels fromText (const juce::String&);

// Within what float reordering moves a level (about 1e-7 of full scale, and 0.01 dB), but not
// what any real change of the sound does.
bool levelsMatch (float expectedDb, float actualDb);
} // namespace golden
