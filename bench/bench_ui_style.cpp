// Cost of painting the editor's most repeated controls (every card has several dials and keys,
// and the timer repaints them while they move).
#include "editor/Style.h"

#include <benchmark/benchmark.h>

namespace
{
void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void rotaryKnob (benchmark::State& state)
{
    tdx::KnobLnf lnf;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    knob.setLookAndFeel (&lnf);
    knob.setValue (0.6);
    knob.setSize (58, 58);
    paintRepeatedly (state, knob);
    knob.setLookAndFeel (nullptr);
}

void squareKey (benchmark::State& state)
{
    tdx::SquareButton key ("EXPERT", qcw::amber, qcw::ink);
    key.setToggleState (true, juce::dontSendNotification);
    key.setSize (82, 30);
    paintRepeatedly (state, key);
}

// A key text that has to shrink to fit (INTERACTIVE on the narrowest card).
void squareKeyShrunk (benchmark::State& state)
{
    tdx::SquareButton key ("INTERACTIVE", qcw::accent, qcw::accentOn);
    key.setSize (60, 22);
    paintRepeatedly (state, key);
}

void fader (benchmark::State& state)
{
    tdx::FaderLnf lnf;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setSize (40, 240);
    paintRepeatedly (state, slider);
    slider.setLookAndFeel (nullptr);
}
} // namespace

BENCHMARK (rotaryKnob);
BENCHMARK (squareKey);
BENCHMARK (squareKeyShrunk);
BENCHMARK (fader);
