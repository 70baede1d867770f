#pragma once

#include "editor/EditorSurface.h"
#include "engine/convolution/FftPlans.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tdx
{
// The live spectrum of the output and of the raw DI. Once per editor tick `analyse` drains the
// processor's analyser hand-over into rings of its own, transforms the newest 8192 samples of
// each, and reduces them to 200 log-spaced display bins with fast-rise, slow-fall ballistics;
// `paint` only draws what the bins hold. The EQ map draws the output trace from the same bins.
// Message thread only.
class Analyzer : public juce::Component
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = 200;
    static constexpr int maxDrainPerTick = 32768;   // samples per trace, so a stall cannot make one tick long
    static constexpr float fallFactor = 0.7f;       // what a falling bin keeps of its level per tick

    enum Trace { outTrace = 0, diTrace = 1 };       // also the processor's analyser channels
    enum ViewMode { viewAll = 0, viewPre = 1, viewPost = 2 };

    explicit Analyzer (EditorSurface&);

    // One step of the editor's timer, while the view is visible or the EQ map is open: reads the
    // "analyzer" switch, drains and transforms both traces, updates the bins and repaints.
    void analyse();

    void paint (juce::Graphics&) override;

    // Centre frequency of display bin k (fractional k gives the bin edges): 20 Hz at 0, 20 kHz at 199.
    static float binFrequency (float k) noexcept;
    // Display level of a level in dB: -90 dB and below is 0, 0 dB is 1.
    static float displayLevel (float db) noexcept;

    struct TraceData
    {
        std::vector<float> history = std::vector<float> (fftSize, 0.0f);  // ring of the newest samples
        std::uint32_t writeIndex = 0;                                     // wraps; ring position is its low bits
        std::array<float, numBins> bins {};                              // display levels 0..1
    };

    std::array<TraceData, 2> traces;

    bool enabled = true;        // the analyser runs and the bins mean something
    int viewMode = viewAll;     // written by the main view from the "freqView" property

private:
    void switchOff();
    void drain (TraceData&, int channel);
    void updateBins (TraceData&, double sampleRate);
    float bandMagnitude (int k, double binHz) const noexcept;

    EditorSurface& source;
    const std::atomic<float>* analyzerSwitch;

    // Planned from the size alone: measuring would hold the message thread for half a second.
    const fft::RealFft* transform = fft::RealFft::forSize (fftSize, fft::Planning::estimated);   // null only when FFTW cannot plan
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    fft::Buffer<float> windowed { (size_t) fftSize };
    fft::Buffer<fft::Complex> spectrum { (size_t) fftSize / 2 + 1 };
    std::vector<float> powers = std::vector<float> ((size_t) fftSize / 2, 0.0f);   // squared magnitudes
    std::vector<float> readBuffer = std::vector<float> (fftSize, 0.0f);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Analyzer)
};
} // namespace tdx
