/*
 * Calls a callback when a watched component may have become hidden. It listens to the component
 * and to each of its ancestors. A visibility change anywhere in that chain calls the callback only
 * if some component in the chain is now invisible. A change of parent re-registers every ancestor
 * and calls the callback without checking. The destructor removes every listener it added.
 */
#include "editor/HideWatch.h"

namespace tdx
{
HideWatch::HideWatch (juce::Component& watched, std::function<void()> onHidden)
    : component (watched), hidden (std::move (onHidden))
{
    component.addComponentListener (this);
    watchAncestors();
}

HideWatch::~HideWatch()
{
    unwatchAncestors();
    component.removeComponentListener (this);
}

bool HideWatch::isHidden() const
{
    for (const juce::Component* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return true;

    return false;
}

void HideWatch::componentVisibilityChanged (juce::Component&)
{
    reportIfHidden();
}

void HideWatch::componentParentHierarchyChanged (juce::Component&)
{
    watchAncestors();

    if (hidden != nullptr)
        hidden();
}

void HideWatch::reportIfHidden()
{
    if (isHidden() && hidden != nullptr)
        hidden();
}

void HideWatch::watchAncestors()
{
    // Clearing first keeps a component from being listened to twice and drops ancestors that are
    // no longer in the chain.
    unwatchAncestors();

    for (auto* c = component.getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        c->addComponentListener (this);
        ancestors.emplace_back (c);
    }
}

void HideWatch::unwatchAncestors()
{
    for (auto& ancestor : ancestors)
        if (ancestor != nullptr)
            ancestor->removeComponentListener (this);

    ancestors.clear();
}
} // namespace tdx
