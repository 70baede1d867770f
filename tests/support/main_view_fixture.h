#pragma once

// A main view on a real processor, for tests of what the view does with its cards and panels.
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

namespace uitest
{
struct MainViewTest : ::testing::Test
{
    using Content = TundrelEditor::Content;

    TundrelProcessor processor;
    std::unique_ptr<Content> view;

    void open() { view = std::make_unique<Content> (processor); }
    void SetUp() override { open(); }

    void setPlain (const juce::String& id, float value) { uitest::setPlain (processor.apvts, id, value); }
    float plain (const juce::String& id) { return uitest::plain (processor.apvts, id); }
    void tick() { view->timerCallback(); }

    int rowOf (int channel) const { return view->channelToPos[(size_t) channel]; }
    tdx::Strip& card (int channel) { return *view->stripCards[rowOf (channel)]; }
    tdx::GroupHeader& header (int group) { return *view->groupHeaders[group]; }

    // A click on a key, delivered as the framework delivers it (deferred callbacks included).
    static void click (juce::Button& key)
    {
        key.triggerClick();
        settle();
    }

    void powerAllGroups()
    {
        for (const auto& group : strips::groups)
            setPlain (juce::String (strips::groupPowerId (group)), 1.0f);
        tick();
    }

    void activateUser (int slot, int drive = 0)
    {
        const auto prefix = juce::String (strips::usrId (slot));
        setPlain (prefix + "_active", 1.0f);
        setPlain (prefix + "_drive", (float) drive);
        tick();
    }
};
} // namespace uitest
