#pragma once

// What the engine benchmarks share: the DI they play, the settings they measure and a timer of
// the thread's CPU time per block (a loaded machine lengthens wall time, not CPU time).

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace enginebench
{
constexpr double rate = 48000.0;
constexpr int diLength = 1 << 17;

// Plucked low E notes at the given rate, made once per rate.
inline const std::vector<float>& diSignal (double sampleRate = rate)
{
    static std::map<double, std::vector<float>> made;
    auto& x = made[sampleRate];
    if (x.empty())
    {
        x.resize (diLength);
        juce::Random random (7);
        for (int i = 0; i < diLength; ++i)
        {
            const double t = i / sampleRate;
            const double envelope = std::exp (-3.0 * std::fmod (t, 0.5));
            x[(size_t) i] = (float) (envelope * (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 41.2 * t)
                                                 + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.4 * t))
                                     + 0.001 * (random.nextFloat() - 0.5f));
        }
    }
    return x;
}

inline void set (TundrelProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

enum class Setting { defaults, fullRig, allSilent };

inline void applySetting (TundrelProcessor& p, Setting setting)
{
    if (setting == Setting::allSilent)
    {
        for (const auto& group : TundrelProcessor::groups)
            set (p, juce::String (strips::groupPowerId (group)), 0);
    }
    else if (setting == Setting::fullRig)
    {
        for (const auto& group : TundrelProcessor::groups)
            set (p, juce::String (strips::groupPowerId (group)), 1);
        set (p, "roomnear_gain", -12);
        set (p, "roomfar_gain", -12);
        for (const char* mid : { "lofx57", "lofx421", "lofxtwt" })
            set (p, juce::String (mid) + "_fuzz", 1);

        const int profiles[] = { 4, 8, 10, 3 }; // MID 57, HI VALVE, ROOM FAR, LOW 12"
        for (int k = 0; k < 4; ++k)
        {
            const auto id = TundrelProcessor::usrId (k);
            set (p, id + "_active", 1);
            set (p, id + "_cab", (float) profiles[k]);
            set (p, id + "_drive", 2); // DIST 1
        }
        set (p, "glue", 0.3f);
        set (p, "lowcln1_sc_src", 1); // ducked by SUB
        set (p, "hih_sc_src", 4);     // ducked by MID 57
    }
}

inline void feed (juce::AudioBuffer<float>& buffer, int& position, int channels, double sampleRate = rate)
{
    const auto& di = diSignal (sampleRate);
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, di[(size_t) ((position + i) % diLength)]);
    position += n;
}
// A processor at a setting, prepared for blocks of blockSize and played for half a second in
// real time, so that every response is in place and every strip has opened.
struct PlayingProcessor
{
    TundrelProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate;
    int position = 0;

    PlayingProcessor (Setting setting, int blockSize, double playRate = rate) : buffer (2, blockSize), sampleRate (playRate)
    {
        applySetting (processor, setting);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.cancelPendingUpdate();
        processor.handleAsyncUpdate();
        const auto blockDuration = std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate));
        for (int b = 0; b < (int) (0.5 * sampleRate / blockSize); ++b)
        {
            nextInput();
            play();
            std::this_thread::sleep_for (blockDuration);
        }
    }

    void nextInput() { feed (buffer, position, 2, sampleRate); }
    void play() { processor.processBlock (buffer, midi); }
};

inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// The CPU time of each block this thread ran, against the block's duration.
struct BlockTimer
{
    std::vector<double> seconds;

    // Out of line, so that callgrind can count the timed blocks alone
    // (--toggle-collect='*BlockTimer::time*').
    template <typename Fn>
    [[gnu::noinline]] void time (Fn&& fn)
    {
        const double start = threadCpuSeconds();
        fn();
        seconds.push_back (threadCpuSeconds() - start);
    }

    double mean() const
    {
        double total = 0.0;
        for (double t : seconds)
            total += t;
        return seconds.empty() ? 0.0 : total / (double) seconds.size();
    }

    double worst() const { return seconds.empty() ? 0.0 : *std::max_element (seconds.begin(), seconds.end()); }

    // The block below which the fraction q (0..1) of the blocks lie.
    double percentile (double q) const
    {
        if (seconds.empty())
            return 0.0;
        auto sorted = seconds;
        const auto at = sorted.begin() + (std::ptrdiff_t) (q * (double) (sorted.size() - 1));
        std::nth_element (sorted.begin(), at, sorted.end());
        return *at;
    }

    // load: mean CPU time per block over the block's duration (the share of one core); p999 and
    // worst: the 99.9th percentile and the slowest single block over the same budget.
    void report (benchmark::State& state, int blockSize, const std::string& prefix = {}, double sampleRate = rate) const
    {
        if (seconds.empty())
            return;
        const double budget = blockSize / sampleRate;
        state.counters[prefix + "load"] = mean() / budget;
        state.counters[prefix + "p999"] = percentile (0.999) / budget;
        state.counters[prefix + "worst"] = worst() / budget;
    }
};

} // namespace enginebench
