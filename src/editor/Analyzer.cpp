/*
 * Draws a live spectrum of two signals, the output and the DI, on a log frequency axis from 20 Hz
 * to 20 kHz. Each analyse call drains new samples from the editor surface into one ring per trace.
 * It then windows and transforms each ring in time order, folds the FFT powers into numBins
 * log-spaced display bins, and smooths them with an instant rise and a gradual fall. Paint draws
 * the grid, the traces and the legend from those bins. When the analyzer switch is off or there is
 * no transform, the bins are zeroed once and only the grid and an OFF title are drawn.
 */
#include "editor/Analyzer.h"
#include "editor/RawValues.h"
#include "editor/Style.h"

#include <algorithm>
#include <cmath>

namespace tdx
{
namespace
{
// Masking wraps ring indices only because fftSize is a power of two; any other size would make the
// mask skip slots.
constexpr std::uint32_t ringMask = Analyzer::fftSize - 1;
constexpr int lastUsableFftBin = Analyzer::fftSize / 2 - 1;   // 4095
// Scales raw FFT magnitude to amplitude: the transform sums fftSize samples, and a real sine
// splits its energy between two mirrored bins, hence the factor 2.
constexpr float amplitudeScale = 2.0f / (float) Analyzer::fftSize;
// Weight of the new level while a bin falls; with fallFactor this forms a one-pole decay.
constexpr float riseShare = 1.0f - Analyzer::fallFactor;
constexpr float decadesSpan = 6.9077554f;                      // ln 1000: 20 Hz to 20 kHz

// NaN, zero or negative rates fall back to 48 kHz, so the bin width never divides by zero or goes
// negative.
double usableRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;
}

// The plot inside the view's 1-px frame.
juce::Rectangle<float> plotOf (juce::Rectangle<float> bounds)
{
    return { bounds.getX() + 1.0f, bounds.getY() + 1.0f,
             juce::jmax (0.0f, bounds.getWidth() - 2.0f), juce::jmax (0.0f, bounds.getHeight() - 2.0f) };
}

// Log mapping: 20 Hz lands on the left edge and 20 kHz on the right; 200 Hz gives ln 10 / ln 1000
// = 1/3 of the width.
float xOf (juce::Rectangle<float> p, float hz)
{
    return p.getX() + p.getWidth() * std::log (hz / 20.0f) / decadesSpan;
}

float yOf (juce::Rectangle<float> p, float level)
{
    return p.getBottom() - p.getHeight() * level;
}

constexpr int levelGridDb[] { -12, -24, -48 };

// The label of a level grid line: right-aligned above the line's right end.
juce::Rectangle<float> levelLabelBox (juce::Rectangle<float> p, int db)
{
    // Flooring snaps the line to a whole pixel; the box sits directly above it, so paintGrid draws
    // the line at the box's bottom.
    const float y = std::floor (yOf (p, Analyzer::displayLevel ((float) db)));
    return { p.getRight() - 24.0f, y - 10.0f, 22.0f, 10.0f };
}

void paintGrid (juce::Graphics& g, juce::Rectangle<float> p)
{
    g.setFont (qcw::mono (8.0f, false));

    for (float hz : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const float x = std::floor (xOf (p, hz));
        g.setColour (qcw::rule.withAlpha (0.55f));
        g.drawVerticalLine ((int) x, p.getY(), p.getBottom() - 1.0f);

        // Only three of the nine vertical lines get a label.
        const char* label = hz == 100.0f ? "100" : hz == 1000.0f ? "1k" : hz == 10000.0f ? "10k" : nullptr;
        if (label != nullptr)
        {
            g.setColour (qcw::mute2);
            g.drawText (label, juce::Rectangle<float> { x + 2.0f, p.getBottom() - 11.0f, 28.0f, 10.0f }, juce::Justification::topLeft, true);
        }
    }

    for (int db : levelGridDb)
    {
        const auto box = levelLabelBox (p, db);
        g.setColour (qcw::rule.withAlpha (0.5f));
        g.drawHorizontalLine ((int) box.getBottom(), p.getX(), p.getRight());
        g.setColour (qcw::mute2);
        g.drawText (juce::String (db), box, juce::Justification::topRight, true);
    }
}

// Points are evenly spaced in x, which matches xOf's log axis only because binFrequency spaces the
// bins logarithmically over the same 20 Hz to 20 kHz span.
juce::Path tracePath (juce::Rectangle<float> p, const std::array<float, Analyzer::numBins>& bins)
{
    juce::Path path;

    for (int i = 0; i < Analyzer::numBins; ++i)
    {
        const juce::Point<float> point { p.getX() + (float) i * p.getWidth() / (float) (Analyzer::numBins - 1),
                                         yOf (p, bins[(size_t) i]) };
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    return path;
}
} // namespace

Analyzer::Analyzer (EditorSurface& surface)
    : source (surface), analyzerSwitch (surface.parameterTree().getRawParameterValue ("analyzer"))
{
}

float Analyzer::binFrequency (float k) noexcept
{
    // Bin 0 is 20 Hz and bin numBins-1 is 20 kHz, each step multiplying by the same ratio;
    // fractional k gives the edges between bins.
    return 20.0f * std::pow (1000.0f, k / (float) (numBins - 1));
}

float Analyzer::displayLevel (float db) noexcept
{
    // Maps -90 dB to 0 and 0 dB to 1, clamped outside that range; -12 dB becomes 0.867 and -48 dB
    // becomes 0.467.
    return juce::jlimit (0.0f, 1.0f, (db + 90.0f) / 90.0f);
}

void Analyzer::analyse()
{
    // A repeated off tick does nothing, so an idle analyzer stops repainting after the one
    // switchOff.
    if (! rawSwitchOn (analyzerSwitch) || transform == nullptr)   // without a transform it reads as off
    {
        if (enabled)
            switchOff();
        return;
    }

    enabled = true;
    const double sampleRate = usableRate (source.analyserSampleRate());   // once per tick

    for (int trace : { outTrace, diTrace })
    {
        drain (traces[(size_t) trace], trace);
        updateBins (traces[(size_t) trace], sampleRate);
    }

    repaint();
}

void Analyzer::switchOff()
{
    enabled = false;

    for (auto& trace : traces)   // the histories stay, for the first spectrum after switching on
        trace.bins.fill (0.0f);

    repaint();
}

void Analyzer::drain (TraceData& trace, int channel)
{
    for (int taken = 0; taken < maxDrainPerTick;)
    {
        const int wanted = juce::jmin (fftSize, maxDrainPerTick - taken);
        // Clamped again because the source may report more than was asked for.
        const int count = juce::jmin (wanted, source.readAnalyzer (channel, readBuffer.data(), wanted));

        if (count <= 0)
            break;

        for (int i = 0; i < count; ++i)
        {
            const float x = readBuffer[(size_t) i];
            // A non-finite sample becomes silence, so one NaN cannot poison every bin of the next
            // transform.
            trace.history[trace.writeIndex++ & ringMask] = std::isfinite (x) ? x : 0.0f;
        }

        taken += count;
    }
}

namespace
{
// Where each display bin starts, peaks and ends in Hz; the same at every rate, so worked out once.
struct DisplayBinFrequencies
{
    std::array<float, Analyzer::numBins> low {}, centre {}, high {};

    DisplayBinFrequencies()
    {
        for (int k = 0; k < Analyzer::numBins; ++k)
        {
            // Edges sit half a step either side of the centre, so high[k] equals low[k+1] and
            // neighbouring display bins share their boundary.
            low[(size_t) k] = Analyzer::binFrequency ((float) k - 0.5f);
            centre[(size_t) k] = Analyzer::binFrequency ((float) k);
            high[(size_t) k] = Analyzer::binFrequency ((float) k + 0.5f);
        }
    }
};

const DisplayBinFrequencies& displayBins()
{
    static const DisplayBinFrequencies frequencies;
    return frequencies;
}
} // namespace

float Analyzer::bandMagnitude (int k, double binHz) const noexcept
{
    const auto& frequencies = displayBins();
    const float* power = powers.data();
    const auto lo = (float) (frequencies.low[(size_t) k] / binHz);
    const auto hi = (float) (frequencies.high[(size_t) k] / binHz);

    // lo and hi are the band edges in FFT bin units; when they span at least one FFT bin, the
    // result is the RMS of the bins inside.
    if (hi - lo >= 1.0f)   // the display bin spans FFT bins: their RMS
    {
        int a = juce::jmin ((int) std::ceil (lo), lastUsableFftBin);
        // Index 1 and up skips the DC bin; the upper clamp keeps reads inside powers.
        a = a <= 0 ? 1 : a;
        const int b = (int) hi;

        // The band holds no whole FFT bin, so the bin just above lo stands in.
        if (b < a)
            return std::sqrt (power[a]);

        const int last = juce::jmin (b, lastUsableFftBin);
        float sum = 0.0f;

        for (int i = a; i <= last; ++i)
            sum += power[i];

        return std::sqrt (sum / (float) (last - a + 1));
    }

    // Narrower than one FFT bin: interpolated between the two nearest.
    const auto position = (float) (frequencies.centre[(size_t) k] / binHz);
    // Capped at lastUsableFftBin-1 so that i+1 stays in range. A position of 17.3 gives i 17 and t
    // 0.3, so the result is 0.3 of bin 18 plus 0.7 of bin 17.
    const int i = juce::jlimit (1, lastUsableFftBin - 1, (int) position);
    const float t = juce::jlimit (0.0f, 1.0f, position - (float) i);
    return t * std::sqrt (power[i + 1]) + (1.0f - t) * std::sqrt (power[i]);
}

void Analyzer::updateBins (TraceData& trace, double sampleRate)
{
    // The ring from its oldest sample on, in two runs.
    const auto oldest = (size_t) (trace.writeIndex & ringMask);
    // Unrolls the ring oldest sample first; with oldest 100, history[100..] fills the start of the
    // window and history[0..100) fills its last 100 slots, so the window tapers real time order.
    std::copy (trace.history.begin() + (std::ptrdiff_t) oldest, trace.history.end(), windowed.data());
    std::copy (trace.history.begin(), trace.history.begin() + (std::ptrdiff_t) oldest, windowed.data() + (fftSize - oldest));

    window.multiplyWithWindowingTable (windowed.data(), (size_t) fftSize);
    transform->forward (windowed.data(), spectrum.data());

    for (size_t i = 0; i < powers.size(); ++i)
        powers[i] = spectrum[i].real() * spectrum[i].real() + spectrum[i].imag() * spectrum[i].imag();

    const double nyquist = sampleRate / 2.0;
    const double binHz = sampleRate / fftSize;

    for (int k = 0; k < numBins; ++k)
    {
        auto& bin = trace.bins[(size_t) k];

        // At a 32 kHz rate the Nyquist frequency is 16 kHz, so the bins above it fade out instead
        // of reading beyond the spectrum.
        if (displayBins().centre[(size_t) k] >= nyquist)   // nothing new up there: it only decays
        {
            bin *= fallFactor;
            continue;
        }

        const float amplitude = bandMagnitude (k, binHz) * amplitudeScale;
        // Silence maps to -200 dB rather than taking the log of zero.
        const float db = amplitude > 0.0f ? 20.0f * std::log10 (amplitude) : -200.0f;
        const float level = db > -100.0f ? displayLevel (db) : 0.0f;
        // Rises jump straight to the new level; falls move only riseShare of the way toward it on
        // each tick.
        bin = level > bin ? level : riseShare * level + fallFactor * bin;
    }
}

void Analyzer::paint (juce::Graphics& g)
{
    const auto p = plotOf (getLocalBounds().toFloat());

    // Whole-pixel rectangles: the framework fills them without working out partial edges.
    g.setColour (qcw::ink2);
    g.fillRect (getLocalBounds());
    g.setColour (qcw::rule);
    g.drawRect (getLocalBounds(), 1);

    paintGrid (g, p);

    if (enabled)
    {
        // viewPre shows only the DI trace, drawn thicker; viewPost shows only the output; any
        // other mode draws both, with the DI thinner behind.
        if (viewMode != viewPost)
        {
            g.setColour (qcw::mute2.withAlpha (0.85f));
            g.strokePath (tracePath (p, traces[diTrace].bins), juce::PathStrokeType (viewMode == viewPre ? 1.5f : 1.0f));
        }

        if (viewMode != viewPre)
        {
            const auto line = tracePath (p, traces[outTrace].bins);
            // The fill copies the trace and closes it along the plot's bottom edge, so it shades
            // everything under the output curve.
            auto area = line;
            area.lineTo (p.getRight(), p.getBottom());
            area.lineTo (p.getX(), p.getBottom());
            area.closeSubPath();
            g.setColour (qcw::accent.withAlpha (0.16f));
            g.fillPath (area);
            g.setColour (qcw::accent);
            g.strokePath (line, juce::PathStrokeType (1.5f));
        }
    }

    g.setFont (qcw::mono (9.0f, false));
    auto t = getLocalBounds();
    t = { t.getX() + 5, t.getY() + 4, juce::jmax (0, t.getWidth() - 10), juce::jmax (0, t.getHeight() - 8) };
    g.setColour (qcw::mute2);
    g.drawText (enabled ? qcw::utf8 ("SPECTRUM  \xc2\xb7  Hz") : "SPECTRUM // OFF", t, juce::Justification::topLeft, true);

    if (enabled)
    {
        // The legend starts 110 px into the title row; each width is clamped so a narrow view
        // never produces negative widths.
        auto legend = t.withHeight (juce::jmin (t.getHeight(), 10));
        legend.removeFromLeft (juce::jmin (t.getWidth(), 110));

        if (viewMode != viewPost)
        {
            g.setColour (qcw::mute2);
            g.drawText (qcw::utf8 ("\xe2\x80\x94 DI"), legend.removeFromLeft (juce::jmin (legend.getWidth(), 38)),
                        juce::Justification::topLeft, true);
        }

        if (viewMode != viewPre)
        {
            g.setColour (qcw::accent);
            g.drawText (qcw::utf8 ("\xe2\x80\x94 OUT"), legend.removeFromLeft (juce::jmin (legend.getWidth(), 44)),
                        juce::Justification::topLeft, true);
        }
    }

    // The unit sits top right; when the topmost level label is up there too, it moves to its left.
    juce::Rectangle<int> unitBox ((int) (p.getRight() - 26.0f), (int) (p.getY() + 3.0f), 22, 10);
    // levelGridDb[0] is -12 dB, the highest grid line, so its label is the only one that can reach
    // the top corner.
    if (unitBox.toFloat().intersects (levelLabelBox (p, levelGridDb[0])))
        unitBox.translate (-24, 0);
    g.setColour (qcw::mute2);
    g.drawText ("dB", unitBox, juce::Justification::topRight, true);
}
} // namespace tdx
