// The engine's side of the stages before and after the strips, and the analyser feed.
#include "engine/Engine.h"


//==============================================================================
void Engine::prepareStages (double rate, int maxBlock)
{
    inputStage.prepare (rate);
    outputStage.prepare (rate);
    analyserTap.prepare (maxBlock);
    // One channel of maxBlock samples; old contents are not kept, extra space is cleared, and no
    // reallocation happens if the buffer is already large enough.
    gatedRaw.setSize (1, maxBlock, false, true, true);
    ducker.prepare (rate, maxBlock);
}

//==============================================================================
void Engine::formInput (const juce::AudioBuffer<float>& buffer, BlockContext& ctx)
{
    // The gate state is kept in ctx so the output stage uses the same one the input stage ran with
    // in this block.
    ctx.gateOn = ctx.values.gateOn;
    inputStage.process (buffer, ctx.numIn, ctx.n, ctx.values.inputStage(),   // the main input leads the buffer
                        { rawDI.getWritePointer (0), inDI.getWritePointer (0), gatedRaw.getWritePointer (0) });
}

//==============================================================================
void Engine::runOutputStage (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    const auto settings = ctx.values.outputStage (ctx.rawGain, abAudition.load (std::memory_order_relaxed),
                                                  hearBandHz.load (std::memory_order_relaxed));
    // The raw path is the gated copy when the gate is on, else the ungated raw input; the ungated
    // raw input is also passed on its own.
    const OutputStage::Signals signals { mix.getWritePointer (0), mix.getWritePointer (1),
                                         (ctx.gateOn ? gatedRaw : rawDI).getReadPointer (0), rawDI.getReadPointer (0) };
    const float rawLevel = outputStage.process (signals, buffer, numMainOutChannels.load (std::memory_order_relaxed),
                                                ctx.n, settings);
    // The level returned for the raw path goes to diLevel with a relaxed store, like the other
    // values shared across threads.
    diLevel.store (rawLevel, std::memory_order_relaxed);
}

//==============================================================================
void Engine::feedAnalyser (const juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    // Runs only when the analyser is on, and reads the main outputs and the ungated raw input.
    if (ctx.values.analyserOn)
        analyserTap.feed (buffer, numMainOutChannels.load (std::memory_order_relaxed), rawDI.getReadPointer (0), ctx.n);
}
