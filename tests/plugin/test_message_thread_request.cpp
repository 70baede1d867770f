// A refresh request raised on any thread reaches the message thread as one update, and raising it
// off the message thread (as host automation does on the audio thread) allocates nothing.

#include "AllocationCounter.h"
#include "plugin/MessageThreadRequest.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct CountingUpdater : juce::AsyncUpdater
{
    int updates = 0;
    void handleAsyncUpdate() override { ++updates; }
};

// Runs the message loop until the updater has seen `expected` updates or two seconds pass.
void pumpUntil (const CountingUpdater& updater, int expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (updater.updates < expected && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

TEST (MessageThreadRequest, RequestsFromAnyThreadArriveAsOneUpdate)
{
    CountingUpdater updater;
    MessageThreadRequest request (updater);

    int64_t allocations = -1, deallocations = -1;
    std::thread audio ([&]
    {
        AllocationCounter::Scope scope;
        for (int i = 0; i < 10; ++i)
            request.raise();
        allocations = scope.allocations();
        deallocations = scope.deallocations();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (deallocations, 0);

    pumpUntil (updater, 1);
    EXPECT_EQ (updater.updates, 1);

    request.raise();
    request.raise();
    pumpUntil (updater, 2);
    EXPECT_EQ (updater.updates, 2);

    // Nothing is left over to arrive later.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (updater.updates, 2);
}

TEST (MessageThreadRequest, StoppedRequestsTriggerNothing)
{
    CountingUpdater updater;
    MessageThreadRequest request (updater);
    std::thread other ([&] { request.raise(); });
    other.join();
    request.stop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (updater.updates, 0);
}
