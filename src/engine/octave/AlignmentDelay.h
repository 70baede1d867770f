#pragma once

#include <cstdint>
#include <vector>

// Delays one signal by a whole number of samples. The delay may change while audio runs: the
// output then cross-fades from the old delay to the new one instead of jumping. The history is
// kept at every delay, 0 included, so a new delay starts from the true past signal.
class AlignmentDelay
{
public:
    // Allocates the history for delays up to maxDelay, cleared; the delay becomes 0.
    void prepare (int maxDelay, int fadeSamples);
    // While nothing processes: takes a delay at once, without a fade.
    void setDelay (int samples) noexcept;
    // Audio thread: replaces n samples by the signal delayed by the current delay. A target that
    // differs starts a fade to it; a target that arrives during a fade waits for its end.
    void process (float* samples, int n, int targetDelay) noexcept;

private:
    std::vector<float> history;
    std::int64_t mask = 0;
    std::int64_t written = 0;
    int maximum = 0;
    int current = 0, previous = 0;
    int fadeLength = 1, fadeLeft = 0;

    float at (std::int64_t index) const noexcept { return history[(std::size_t) (index & mask)]; }
    // Writes n samples into the history, of which only the newest ones the ring holds count.
    void remember (const float* samples, int n) noexcept;
};
