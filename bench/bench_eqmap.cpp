// Cost of the spectrum and EQ map on the editor's 30 Hz tick: one analysis (two 8192-point
// transforms and the bin reduction), a full map paint at 1x and 2x (also right after a change,
// when the map redraws what it keeps between paints), and the spectrum paint.
#include "editor/Analyzer.h"
#include "editor/EqGraph.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
constexpr double rate = 48000.0;
constexpr int samplesPerTick = 1600;   // 48 kHz at 30 ticks a second

// A bass-like signal: harmonics of 55 Hz.
std::vector<float> bassTick()
{
    std::vector<float> out (samplesPerTick);
    for (int i = 0; i < samplesPerTick; ++i)
    {
        const double w = juce::MathConstants<double>::twoPi * 55.0 * i / rate;
        out[(size_t) i] = (float) (0.3 * std::sin (w) + 0.1 * std::sin (2.0 * w) + 0.05 * std::sin (5.0 * w));
    }
    return out;
}

void feedAndAnalyse (TundrelProcessor& processor, tdx::Analyzer& analyzer, const std::vector<float>& signal)
{
    processor.engine.analyser().writeAnalyzer (0, signal.data(), samplesPerTick);
    processor.engine.analyser().writeAnalyzer (1, signal.data(), samplesPerTick);
    analyzer.analyse();
}

// Paints the component with its children into one image at `scale`, as the editor's window would;
// `beforeEach`, when given, runs untimed before every paint.
void paintRepeatedly (benchmark::State& state, juce::Component& component, float scale,
                      const std::function<void (int)>& beforeEach = {})
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    int paints = 0;

    for (auto _ : state)
    {
        if (beforeEach)
        {
            state.PauseTiming();
            beforeEach (paints++);
            state.ResumeTiming();
        }

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void analysisTick (benchmark::State& state)
{
    TundrelProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, 512);
    tdx::Analyzer analyzer (processor);
    const auto signal = bassTick();

    for (auto _ : state)
        feedAndAnalyse (processor, analyzer, signal);
}

// A busy map: every fixed strip and one user strip powered and shaped, one focused, a rendered trace.
struct BusyMap
{
    TundrelProcessor processor;
    tdx::KnobLnf knobLnf;
    tdx::PanLnf panLnf;
    tdx::Analyzer analyzer { processor };
    std::unique_ptr<tdx::EqGraph> map;

    BusyMap()
    {
        processor.setRateAndBufferSizeDetails (rate, 512);
        const auto signal = bassTick();
        for (int tick = 0; tick < 8; ++tick)
            feedAndAnalyse (processor, analyzer, signal);

        for (int group : { strips::hiGroup, strips::roomGroup, strips::customGroup })
            setPlain (juce::String (strips::groupPowerId (group)), 1.0f);
        setPlain ("usr1_active", 1.0f);
        for (int band = 0; band < 11; ++band)
        {
            const auto prefix = band < 10 ? juce::String (strips::channels[(size_t) band].id) : juce::String ("usr1");
            setPlain (prefix + "_eq_gain", band % 2 == 0 ? 6.0f : -4.0f);
            setPlain (prefix + "_eq_hpf", 40.0f + 20.0f * (float) band);
        }

        map = std::make_unique<tdx::EqGraph> (processor, analyzer, knobLnf, panLnf);
        map->setSize (1000, 460);
        map->setFocus (3);
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

// A tick's paint: only the spectrum has moved since the last one.
void mapPaint (benchmark::State& state)
{
    BusyMap busy;
    paintRepeatedly (state, *busy.map, (float) state.range (0));
}

// A paint after the model has changed (here a rail hovered and left by turns), as during a drag.
void mapPaintAfterChange (benchmark::State& state)
{
    BusyMap busy;
    paintRepeatedly (state, *busy.map, (float) state.range (0), [&busy] (int paint) { busy.map->setStripHover (paint % 2 == 0 ? 7 : -1); });
}

void spectrumPaint (benchmark::State& state)
{
    TundrelProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, 512);
    tdx::Analyzer analyzer (processor);
    const auto signal = bassTick();
    for (int tick = 0; tick < 8; ++tick)
        feedAndAnalyse (processor, analyzer, signal);

    analyzer.setSize (1022, 96);
    paintRepeatedly (state, analyzer, (float) state.range (0));
}
} // namespace

BENCHMARK (analysisTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (mapPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (mapPaintAfterChange)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (spectrumPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
