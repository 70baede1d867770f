#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tdx
{
// Tells its owner when a component stops being shown where it was: the component itself or any
// of its ancestors is hidden, or it (or an ancestor) is taken out of its parent or moved to
// another. Either way the mouse events of a drag in progress no longer reach it, so controls
// that hold a host gesture open during a drag use this to end the drag instead.
class HideWatch : private juce::ComponentListener
{
public:
    HideWatch (juce::Component& watched, std::function<void()> onHidden);
    ~HideWatch() override;

    // Whether the component or one of its ancestors is hidden.
    bool isHidden() const;

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void watchAncestors();
    void unwatchAncestors();
    void reportIfHidden();

    juce::Component& component;
    std::function<void()> hidden;
    std::vector<juce::Component::SafePointer<juce::Component>> ancestors;

    JUCE_DECLARE_NON_COPYABLE (HideWatch)
};
} // namespace tdx
