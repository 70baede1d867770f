// processBlock at 48 kHz for three settings (defaults, full rig, all silent), and bare
// convolutions holding the full rig's active responses, measured in the same run.
// Counters: rt = mean block time / block duration; worst = slowest single block / block duration.

#include "PluginProcessor.h"
#include "RigResponses.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int diLength = 1 << 17;

const std::vector<float>& diSignal()
{
    static const std::vector<float> di = []
    {
        std::vector<float> x (diLength);
        juce::Random random (7);
        for (int i = 0; i < diLength; ++i)
        {
            const double t = i / rate;
            const double envelope = std::exp (-3.0 * std::fmod (t, 0.5));
            x[(size_t) i] = (float) (envelope * (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 41.2 * t)
                                                 + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.4 * t))
                                     + 0.001 * (random.nextFloat() - 0.5f));
        }
        return x;
    }();
    return di;
}

void set (TundrelProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

enum class Setting { defaults, fullRig, allSilent };

void applySetting (TundrelProcessor& p, Setting setting)
{
    if (setting == Setting::allSilent)
    {
        for (const auto& group : TundrelProcessor::groups)
            set (p, juce::String ("grp_") + group.id + "_on", 0);
    }
    else if (setting == Setting::fullRig)
    {
        for (const auto& group : TundrelProcessor::groups)
            set (p, juce::String ("grp_") + group.id + "_on", 1);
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

struct BlockTimer
{
    std::vector<double> seconds;

    template <typename Fn>
    void time (Fn&& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds.push_back (took.count());
    }

    // rt: mean block time over the block's duration; p999 and worst: the 99.9th percentile and the
    // slowest single block over the same budget (a loaded machine shows up in worst first).
    void report (benchmark::State& state, int blockSize)
    {
        if (seconds.empty())
            return;
        const double budget = blockSize / rate;
        std::sort (seconds.begin(), seconds.end());
        double total = 0.0;
        for (double t : seconds)
            total += t;
        state.counters["rt"] = total / (double) seconds.size() / budget;
        state.counters["p999"] = seconds[(size_t) (0.999 * (double) (seconds.size() - 1))] / budget;
        state.counters["worst"] = seconds.back() / budget;
    }
};

void feed (juce::AudioBuffer<float>& buffer, int& position, int channels)
{
    const auto& di = diSignal();
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, di[(size_t) ((position + i) % diLength)]);
    position += n;
}

void processBlock (benchmark::State& state, Setting setting)
{
    const int blockSize = (int) state.range (0);
    TundrelProcessor processor;
    applySetting (processor, setting);
    processor.prepareToPlay (rate, blockSize);
    processor.cancelPendingUpdate();
    processor.handleAsyncUpdate();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    // Half a second in real time lets every convolution swap in its response.
    for (int b = 0; b < (int) (0.5 * rate / blockSize); ++b)
    {
        feed (buffer, position, 2);
        processor.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::microseconds ((long long) (1.0e6 * blockSize / rate)));
    }

    BlockTimer timer;
    for (auto _ : state)
    {
        state.PauseTiming();
        feed (buffer, position, 2);
        state.ResumeTiming();
        timer.time ([&] { processor.processBlock (buffer, midi); });
    }
    timer.report (state, blockSize);
}

// The responses that the full rig keeps busy, in bare convolutions.
void bareConvolutions (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const juce::dsp::ProcessSpec mono { rate, (juce::uint32) blockSize, 1 };

    std::vector<std::unique_ptr<juce::dsp::Convolution>> convolutions;
    for (const auto& [data, bytes] : fullRigResponses())
    {
        auto c = std::make_unique<juce::dsp::Convolution>();
        c->loadImpulseResponse (data, (size_t) bytes, juce::dsp::Convolution::Stereo::no, juce::dsp::Convolution::Trim::no, 0,
                                juce::dsp::Convolution::Normalise::yes);
        c->prepare (mono);
        convolutions.push_back (std::move (c));
    }

    juce::AudioBuffer<float> source (1, blockSize), work (1, blockSize);
    int position = 0;
    BlockTimer timer;
    for (auto _ : state)
    {
        state.PauseTiming();
        feed (source, position, 1);
        state.ResumeTiming();
        timer.time ([&]
        {
            for (auto& c : convolutions)
            {
                work.copyFrom (0, 0, source, 0, 0, blockSize);
                juce::dsp::AudioBlock<float> block (work);
                c->process (juce::dsp::ProcessContextReplacing<float> (block));
            }
        });
    }
    timer.report (state, blockSize);
    state.counters["convolutions"] = (double) convolutions.size();
}
} // namespace

BENCHMARK_CAPTURE (processBlock, defaults, Setting::defaults)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, full_rig, Setting::fullRig)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, all_silent, Setting::allSilent)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (bareConvolutions)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);

