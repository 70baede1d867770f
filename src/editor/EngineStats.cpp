/*
 * Turns the engine's raw figures into what the editor's refresh shows: meter positions on a dB
 * scale, a fall-only decay for meters and the CPU figure, and the text lines of the statistics
 * overlay. The caller keeps each last returned position or load and passes it back as `previous`
 * on the next tick. Non-finite or negative inputs collapse to zero rather than reaching the
 * screen.
 */
#include "editor/EngineStats.h"

#include <cmath>

namespace tdx::stats
{
namespace
{
constexpr float floorDb = -60.0f, rangeDb = 72.0f;
constexpr float meterFall = 0.8f, loadFall = 0.85f;

// A figure from the audio thread as something printable: not finite or negative reads as 0.
double shown (double value) noexcept
{
    return std::isfinite (value) && value > 0.0 ? value : 0.0;
}

juce::String latencyText (const EditorSurface::EngineStatistics& s)
{
    // The sample count is clamped at 0, so a negative report prints "0 smp" with the zero-latency
    // note.
    const auto samples = juce::String (juce::jmax (0, s.latencySamples)) + " smp";
    if (s.latencySamples <= 0)
        return samples + " (zero-latency convolution)";
    return samples + (s.octaveFeedDelays ? " (octave-up feed)" : " (reported to the host)");
}
} // namespace

float meterPosition (float linearLevel) noexcept
{
    if (! std::isfinite (linearLevel) || linearLevel <= 0.0f)
        return 0.0f;

    // Example: 0.5 gives about -6.02 dB, so (−6.02 + 60) / 72 ≈ 0.75; exactly -60 dB fails the
    // strict test and reads empty.
    const float db = 20.0f * std::log10 (linearLevel);
    return db > floorDb ? juce::jmin (1.0f, (db - floorDb) / rangeDb) : 0.0f;
}

float meterBallistics (float target, float previous) noexcept
{
    if (! std::isfinite (previous))
        previous = 0.0f;
    // Example: a target of 0 from 1.0 shows 0.8, then 0.64, then 0.512.
    return target > previous ? target : (1.0f - meterFall) * target + meterFall * previous;
}

float smoothedLoad (double load, float previous) noexcept
{
    const auto now = (float) shown (load);
    if (! std::isfinite (previous))
        previous = 0.0f;
    // Example: a load of 0.2 after 0.6 shows 0.15 * 0.2 + 0.85 * 0.6 = 0.54.
    return now > previous ? now : (1.0f - loadFall) * now + loadFall * previous;
}

juce::StringArray lines (const EditorSurface::EngineStatistics& s, const juce::String& hostDescription,
                         const juce::String& operatingSystem, float cpuLoad)
{
    // The CPU line prints the load as a percentage, so 0.123 reads "12.3 % of one core"; each
    // line's text before the bar is its key.
    return {
        "VERSION|" JucePlugin_VersionString,
        "FORMAT|" + s.format,
        "HOST|" + hostDescription,
        "OS|" + operatingSystem,
        juce::String ("OUTPUT|") + (s.mainOutputChannels < 2 ? "MONO" : "STEREO"),
        "SAMPLE RATE|" + juce::String (shown (s.sampleRate), 0) + " Hz",
        "BLOCK|" + juce::String (juce::jmax (0, s.blockSize)) + " smp (host)",
        "LATENCY|" + latencyText (s),
        "FUZZ OS|4x, +" + juce::String (shown (s.driveOversamplingLatency), 2) + " smp in the fuzz path",
        "CPU|" + juce::String (100.0 * shown (cpuLoad), 1) + " % of one core",
        "XRUNS|" + juce::String (juce::jmax (0, s.xruns)) + " (callbacks over budget)",
    };
}
} // namespace tdx::stats
