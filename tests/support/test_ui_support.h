#pragma once

// Small helpers shared by the editor component tests.
#include <juce_audio_processors/juce_audio_processors.h>

namespace uitest
{
inline void pumpMessages (int ms = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until what is posted now, and what that posts in turn, has run:
// messages run in order, so each round ends when a marker posted last comes through.
inline void settle()
{
    for (int round = 0; round < 2; ++round)
    {
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        while (! *reached)
            pumpMessages (5);
    }
}

// Counts what an editor control does to one parameter.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        ++writes;
        writesInsideGesture += open > 0 ? 1 : 0;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
            ++begins, ++open;
        else
            ++ends, --open;
    }

    juce::RangedAudioParameter& parameter;
    int begins = 0, ends = 0, open = 0, writes = 0, writesInsideGesture = 0;
};

// A left-button mouse event on `c` at `where`, pressed at `downAt`.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> where, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys::leftButtonModifier,
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, dragged };
}

inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Writes a parameter's plain value outside any gesture, as automation or a preset load would.
inline void setPlain (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline float plain (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return tree.getRawParameterValue (id)->load();
}

inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}
} // namespace uitest
