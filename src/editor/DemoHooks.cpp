/*
 * Decides whether the demo hook is on, from a process-wide flag set in code or a non-blank
 * TUNDREL_UI_DEMO, and picks the demo from the state value or that variable.
 */
#include "editor/DemoHooks.h"

namespace tdx::demo
{
namespace
{
juce::String environmentValue()
{
    return juce::SystemStats::getEnvironmentVariable ("TUNDREL_UI_DEMO", {}).trim();
}

bool& enabledByCode()
{
    static bool enabled = false;
    return enabled;
}
} // namespace

bool hooksEnabled()
{
    return enabledByCode() || environmentValue().isNotEmpty();
}

void enableHooks (bool on)
{
    enabledByCode() = on;
}

juce::String valueFor (const juce::var& stateValue)
{
    if (! hooksEnabled())
        return {};
    return stateValue.isVoid() ? environmentValue() : stateValue.toString();
}
} // namespace tdx::demo
