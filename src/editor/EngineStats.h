#pragma once

#include "editor/EditorSurface.h"

// What the editor's refresh makes of the engine's figures: meter positions with their ballistics,
// the smoothed load, and the lines of the statistics overlay. Plain functions, message thread.
namespace tdx::stats
{
// A linear peak level as a meter position 0..1: -60 dB and below are empty, 0 dB sits at 60/72 and
// +12 dB fills the meter. Levels that are not finite read as empty.
float meterPosition (float linearLevel) noexcept;

// The next shown position: a rise is taken at once, a fall keeps 80 % of the last position per tick.
float meterBallistics (float target, float previous) noexcept;

// A meter is repainted only when its position moved by more than this.
inline constexpr float meterRepaintStep = 0.004f;

// The CPU figure: a rise is taken at once, a fall is smoothed (15 % of the new load per tick).
float smoothedLoad (double load, float previous) noexcept;

// The overlay's eleven "KEY|value" lines, from VERSION to XRUNS.
juce::StringArray lines (const EditorSurface::EngineStatistics&, const juce::String& hostDescription,
                         const juce::String& operatingSystem, float cpuLoad);
} // namespace tdx::stats
