// Cost of the input/output stages and of the ducking step per block, on a prepared processor.
// The counter "xRealTime" says how many times faster than real time the measured work runs.

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Bundles one prepared processor with its own input and output stages and block-sized buffers, so
// each benchmark times only the stage calls and not the set-up.
struct StageBench
{
    explicit StageBench (int blockSize) : block (blockSize)
    {
        // The rate and buffer size are set before prepareToPlay so the preparation sees the same
        // block size the stages are run with.
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);
        input.prepare (rate);
        output.prepare (rate);
        // The stages read this snapshot, not the parameters, so set() reads it again after every
        // change.
        values.readFrom (p->parameters);

        for (int c = 0; c < io.getNumChannels(); ++c)
            for (int i = 0; i < block; ++i)
                io.setSample (c, i, 0.3f * (float) std::sin (0.01 * i));

        // Fills the engine's strip outputs with sines, so duckStrips has non-silent strips to work
        // on.
        for (int c = 0; c < p->engine.stripOut.getNumChannels(); ++c)
            for (int i = 0; i < block; ++i)
                p->engine.stripOut.setSample (c, i, 0.2f * (float) std::sin (0.02 * i + c));

        ctx.n = block;
        ctx.numIn = 2;
        ctx.rawGain = 1.0f;
        std::fill (std::begin (ctx.stripGain), std::end (ctx.stripGain), 1.0f);
    }

    void set (const juce::String& id, float value)
    {
        auto* param = p->apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        values.readFrom (p->parameters);
    }

    void runStages()
    {
        // The input stage fills raw, di and gatedRaw; the output stage then takes raw as its RAW
        // source, while mixLeft and mixRight stay at the zeros they were made with.
        input.process (io, 2, block, values.inputStage(), { raw.data(), di.data(), gatedRaw.data() });
        output.process ({ mixLeft.data(), mixRight.data(), raw.data(), raw.data() }, io, 2, block,
                        values.outputStage (1.0f, audition, bandListenHz));   // RAW at 0 dB

        if (values.analyserOn)
            p->engine.analyser().feed (io, 2, raw.data(), block);

        float drain[4096];   // the editor's side, so the analyser FIFOs never fill
        p->readAnalyzer (0, drain, 4096);
        p->readAnalyzer (1, drain, 4096);
    }

    // Declared first on purpose: the initialisers of raw and io below use block, and members are
    // built in declaration order.
    int block;
    std::unique_ptr<TundrelProcessor> p = std::make_unique<TundrelProcessor>();
    InputStage input;
    OutputStage output;
    // Each copy starts as block zeros, so all five buffers are sized to the block.
    std::vector<float> raw = std::vector<float> ((size_t) block), di = raw, gatedRaw = raw, mixLeft = raw, mixRight = raw;
    bool audition = false;
    float bandListenHz = 0.0f;
    juce::AudioBuffer<float> io { 2, block };
    ParameterSnapshot values;
    // Built from values, which is declared above it and therefore already constructed.
    Engine::BlockContext ctx { values };
};

void reportRealTime (benchmark::State& state, int block)
{
    // An iteration-invariant rate is multiplied by the iteration count and divided by the elapsed
    // time; at 512 samples (10.67 ms of audio) and 0.1 ms per call it reads about 107.
    state.counters["xRealTime"] = benchmark::Counter ((double) block / rate, benchmark::Counter::kIsIterationInvariantRate);
}

void stagesAtDefaults (benchmark::State& state)
{
    StageBench bench ((int) state.range (0));

    juce::ScopedNoDenormals noDenormals;   // as in processBlock

    for (auto _ : state)
        bench.runStages();

    reportRealTime (state, bench.block);
}

void stagesAllActive (benchmark::State& state)
{
    StageBench bench ((int) state.range (0));

    for (const char* id : { "in_limit_on", "out_limit_on", "gate_on" })
        bench.set (id, 1.0f);

    bench.set ("glue", 0.3f);
    bench.audition = true;
    bench.bandListenHz = 250.0f;

    juce::ScopedNoDenormals noDenormals;   // as in processBlock

    for (auto _ : state)
        bench.runStages();

    reportRealTime (state, bench.block);
}

void duckingTwoStrips (benchmark::State& state)
{
    StageBench bench ((int) state.range (0));
    bench.set ("lofx57_sc_src", (float) Ducker::scChoiceForSource (3, 8));   // MID 57 by HI SOLID
    bench.set ("lofx57_sc_band", 1.0f);
    bench.set ("lowcln1_sc_src", (float) Ducker::scChoiceForSource (1, 3));  // LOW 15 by MID 57

    juce::ScopedNoDenormals noDenormals;   // as in processBlock
    // Copied once before timing; the loop restores strips 1 and 3 from it so every pass ducks the
    // same input.
    const juce::AudioBuffer<float> fresh (bench.p->engine.stripOut);

    for (auto _ : state)
    {
        for (int strip : { 1, 3 })   // each block the ducked strips bring new samples
            bench.p->engine.stripOut.copyFrom (strip, 0, fresh, strip, 0, bench.block);

        bench.p->engine.duckStrips (bench.io, bench.ctx);
    }

    reportRealTime (state, bench.block);
}
} // namespace

// Each benchmark runs at 64, 128 and 512 samples per block.
BENCHMARK (stagesAtDefaults)->Arg (64)->Arg (128)->Arg (512);
BENCHMARK (stagesAllActive)->Arg (64)->Arg (128)->Arg (512);
BENCHMARK (duckingTwoStrips)->Arg (64)->Arg (128)->Arg (512);
