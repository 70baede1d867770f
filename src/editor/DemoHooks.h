#pragma once

#include <juce_core/juce_core.h>

// The editor's demonstration hook: the state property "benchUiDemo" puts the window into a state
// that a screenshot or benchmark needs (a menu open, a panel shown, a value being typed). A shared
// project or preset must never do that to a user's window, so the property is honoured only while
// the hook is switched on: by a test or tool in its own process, or for a hosted module by the
// environment variable TUNDREL_UI_DEMO, whose value is also the demo shown while the property is
// absent. Message thread.
namespace tdx::demo
{
bool hooksEnabled();
void enableHooks (bool on); // for tests and tools that link the editor directly

// The demo to show: "benchUiDemo" (`stateValue`) when the hook is on, else nothing.
juce::String valueFor (const juce::var& stateValue);
} // namespace tdx::demo
