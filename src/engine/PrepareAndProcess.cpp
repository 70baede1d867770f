// Engine preparation, reported latency and the block outline.

#include "engine/Engine.h"
#include "engine/EngineMath.h"
#include "engine/convolution/FftPlans.h"

#include <algorithm>

namespace
{
// Hosts may announce a rate or block size of 0; nothing may be designed from a division by it.
constexpr double fallbackSampleRate = 48000.0;
constexpr int fallbackBlockSize = 512;
// A single split frequency shared by the SUB strip and the user strips' SUB profile.
constexpr float subCutoffHz = 100.0f;   // SUB's split, on the SUB strip and the user strips' SUB profile
} // namespace

// True when the HI group is on and either of its two unmuted drive strips has its octave switch
// on, or when the custom group is on and any active, unmuted user strip's profile takes the HI
// feed.
bool Engine::octaveFeedInUse() const
{
    bool inUse = false;

    if (engine::isOn (params.groupOnParam[hiGroup]))
        for (int k = 0; k < 2; ++k)
            inUse = inUse || (! engine::isOn (params.muteParam[driveSlotStrip[3] + k]) && engine::isOn (params.octParam[k]));

    if (engine::isOn (params.groupOnParam[customGroup]))
        for (int k = 0; k < numUserStrips; ++k)
            inUse = inUse || (engine::isOn (params.usrActiveParam[k]) && ! engine::isOn (params.muteParam[numFixedStrips + k])
                              && userCabs[(size_t) params.userProfile (k)].hiFeed);

    return inUse;
}

Engine::Engine (const EngineParameters& parametersToRead) : params (parametersToRead) {}

void Engine::refreshLatency()
{
    // The dry paths wait for the octave shifter only while its feed is heard; otherwise they run
    // undelayed.
    dryDelayTarget.store (octaveFeedInUse() ? octaveLatency.load() : 0);
}

void Engine::refresh()
{
    irLoader.refresh();
    refreshLatency();
}

float Engine::stripLevel (int strip) const noexcept
{
    return juce::isPositiveAndBelow (strip, numStrips) ? stripLevels[strip].load (std::memory_order_relaxed) : 0.0f;
}

void Engine::prepare (double newSampleRate, int maximumExpectedSamplesPerBlock, const ChannelLayout& channelLayout)
{
    // A host's rate or block size of 0 or less is replaced by the fallback, so nothing below
    // divides by zero.
    const double sr = newSampleRate > 0.0 ? newSampleRate : fallbackSampleRate;
    const int maxBlock = maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : fallbackBlockSize;
    const juce::dsp::ProcessSpec mono { sr, (juce::uint32) maxBlock, 1 };
    // The convolvers' and the octave shifter's transforms, planned below, wait for another
    // process's measuring this long in all: the host's thread must not hang on it.
    const fft::WaitingBudget planning;

    sampleRate = sr;
    blockCapacity = maxBlock;
    layout = channelLayout;
    numMainOutChannels.store (layout.mainOutputs, std::memory_order_relaxed);

    // Reads the parameters once, so every part of the preparation sees the same values.
    ParameterSnapshot values;   // the parameters as they stand, for what preparation sets up
    values.readFrom (params);

    subSplit.prepare (subCutoffHz, sr);
    irLoader.prepare (mono);
    for (int c = 0; c < numFixedStrips; ++c)
        channelTrim[c] = engine::dbToGain (channels[(size_t) c].trimDb);

    for (int d = 0; d < numDriveSlots; ++d)
    {
        updateCharacter (d, values);
        fuzz[(size_t) d].prepare (sr, maxBlock);
    }

    // Only the first drive slot's oversampling latency is published.
    fuzzOsLatency.store (fuzz[0].oversamplingLatency(), std::memory_order_relaxed);

    octave.prepare (sr);
    octaveLatency.store (octave.latencySamples());
    octaveIn.setSize (1, maxBlock, false, false, true);
    // Each dry-path line is sized for the octave shifter's latency, with a fade of
    // dryDelayFadeSeconds when its delay changes.
    for (auto* line : { &inDIDelay, &rawDIDelay, &gatedRawDelay, &sidechainDelay })
        line->prepare (octave.latencySamples(), (int) (dryDelayFadeSeconds * sr));
    octaveOut.calloc ((size_t) maxBlock);
    octaveIdle = false;

    for (auto& equaliser : eq)
        equaliser.prepare (sr);

    prepareUserStrips (mono, values);
    drives.prepare (sr, maxBlock, numDriveSlots + numUserStrips);
    for (int d = 0; d < numDriveSlots; ++d)
        drives.reset (d, fuzz[(size_t) d]);
    for (int k = 0; k < numUserStrips; ++k)
        drives.reset (userDriveVoice (k), userFuzz[(size_t) (2 * k)]);

    rawDI.setSize (1, maxBlock, false, false, true);
    inDI.setSize (1, maxBlock, false, false, true);
    mix.setSize (2, maxBlock, false, false, true);
    stripOut.setSize (numFixedStrips + 2 * numUserStrips, maxBlock, false, false, true);
    roomFeed.calloc ((size_t) maxBlock);

    prepareStages (sr, maxBlock);
    loadMeasurer.reset (sr, maxBlock);
    for (int s = 0; s < numStrips; ++s)
    {
        mixGainL[s].reset();
        mixGainR[s].reset();
    }
    for (auto& makeup : midMakeup)
        makeup.reset();

    // Arms the mid slots from the drive switches as they stand, so that the first block's
    // startStrip finds no change and resets no convolver.
    for (int k = 0; k < 3; ++k)
        midArmed[k] = values.driveOn[(size_t) driveSlotStrip[(size_t) k]];

    std::fill (std::begin (stripIdle), std::end (stripIdle), false);
    // The latency is worked out after the octave shifter is prepared. The delays then jump
    // straight to the target, so the first block starts with no fade.
    refreshLatency();
    for (auto* line : { &inDIDelay, &rawDIDelay, &gatedRawDelay, &sidechainDelay })
        line->setDelay (dryDelayTarget.load());
}

void Engine::prepareUserStrips (const juce::dsp::ProcessSpec& mono, const ParameterSnapshot& values)
{
    for (int k = 0; k < numUserStrips; ++k)
    {
        userSub[(size_t) k].prepare (subCutoffHz, mono.sampleRate);

        for (int e = 2 * k; e < 2 * k + 2; ++e)
        {
            userFuzz[(size_t) e].prepare (mono.sampleRate, (int) mono.maximumBlockSize);
            userEq[(size_t) e].prepare (mono.sampleRate);
        }

        // What preparation installed is the strip's real response; anything else must load first.
        const int profile = values.user[(size_t) k].profile;
        const bool installed = profile < userFirstCabinetProfile
                               || (values.user[(size_t) k].active && irLoader.userCabinetDelivered (k, profile)
                                   && irLoader.playsLoadedLength (k));
        userCabGate[k].prepare (mono.sampleRate);
        userCabGate[k].reset (profile, installed);
        userIdle[k] = false;
    }
}

//==============================================================================
void Engine::process (juce::AudioBuffer<float>& buffer, const ChannelLayout& channelLayout, bool offlineBlock,
                      const ParameterSnapshot& values)
{
    juce::ScopedNoDenormals noDenormals;
    const int total = buffer.getNumSamples();

    layout = channelLayout;
    offline = offlineBlock;
    numMainOutChannels.store (layout.mainOutputs, std::memory_order_relaxed);
    // An empty block leaves the last block size as it was, so it is never reported as 0.
    if (total > 0) // a host's empty block says nothing about its block size
        lastBlockSize.store (total, std::memory_order_relaxed);

    // A capacity of 0 or less means prepare has not run: the host gets silence and no buffer is
    // touched.
    if (blockCapacity <= 0)
    {
        buffer.clear();
        return;
    }

    if (total == 0)
    {
        // An empty block still moves the gains and clears the meters, so the next full block
        // starts from current values.
        settleEmptyBlock (values);
        return;
    }

    // The timer spans the whole host block, including every piece of an oversized one.
    juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurer, total);

    if (total <= blockCapacity)
    {
        renderBlock (buffer, values);
        return;
    }

    // A host may send more than it announced: render it in pieces the buffers can hold.
    for (int start = 0; start < total; start += blockCapacity)
    {
        // Each piece points into the host's own channel arrays from start on. For example, 1100
        // samples at a capacity of 512 render as 512, 512 and 76.
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                       start, juce::jmin (blockCapacity, total - start));
        renderBlock (part, values);
    }
}

void Engine::renderBlock (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& values)
{
    BlockContext ctx { values };
    ctx.n = buffer.getNumSamples();
    ctx.numIn = layout.mainInputs;
    ctx.dryDelay = dryDelayTarget.load (std::memory_order_relaxed);

    formInput (buffer, ctx);
    alignDryPaths (ctx);
    // Strip gains are computed before the strips render, and the drive characters are updated
    // after them, in every block.
    computeStripGains (ctx);

    for (int d = 0; d < numDriveSlots; ++d)
        updateCharacter (d, values);

    renderStrips (ctx);
    // Strips are ducked before they are mixed, then the mix goes through the output stage, then to
    // the analyser.
    duckStrips (buffer, ctx);
    mixStrips (buffer, ctx);
    runOutputStage (buffer, ctx);
    feedAnalyser (buffer, ctx);
}

// A block without samples: the gains move to their new values, every meter reads 0.
void Engine::settleEmptyBlock (const ParameterSnapshot& values)
{
    BlockContext ctx { values };
    computeStripGains (ctx);

    for (int s = 0; s < numStrips; ++s)
    {
        float left = 0.0f, right = 0.0f;
        stripPanGains (s, ctx, left, right);
        // jumpTo makes the next block start at these pan gains instead of ramping towards them.
        mixGainL[s].jumpTo (left);
        mixGainR[s].jumpTo (right);
        stripLevels[s].store (0.0f, std::memory_order_relaxed);
    }

    diLevel.store (0.0f, std::memory_order_relaxed);
}
