/*
 * Runs a job on a thread of its own while the caller blocks. runAndWait stores the argument,
 * signals start and waits on done. The destructor sets the exit flag before signalling start, so
 * the waiting loop returns.
 */
#include "engine/ir/BlockingWorker.h"

BlockingWorker::BlockingWorker (std::function<void (int)> jobToRun)
    : juce::Thread ("Tundrel offline loader"), job (std::move (jobToRun))
{
    startThread();
}

BlockingWorker::~BlockingWorker()
{
    signalThreadShouldExit();
    start.signal();
    stopThread (-1);
}

void BlockingWorker::runAndWait (int argument) noexcept
{
    pendingArgument.store (argument);
    start.signal();
    done.wait();
}

void BlockingWorker::run()
{
    for (;;)
    {
        start.wait();
        if (threadShouldExit())
            return;
        job (pendingArgument.load());
        done.signal();
    }
}
