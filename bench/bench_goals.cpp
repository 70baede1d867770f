// The engine's real-time goals: the full rig and the default patch at 44.1, 48, 96 and 192 kHz with
// blocks of 32 to 1024, in thread CPU time per block against the block's duration (its budget).
// Pin the process to one core (taskset -c N).
//
// goals/<setting>/rate/block: blocks back to back, 30 s of DI. Counters, each / budget: load (the
// mean, the share of a core), median, p999 (99.9th percentile), worst; p999_x = p999 / median,
// and loop_p999_x, the same of a constant-work loop calibrated to the median and run as many
// times back to back: what the machine itself adds.
//
// goals_paced/<setting>/rate/block: each block waits for its deadline on the clock, as a live
// host's callback does, so caches cool between blocks; 5 s of DI. Counters, each / budget: median
// and p99; loop_median and loop_p99, the same of the loop calibrated to the setting's
// back-to-back median and paced the same way. (A hypervisor's preemption counts as the thread's
// time.)
//
// TUNDREL_GOALS_SECONDS=s plays s seconds of DI in either mode instead (a short run under callgrind:
// --toggle-collect='*BlockTimer::time*' counts the timed blocks alone). Runs compared with each
// other should share their FFT plans: give them one cache folder (XDG_CACHE_HOME).

#include "EngineBench.h"

#include <cstdlib>
#include <time.h>

namespace
{
using namespace enginebench;

constexpr double backToBackSeconds = 30.0;
constexpr double pacedSeconds = 5.0;

double secondsToPlay (double otherwise)
{
    const char* chosen = std::getenv ("TUNDREL_GOALS_SECONDS");
    return chosen != nullptr ? std::atof (chosen) : otherwise;
}

int blocksIn (double seconds, double sampleRate, int blockSize)
{
    return std::max (1, (int) (seconds * sampleRate / blockSize));
}

BlockTimer backToBack (PlayingProcessor& playing, int blocks)
{
    BlockTimer timer;
    timer.seconds.reserve ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        playing.nextInput();
        timer.time ([&] { playing.play(); });
    }
    return timer;
}

// Runs `block` once per period, each time at its deadline (or at once when it is late).
template <typename Prepare, typename Block>
BlockTimer paced (double period, int blocks, Prepare&& prepare, Block&& block)
{
    BlockTimer timer;
    timer.seconds.reserve ((size_t) blocks);
    const auto periodNs = (long long) (period * 1.0e9);
    timespec start {};
    clock_gettime (CLOCK_MONOTONIC, &start);
    const long long origin = (long long) start.tv_sec * 1000000000LL + start.tv_nsec;

    for (int b = 1; b <= blocks; ++b)
    {
        const long long due = origin + b * periodNs;
        const timespec deadline { (time_t) (due / 1000000000LL), (long) (due % 1000000000LL) };
        while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0)
        {
        }
        prepare();
        timer.time (block);
    }
    return timer;
}

// A fixed chain of dependent multiply-adds: the same work every call, touching no memory.
[[gnu::noinline]] double spin (long iterations)
{
    double x = 1.0;
    for (long i = 0; i < iterations; ++i)
    {
        x = x * 0.999999 + 1.0e-6;
        asm volatile ("" : "+x"(x));
    }
    return x;
}

// Iterations of `spin` that take `seconds` of CPU time back to back.
long spinIterationsFor (double seconds)
{
    constexpr long probe = 200000;
    BlockTimer timer;
    for (int i = 0; i < 21; ++i)
        timer.time ([] { benchmark::DoNotOptimize (spin (probe)); });
    return std::max (1L, (long) ((double) probe * seconds / timer.percentile (0.5)));
}

void goals (benchmark::State& state, Setting setting)
{
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    const double budget = blockSize / sampleRate;
    for (auto _ : state)
    {
        PlayingProcessor playing (setting, blockSize, sampleRate);
        const int blocks = blocksIn (secondsToPlay (backToBackSeconds), sampleRate, blockSize);
        const auto timer = backToBack (playing, blocks);
        timer.report (state, blockSize, {}, sampleRate);
        state.counters["median"] = timer.percentile (0.5) / budget;
        state.counters["p999_x"] = timer.percentile (0.999) / timer.percentile (0.5);

        const long iterations = spinIterationsFor (timer.percentile (0.5));
        BlockTimer loop;
        for (int b = 0; b < blocks; ++b)
            loop.time ([&] { benchmark::DoNotOptimize (spin (iterations)); });
        state.counters["loop_p999_x"] = loop.percentile (0.999) / loop.percentile (0.5);
    }
}

void goalsPaced (benchmark::State& state, Setting setting)
{
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    const double budget = blockSize / sampleRate;
    const int blocks = blocksIn (secondsToPlay (pacedSeconds), sampleRate, blockSize);
    for (auto _ : state)
    {
        PlayingProcessor playing (setting, blockSize, sampleRate);
        const double typical = backToBack (playing, blocksIn (1.0, sampleRate, blockSize)).percentile (0.5);
        const auto processor = paced (budget, blocks, [&] { playing.nextInput(); }, [&] { playing.play(); });

        const long iterations = spinIterationsFor (typical);
        const auto loop = paced (budget, blocks, [] {}, [&] { benchmark::DoNotOptimize (spin (iterations)); });

        state.counters["median"] = processor.percentile (0.5) / budget;
        state.counters["p99"] = processor.percentile (0.99) / budget;
        state.counters["loop_median"] = loop.percentile (0.5) / budget;
        state.counters["loop_p99"] = loop.percentile (0.99) / budget;
    }
}

void everyRateAndBlock (benchmark::internal::Benchmark* b)
{
    for (int sampleRate : { 44100, 48000, 96000, 192000 })
        for (int blockSize : { 32, 64, 128, 256, 512, 1024 })
            b->Args ({ sampleRate, blockSize });
    b->ArgNames ({ "rate", "block" })->Iterations (1)->Unit (benchmark::kSecond);
}
} // namespace

BENCHMARK_CAPTURE (goals, rig, Setting::fullRig)->Apply (everyRateAndBlock);
BENCHMARK_CAPTURE (goals, defaults, Setting::defaults)->Apply (everyRateAndBlock);
BENCHMARK_CAPTURE (goalsPaced, rig, Setting::fullRig)->Name ("goals_paced/rig")->Apply (everyRateAndBlock);
BENCHMARK_CAPTURE (goalsPaced, defaults, Setting::defaults)->Name ("goals_paced/defaults")->Apply (everyRateAndBlock);
