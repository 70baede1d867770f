// Cost of the editor window as a user meets it: opening it (construction to the first full paint),
// repainting all of it, and one animated relayout of the strip cards (a power click).

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int width = TundrelEditor::openWidth, height = TundrelEditor::openHeight;

void paintWhole (juce::Component& window, juce::Image& image)
{
    juce::Graphics g (image);
    window.paintEntireComponent (g, false);
}

void BM_OpenEditor (benchmark::State& state)
{
    TundrelProcessor processor;
    juce::Image image (juce::Image::ARGB, width, height, true);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        paintWhole (*editor, image);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}
BENCHMARK (BM_OpenEditor)->Unit (benchmark::kMillisecond);

// Everything powered, two user strips: the busiest ordinary view.
void BM_FullRepaint (benchmark::State& state)
{
    TundrelProcessor processor;
    for (const auto& group : strips::groups)
        if (auto* power = processor.apvts.getParameter (juce::String (strips::groupPowerId (group))))
            power->setValueNotifyingHost (1.0f);
    for (auto* active : { "usr1_active", "usr2_active" })
        processor.apvts.getParameter (active)->setValueNotifyingHost (1.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    juce::Image image (juce::Image::ARGB, width, height, true);

    for (auto _ : state)
    {
        paintWhole (*editor, image);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }
}
BENCHMARK (BM_FullRepaint)->Unit (benchmark::kMillisecond);

// A strip railed and back in turn, every card after it starting to slide to its new place; the
// slides are then cut to their ends, so every pass starts from cards at rest.
void BM_AnimatedLayoutPass (benchmark::State& state)
{
    TundrelProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& view = *dynamic_cast<TundrelEditor&> (*editor).content;
    auto& sub = *view.stripCards[1];
    auto& animator = juce::Desktop::getInstance().getAnimator();

    for (auto _ : state)
    {
        sub.railed = ! sub.railed;
        view.layoutStrips (true);
        animator.cancelAllAnimations (true);
    }
}
BENCHMARK (BM_AnimatedLayoutPass)->Unit (benchmark::kMicrosecond);
} // namespace
