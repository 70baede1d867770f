#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// A thread of its own that runs one job while its caller waits. Offline, the audio thread may
// wait for work it must not do itself (loading and building a response allocates): it hands the
// work over and blocks until it is done, so nothing processes what the job changes meanwhile.
// The job must finish on its own: the caller waits as long as it takes.
class BlockingWorker : private juce::Thread
{
public:
    explicit BlockingWorker (std::function<void (int)> jobToRun);
    ~BlockingWorker() override;

    // Runs the job with the argument on the worker's thread and returns once it has finished.
    // Allocates nothing on the calling thread.
    void runAndWait (int argument) noexcept;

private:
    void run() override;

    std::function<void (int)> job;
    std::atomic<int> pendingArgument { 0 };
    juce::WaitableEvent start, done;
};
