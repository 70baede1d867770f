/*
 * Renders the plugin offline over a synthesised DI signal and reduces every output bus to its RMS
 * and peak in dB for each window, for comparison against stored golden files. scenarios lists the
 * default state, each factory preset and one hand-built set of settings. render builds a fresh
 * processor for each scenario, loads the preset, then applies the settings, and processes the
 * signal in fixed or cycling block sizes, collecting levels each time a window fills. toText and
 * fromText write and read one line per window, and levelsMatch compares two dB values within a
 * relative tolerance plus a small absolute floor.
 */
#include "GoldenRender.h"

#include "DiSynth.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace golden
{
Settings everyStrip()
{
    Settings s;
    // Powers every group first; the remaining ids set levels, drive and sidechain choices on top
    // of that.
    for (const auto& group : strips::groups)
        s.push_back ({ juce::String (strips::groupPowerId (group)), 1.0f });
    s.insert (s.end(), { { "roomnear_gain", -12.0f }, { "roomfar_gain", -12.0f }, { "lofx57_fuzz", 1.0f },
                         { "lofx421_fuzz", 1.0f }, { "lofxtwt_fuzz", 1.0f }, { "lofx421_voicing", 2.0f } });
    const float profiles[] = { 4, 8, 10, 3 }; // MID 57, HI VALVE, ROOM FAR, LOW 12"
    const float drives[] = { 1, 2, 0, 3 };    // FUZZ, DIST 1, OFF, DIST 2
    // profiles and drives are indexed by user strip, so entry k gives strip k its profile and
    // drive.
    for (int k = 0; k < strips::numUserStrips; ++k)
    {
        const auto id = TundrelProcessor::usrId (k);
        s.insert (s.end(), { { id + "_active", 1.0f }, { id + "_cab", profiles[k] }, { id + "_drive", drives[k] } });
    }
    s.insert (s.end(), { { "glue", 0.3f }, { "lowcln1_sc_src", 1.0f }, { "hih_sc_src", 4.0f } });
    return s;
}

std::vector<Scenario> scenarios()
{
    // factoryPreset -1 means no preset; render loads one only for an index of 0 or more.
    std::vector<Scenario> list { { "default", -1, {} } };
    // A temporary processor is built only to read the preset names. The index i is kept so render
    // can load that preset, and a name such as "Big Room" becomes "preset-big-room".
    const auto presets = TundrelProcessor().getFactoryPresetNames();
    for (int i = 0; i < presets.size(); ++i)
        list.push_back ({ "preset-" + presets[i].toLowerCase().replaceCharacter (' ', '-'), i, {} });
    list.push_back ({ "every-strip", -1, everyStrip() });
    return list;
}

namespace
{
// Block sizes that cross every boundary: single samples, empty blocks, odd sizes, the maximum.
const std::vector<int> varyingBlocks { 128, 1, 37, 512, 0, 256, 3, 480, 64, 200, 511, 17 };

float toDb (double linear)
{
    // Zero or negative values map to floorDb instead of minus infinity. For example, 0.5 gives
    // about -6.02 dB.
    return linear > 0.0 ? (float) (20.0 * std::log10 (linear)) : floorDb;
}

void setPlain (TundrelProcessor& p, const juce::String& id, float value)
{
    // The plain value goes through the parameter's own range into 0..1. An unknown id asserts in
    // debug builds and is skipped otherwise.
    auto* param = p.apvts.getParameter (id);
    jassert (param != nullptr);
    if (param != nullptr)
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Every output bus on, stereo; the sidechain stays off.
void enableEveryOutput (TundrelProcessor& p)
{
    // Only the output buses are changed; the input layout is left as the processor has it.
    auto layout = p.getBusesLayout();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();
    p.setBusesLayout (layout);
}

// Accumulates the squares and peaks of each output bus over the current window.
struct WindowMeter
{
    // channels is sized here but filled by render before any take, since take divides by it.
    explicit WindowMeter (int buses) : sumSquares ((size_t) buses), peaks ((size_t) buses), channels ((size_t) buses) {}

    void add (int bus, const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Squares are summed in double so a long window keeps its precision.
            sumSquares[(size_t) bus] += (double) x[i] * x[i];
            peaks[(size_t) bus] = std::max (peaks[(size_t) bus], std::abs (x[i]));
        }
    }

    std::vector<BusLevel> take (int samples)
    {
        std::vector<BusLevel> levels (sumSquares.size());
        for (size_t b = 0; b < levels.size(); ++b)
        {
            // The RMS covers all channels of a bus: the sum of squares is divided by samples ×
            // channels, and max(1, …) guards a bus with no channels. For a stereo bus, 480 samples
            // all at 0.5 give 960 × 0.25 / 960 = 0.25, whose square root is 0.5, or about -6.02
            // dB. Both sums are reset for the next window.
            levels[b] = { toDb (std::sqrt (sumSquares[b] / std::max (1, samples * channels[b]))), toDb (peaks[b]) };
            sumSquares[b] = 0.0;
            peaks[b] = 0.0f;
        }
        return levels;
    }

    std::vector<double> sumSquares;
    std::vector<float> peaks;
    std::vector<int> channels;
};
} // namespace

Levels render (const Scenario& scenario, Blocks blocks)
{
    TundrelProcessor p;
    enableEveryOutput (p);
    if (scenario.factoryPreset >= 0)
        p.loadFactoryPreset (scenario.factoryPreset);
    for (const auto& [id, value] : scenario.settings)
        setPlain (p, id, value);

    // fixed128 uses one size throughout; otherwise the blocks cycle through varyingBlocks.
    const std::vector<int> sizes = blocks == Blocks::fixed128 ? std::vector<int> { 128 } : varyingBlocks;
    // The largest size is used for prepareToPlay and for allocating the buffer, so no block
    // exceeds what was prepared.
    const int maxBlock = *std::max_element (sizes.begin(), sizes.end());
    // Offline, a block waits for a user strip's response instead of holding the strip for a time:
    // the render is the same on every run and every machine.
    p.setNonRealtime (true);
    p.prepareToPlay (sampleRate, maxBlock);

    const auto di = disynth::render ((int) sampleRate, seconds);
    const int numBuses = p.getBusCount (false);
    // One buffer serves as both input and output to processBlock, so it needs the larger of the
    // two channel totals.
    juce::AudioBuffer<float> buffer (std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), maxBlock);
    juce::MidiBuffer midi;
    WindowMeter meter (numBuses);
    for (int b = 0; b < numBuses; ++b)
        meter.channels[(size_t) b] = p.getChannelCountOfBus (false, b);

    Levels levels;
    // The length is cut to a whole number of windows, so a trailing partial window is never
    // rendered or measured.
    const int total = (int) di.size() / windowSamples * windowSamples;
    int position = 0, inWindow = 0;
    // k counts blocks and picks sizes cyclically. A 0-size block calls processBlock with an empty
    // buffer, skips the split loop and leaves position unchanged; the nonzero sizes around it keep
    // the loop moving.
    for (size_t k = 0; position < total; ++k)
    {
        const int n = std::min (sizes[k % sizes.size()], total - position);
        // Resizing to n keeps the allocation made for maxBlock because avoidReallocating is true,
        // and content is not preserved; the clear below zeroes it.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        // The same mono DI samples go into every channel of the main input bus; all other channels
        // stay cleared.
        for (int ch = 0; ch < p.getChannelCountOfBus (true, 0); ++ch)
            buffer.copyFrom (ch, 0, di.data() + position, n);
        p.processBlock (buffer, midi);

        // Split the block at window boundaries.
        for (int done = 0; done < n;)
        {
            // Each part is the smaller of what remains of the block and what remains of the
            // window. With 100 samples left in the window and a 128-sample block, the first part
            // is 100 and closes the window, and the other 28 start the next one.
            const int part = std::min (n - done, windowSamples - inWindow);
            for (int b = 0; b < numBuses; ++b)
            {
                // The bus buffer views this output bus's channels within buffer, and the done
                // offset starts reading at this part.
                const auto bus = p.getBusBuffer (buffer, false, b);
                for (int ch = 0; ch < bus.getNumChannels(); ++ch)
                    meter.add (b, bus.getReadPointer (ch, done), part);
            }
            done += part;
            inWindow += part;
            if (inWindow == windowSamples)
            {
                levels.push_back (meter.take (windowSamples));
                inWindow = 0;
            }
        }
        position += n;
    }
    p.releaseResources();
    return levels;
}

juce::String toText (const Scenario& scenario, const Levels& levels)
{
    juce::StringArray lines;
    // Header lines start with '#', which fromText skips.
    lines.add ("# Golden render \"" + scenario.name + "\": per 10 ms window, each output bus's RMS and peak in dB ("
               + juce::String (floorDb, 0) + " for silence).");
    lines.add ("# Made by tools/goldens; tests/plugin/test_golden_renders.cpp says when to remake it.");
    for (const auto& window : levels)
    {
        juce::StringArray values;
        for (const auto& bus : window)
            values.add (juce::String (bus.rmsDb, 4) + " " + juce::String (bus.peakDb, 4));
        lines.add (values.joinIntoString ("  "));
    }
    return lines.joinIntoString ("\n") + "\n";
}

Levels fromText (const juce::String& text)
{
    Levels levels;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Comment and blank lines are skipped, so the header can change without affecting parsing.
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        juce::StringArray tokens;
        // Splitting on single spaces and removing empty tokens makes the two-space bus separator
        // harmless. An odd token count means a broken pair, and the whole parse then returns
        // empty.
        tokens.addTokens (line, " ", "");
        tokens.removeEmptyStrings();
        if (tokens.isEmpty() || tokens.size() % 2 != 0)
            return {};
        std::vector<BusLevel> window;
        for (int i = 0; i < tokens.size(); i += 2)
            window.push_back ({ tokens[i].getFloatValue(), tokens[i + 1].getFloatValue() });
        // Every window must have as many buses as the first; any mismatch makes the whole result
        // empty.
        if (! levels.empty() && window.size() != levels.front().size())
            return {};
        levels.push_back (std::move (window));
    }
    return levels;
}

bool levelsMatch (float expectedDb, float actualDb)
{
    // Values at or below floorDb count as exactly 0 linear, so silence compares only against the
    // absolute term.
    const auto linear = [] (float db) { return db <= floorDb ? 0.0 : std::pow (10.0, db / 20.0); };
    const double a = linear (expectedDb), b = linear (actualDb);
    // 10^(0.01/20) - 1 is about 0.00115. At 0 dB (linear 1.0) the allowed difference is about
    // 0.00115 + 0.00001.
    const double relative = std::pow (10.0, 0.01 / 20.0) - 1.0; // 0.01 dB
    const double absolute = 1.0e-5;                              // -100 dBFS: rounding noise of long convolutions
    return std::abs (a - b) <= relative * std::max (a, b) + absolute;
}
} // namespace golden
