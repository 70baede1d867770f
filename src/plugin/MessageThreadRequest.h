#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

// Hands a request from any thread to an asynchronous update on the message thread. On the message
// thread it triggers the update at once. Any other thread only sets a flag that a timer on the
// message thread turns into the update within one tick: hosts deliver parameter automation on the
// audio thread, where posting a message takes the framework's queue lock and can allocate.
class MessageThreadRequest : private juce::Timer
{
public:
    explicit MessageThreadRequest (juce::AsyncUpdater& updaterToTrigger) : updater (updaterToTrigger)
    {
        startTimerHz (pollsPerSecond);
    }

    ~MessageThreadRequest() override { stopTimer(); }

    // Any thread; on other threads than the message thread nothing but one atomic store.
    void raise() noexcept
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            updater.triggerAsyncUpdate();
        else
            raisedElsewhere.store (true, std::memory_order_release);
    }

    // No more updates: called before the updater goes.
    void stop() { stopTimer(); }

private:
    static constexpr int pollsPerSecond = 30;

    void timerCallback() override
    {
        if (raisedElsewhere.exchange (false, std::memory_order_acq_rel))
            updater.triggerAsyncUpdate();
    }

    juce::AsyncUpdater& updater;
    std::atomic<bool> raisedElsewhere { false };
};
