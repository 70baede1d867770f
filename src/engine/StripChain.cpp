// The strip chain: one strip's source through drive, cabinet or room, EQ, trim and phase into
// its channel of `stripOut`. Runs on the audio thread; allocates nothing.

#include "engine/Engine.h"
#include "engine/EngineMath.h"

namespace
{
void lowPassInPlace (juce::dsp::LinkwitzRileyFilter<float>& filter, float* samples, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] = filter.processSample (0, samples[i]);

    filter.snapToZero();
}

void applyGain (float* samples, int n, float gain)
{
    juce::FloatVectorOperations::multiply (samples, gain, n);
}
} // namespace

void Engine::runStripEq (StripEQ& equaliser, int strip, float* samples, const BlockContext& ctx)
{
    const auto& values = ctx.values.strip[(size_t) strip];
    equaliser.setTargets (values.eqHpfHz, values.eqLpfHz, values.eqFreqHz, values.eqGainDb);
    equaliser.process (samples, ctx.n);
}

void Engine::finishStrip (int strip, float trim, const BlockContext& ctx)
{
    float* x = scratch.getWritePointer (0);

    if (trim != 1.0f)
        applyGain (x, ctx.n, trim);

    if (ctx.values.strip[(size_t) strip].phaseInverted)
        applyGain (x, ctx.n, -1.0f);
}

void Engine::renderStrip (int strip, const float* src, const BlockContext& ctx)
{
    const int n = ctx.n;
    float* x = scratch.getWritePointer (0);
    juce::FloatVectorOperations::copy (x, src, n);

    const int slot = driveSlotOf (strip);
    const int mic = midSlotOf (strip);
    const bool armed = slot >= 0 && ctx.values.driveOn[(size_t) strip];

    if (mic >= 0 && armed != midArmed[mic])
    {
        // The path taking over starts from silence, not from an old tail.
        (armed ? fuzzConv[(size_t) mic] : conv[(size_t) strip]).reset();
        midArmed[mic] = armed;
    }

    if (strip == 0)
    {
        lowPassInPlace (subSplit, x, n);
    }
    else if (armed)
    {
        drives.takePreCabinet (slot, fuzz[(size_t) slot], x, n);
        (mic >= 0 ? fuzzConv[(size_t) mic] : conv[(size_t) strip]).process (x, n);
        drives.postCabinet (slot, x, n);
    }
    else
    {
        conv[(size_t) strip].process (x, n);
    }

    if (mic >= 0)
        applyAmpFamilyMakeup (mic, x, n);

    runStripEq (eq[(size_t) strip], strip, x, ctx);
    finishStrip (strip, channelTrim[strip], ctx);
    stripOut.copyFrom (strip, 0, scratch, 0, 0, n);
}

void Engine::applyAmpFamilyMakeup (int mic, float* x, int n)
{
    midMakeup[mic].moveTo (ampFamilyMakeup[mic].load (std::memory_order_relaxed), n);
    midMakeup[mic].apply (x);
}

void Engine::renderUserStrip (int slot, const float* src, const BlockContext& ctx)
{
    const int n = ctx.n;
    const int strip = numFixedStrips + slot;
    const int wanted = ctx.values.user[(size_t) slot].profile;
    const int profile = userProfilePlaying (slot, ctx);
    const bool wantsCabinet = wanted >= userFirstCabinetProfile;
    const bool driven = ctx.values.user[(size_t) slot].drive >= 1;
    auto& gate = userCabGate[slot];
    auto& cabinet = userConv[(size_t) (2 * slot)];

    // A render that need not keep time waits for the response instead, so it sounds like playback.
    if (wantsCabinet && gate.awaitsResponse (wanted) && offline)
        offlineLoader.runAndWait (slot);

    if (driven)
        updateUserCharacter (slot, ctx.values);

    float* x = scratch.getWritePointer (0);
    juce::FloatVectorOperations::copy (x, src, n);

    if (driven)
        drives.takePreCabinet (userDriveVoice (slot), userFuzz[(size_t) (2 * slot)], x, n);

    if (profile == userSubProfile)
        lowPassInPlace (userSub[(size_t) slot], x, n);
    else if (profile > userSubProfile)
        cabinet.process (x, n);

    if (driven)
        drives.postCabinet (userDriveVoice (slot), x, n);

    runStripEq (userEq[(size_t) (2 * slot)], strip, x, ctx);
    finishStrip (strip, engine::dbToGain (userCabs[(size_t) profile].trimDb), ctx);
    // The convolution builds a response it was handed in the background: until it plays one of the
    // loaded response's length, the old one (or its unit-impulse placeholder) may still be playing.
    const int length = cabinet.getCurrentIRSize();
    gate.process (x, n, wanted, { wantsCabinet, userCabinetDelivered (slot, wanted), length == userIrLength[slot].load() ? length : 0 });
    stripOut.copyFrom (stripOutChannel (strip), 0, scratch, 0, 0, n);
}

int Engine::userProfilePlaying (int slot, const BlockContext& ctx) const
{
    return userCabGate[slot].profileToPlay (ctx.values.user[(size_t) slot].profile);
}

// The wanted response has reached the convolution, which may still be building it for a moment.
bool Engine::userCabinetDelivered (int slot, int profile) const
{
    return userIrCab[slot].load() == profile && ! userConv[(size_t) (2 * slot)].isWaiting();
}
