// The strip chain: one strip's source through drive, cabinet or room, EQ, trim and phase into
// its channel of `stripOut`, in three steps: up to the cabinet; after the drive's post-cabinet
// stage (which the strips driven in the same block run together), the makeup and EQ, the EQ of
// the strips that reach it together run side by side; then trim, phase and gate. Runs on the
// audio thread; allocates nothing.

#include "engine/Engine.h"
#include "engine/EngineMath.h"

// Each strip's makeup, then all their equalisers at once.
void Engine::equaliseStrips (const int* strips, int count, const BlockContext& ctx)
{
    StripEQ* equalisers[numStrips];
    float* signals[numStrips];

    for (int i = 0; i < count; ++i)
    {
        const int strip = strips[i];
        float* x = stripSignal (strip);

        if (const int mic = midSlotOf (strip); mic >= 0)
            applyAmpFamilyMakeup (mic, x, ctx.n);

        const auto& values = ctx.values.strip[(size_t) strip];
        equalisers[i] = &stripEq (strip);
        equalisers[i]->setTargets (values.eqHpfHz, values.eqLpfHz, values.eqFreqHz, values.eqGainDb);
        signals[i] = x;
    }

    eqLanes.process (equalisers, signals, count, ctx.n);
}

void Engine::applyTrimAndPhase (int strip, float trim, float* x, const BlockContext& ctx)
{
    if (trim != 1.0f)
        juce::FloatVectorOperations::multiply (x, trim, ctx.n);

    if (ctx.values.strip[(size_t) strip].phaseInverted)
        juce::FloatVectorOperations::multiply (x, -1.0f, ctx.n);
}

void Engine::startStrip (int strip, const float* src, const BlockContext& ctx)
{
    const int n = ctx.n;
    float* x = stripSignal (strip);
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
        subSplit.process (x, n);
    }
    else if (armed)
    {
        drives.takePreCabinet (slot, fuzz[(size_t) slot], x, n);
        (mic >= 0 ? fuzzConv[(size_t) mic] : conv[(size_t) strip]).process (x, n);
        drives.addPostCabinet (slot, x);
    }
    else
    {
        conv[(size_t) strip].process (x, n);
    }
}

void Engine::finishStrip (int strip, const BlockContext& ctx)
{
    applyTrimAndPhase (strip, channelTrim[strip], stripSignal (strip), ctx);
}

void Engine::applyAmpFamilyMakeup (int mic, float* x, int n)
{
    midMakeup[mic].moveTo (irLoader.records().ampFamilyMakeup[mic].load (std::memory_order_relaxed), n);
    midMakeup[mic].apply (x);
}

void Engine::startUserStrip (int slot, const float* src, const BlockContext& ctx)
{
    const int n = ctx.n;
    const int wanted = ctx.values.user[(size_t) slot].profile;
    const int profile = userProfilePlaying (slot, ctx);
    const bool wantsCabinet = wanted >= userFirstCabinetProfile;
    const bool driven = ctx.values.user[(size_t) slot].drive >= 1;

    // A render that need not keep time waits for the response instead, so it sounds like playback.
    if (wantsCabinet && userCabGate[slot].awaitsResponse (wanted) && offline)
        irLoader.installUserCabinetOffline (slot);

    float* x = stripSignal (numFixedStrips + slot);
    juce::FloatVectorOperations::copy (x, src, n);

    if (driven)
        drives.takePreCabinet (userDriveVoice (slot), userFuzz[(size_t) (2 * slot)], x, n);

    if (profile == userSubProfile)
        userSub[(size_t) slot].process (x, n);
    else if (profile > userSubProfile)
        userConv[(size_t) (2 * slot)].process (x, n);

    if (driven)
        drives.addPostCabinet (userDriveVoice (slot), x);
}

// The gate has not moved since the first half: the profile playing is the one that half played.
void Engine::finishUserStrip (int slot, const BlockContext& ctx)
{
    const int strip = numFixedStrips + slot;
    const int wanted = ctx.values.user[(size_t) slot].profile;
    const int profile = userProfilePlaying (slot, ctx);
    const bool wantsCabinet = wanted >= userFirstCabinetProfile;
    float* x = stripSignal (strip);

    applyTrimAndPhase (strip, engine::dbToGain (userCabs[(size_t) profile].trimDb), x, ctx);
    // The convolution builds a response it was handed in the background: until it plays one of the
    // loaded response's length, the old one (or its unit-impulse placeholder) may still be playing.
    const int length = irLoader.playsLoadedLength (slot) ? userConv[(size_t) (2 * slot)].getCurrentIRSize() : 0;
    userCabGate[slot].process (x, ctx.n, wanted, { wantsCabinet, irLoader.userCabinetDelivered (slot, wanted), length });
}

int Engine::userProfilePlaying (int slot, const BlockContext& ctx) const
{
    return userCabGate[slot].profileToPlay (ctx.values.user[(size_t) slot].profile);
}
