// The middle of a block: strip gains, which strips run and what they hear, the octave feed,
// and the mix with its pan law, ramps, direct outs and meters.

#include "engine/Engine.h"
#include "engine/EngineMath.h"

namespace
{
constexpr int firstRoom = 6;
constexpr int numCloseStrips = 6;
constexpr int firstHiStrip = 8;
} // namespace

bool Engine::isSilent (int strip, const BlockContext& ctx) const
{
    return ctx.stripGain[strip] == 0.0f && mixGainL[strip].targetGain() == 0.0f && mixGainR[strip].targetGain() == 0.0f;
}

//==============================================================================
void Engine::computeStripGains (BlockContext& ctx) const
{
    const auto& values = ctx.values;
    bool anySolo = values.rawSolo;

    for (int s = 0; s < numFixedStrips; ++s)
        anySolo = anySolo || values.strip[(size_t) s].solo;

    for (int k = 0; k < numUserStrips; ++k)
        anySolo = anySolo || (values.user[(size_t) k].active && values.strip[(size_t) (numFixedStrips + k)].solo);

    ctx.anySolo = anySolo;
    ctx.hear = hearChannel.load (std::memory_order_relaxed);

    for (int g = 0; g < numGroups; ++g)
        ctx.groupOn[g] = values.groupOn[(size_t) g];

    for (int s = 0; s < numStrips; ++s)
    {
        const auto& strip = values.strip[(size_t) s];
        const bool isUser = s >= numFixedStrips;
        const bool powered = ! strip.mute && ctx.groupOn[channelGroup (s)]
                             && (! isUser || values.user[(size_t) (s - numFixedStrips)].active);
        const bool heard = ! (anySolo && ! strip.solo) && ! (ctx.hear >= 0 && ctx.hear != s);

        ctx.stripGain[s] = powered && heard ? engine::faderGain (strip.gainDb) : 0.0f;
    }

    const bool rawHeard = ! values.rawMute && ctx.groupOn[rawGroup] && ! (anySolo && ! values.rawSolo) && ctx.hear < 0;
    ctx.rawGain = rawHeard ? engine::faderGain (values.rawGainDb) : 0.0f;
}

//==============================================================================
void Engine::wakeFixedStrip (int strip, const BlockContext& ctx)
{
    if (strip == 0)
        subSplit.reset();
    else
        conv[(size_t) strip].reset();

    if (const int mic = midSlotOf (strip); mic >= 0)
    {
        fuzzConv[(size_t) mic].reset();
        fuzz[(size_t) mic].reset();
        drives.reset (mic, fuzz[(size_t) mic]);
        midArmed[mic] = ctx.values.driveOn[(size_t) strip];
    }

    eq[(size_t) strip].reset();
}

void Engine::wakeUserStrip (int slot, const BlockContext& ctx)
{
    for (int e = 2 * slot; e < 2 * slot + 2; ++e)
    {
        userConv[(size_t) e].reset();
        userFuzz[(size_t) e].reset();
        userEq[(size_t) e].reset();
    }
    drives.reset (userDriveVoice (slot), userFuzz[(size_t) (2 * slot)]);

    userSub[(size_t) slot].reset();
    userCabGate[slot].wake (ctx.values.user[(size_t) slot].profile);
    userIdle[slot] = false;
}

// Which strips run: while a room is live, every close strip runs and feeds it, whatever its own
// gain; any other strip runs while it is audible. A strip that stopped is marked idle, one that
// runs again wakes (a user strip wakes before its source is chosen: its cabinet gate decides
// which profile plays).
Engine::StripPlan Engine::planStrips (const BlockContext& ctx)
{
    StripPlan plan;
    plan.roomsIdle = isSilent (firstRoom, ctx) && isSilent (firstRoom + 1, ctx);

    for (int s = 0; s < numFixedStrips; ++s)
    {
        const bool feedsRoom = s < numCloseStrips && ! plan.roomsIdle;
        plan.runs[s] = feedsRoom || ! isSilent (s, ctx);
        plan.octaveFed[s] = s >= firstHiStrip && ctx.values.octaveOn[(size_t) (s - firstHiStrip)];
        if (plan.runs[s] && stripIdle[s])
            wakeFixedStrip (s, ctx);
        stripIdle[s] = ! plan.runs[s];
    }

    for (int k = 0; k < numUserStrips; ++k)
    {
        const int strip = numFixedStrips + k;
        plan.runs[strip] = ! isSilent (strip, ctx);
        if (plan.runs[strip] && userIdle[k])
            wakeUserStrip (k, ctx);
        userIdle[k] = ! plan.runs[strip];
        plan.octaveFed[strip] = userCabs[(size_t) userProfilePlaying (k, ctx)].hiFeed;
    }

    for (int s = 0; s < numStrips; ++s)
        plan.octaveNeeded = plan.octaveNeeded || (plan.runs[s] && plan.octaveFed[s]);

    return plan;
}

// Every strip's first half, with all drive voices' pre-cabinet stage run together before and
// their post-cabinet stage after, and all these strips' EQ together; then the rest, the rooms
// (first half and EQ too) fed by the close strips.
// The octave shifter runs first, and only while an audible strip listens to it.
void Engine::renderStrips (const BlockContext& ctx)
{
    const StripPlan plan = planStrips (ctx);

    if (plan.octaveNeeded)
        runOctaveShifter (ctx.n);
    else
        octaveIdle = true;

    queueDriveVoices (plan, ctx);

    int started[numStrips];
    int numStarted = 0;

    for (int s = 0; s < numStrips; ++s)
    {
        if (! startsWithTheOthers (s, plan))
            continue;
        if (s < numFixedStrips)
            startStrip (s, stripSource (s, plan), ctx);
        else
            startUserStrip (s - numFixedStrips, stripSource (s, plan), ctx);
        started[numStarted++] = s;
    }
    drives.drivePostCabinet (ctx.n);
    equaliseStrips (started, numStarted, ctx);

    finishCloseStripsAndRooms (plan, ctx);

    // The HI strips and the user strips.
    for (int s = firstHiStrip; s < numStrips; ++s)
    {
        if (! plan.runs[s])
            continue;
        if (s < numFixedStrips)
            finishStrip (s, ctx);
        else
            finishUserStrip (s - numFixedStrips, ctx);
    }
}

bool Engine::startsWithTheOthers (int strip, const StripPlan& plan) const
{
    return plan.runs[strip] && ! (strip < numFixedStrips && channels[(size_t) strip].isRoom);
}

// What a strip other than a room hears: the aligned DI, or the octave shifter's output.
const float* Engine::stripSource (int strip, const StripPlan& plan) const
{
    return plan.octaveFed[strip] ? octaveOut.get() : inDI.getReadPointer (0);
}

void Engine::queueDriveVoices (const StripPlan& plan, const BlockContext& ctx)
{
    for (int s = 0; s < numFixedStrips; ++s)
        if (const int slot = driveSlotOf (s); slot >= 0 && plan.runs[s] && ctx.values.driveOn[(size_t) s])
            drives.add (slot, fuzz[(size_t) slot], stripSource (s, plan), ctx.n);

    for (int k = 0; k < numUserStrips; ++k)
    {
        if (const int strip = numFixedStrips + k; plan.runs[strip] && ctx.values.user[(size_t) k].drive >= 1)
        {
            updateUserCharacter (k, ctx.values);
            drives.add (userDriveVoice (k), userFuzz[(size_t) (2 * k)], stripSource (strip, plan), ctx.n);
        }
    }
    drives.drivePending (ctx.n);
}

void Engine::finishCloseStripsAndRooms (const StripPlan& plan, const BlockContext& ctx)
{
    const int n = ctx.n;
    float* feed = roomFeed.get();
    juce::FloatVectorOperations::clear (feed, n);

    for (int s = 0; s < numCloseStrips; ++s)
    {
        if (! plan.runs[s])
            continue;

        finishStrip (s, ctx);

        if (! plan.roomsIdle)
            juce::FloatVectorOperations::add (feed, stripOut.getReadPointer (s), n);
    }

    int rooms[2];
    int numRooms = 0;

    for (int s = firstRoom; s < firstRoom + 2; ++s)
    {
        if (plan.runs[s])
        {
            startStrip (s, feed, ctx);
            rooms[numRooms++] = s;
        }
    }

    equaliseStrips (rooms, numRooms, ctx);

    for (int r = 0; r < numRooms; ++r)
        finishStrip (rooms[r], ctx);
}

void Engine::runOctaveShifter (int n)
{
    if (octaveIdle)
    {
        octave.restart();
        octaveIdle = false;
    }

    octave.process (octaveIn.getReadPointer (0), octaveOut.get(), n);
}

// The shifter keeps the DI as it is; everything else hears it delayed by the reported latency.
// With the gate off the RAW strip's gated DI is the DI itself (an opening gate starts at full
// gain), so its delayed history is right the moment the gate comes on.
void Engine::alignDryPaths (const BlockContext& ctx)
{
    const int n = ctx.n;
    octaveIn.copyFrom (0, 0, inDI, 0, 0, n);

    if (! ctx.gateOn)
        gatedRaw.copyFrom (0, 0, rawDI, 0, 0, n);

    inDIDelay.process (inDI.getWritePointer (0), n, ctx.dryDelay);
    rawDIDelay.process (rawDI.getWritePointer (0), n, ctx.dryDelay);
    gatedRawDelay.process (gatedRaw.getWritePointer (0), n, ctx.dryDelay);
}

//==============================================================================
// Constant-power pan: SUB stays centred, and so does everything on a mono output.
void Engine::stripPanGains (int strip, const BlockContext& ctx, float& left, float& right)
{
    const bool stereo = numMainOutChannels.load (std::memory_order_relaxed) >= 2;
    const float pan = (stereo && strip != 0) ? juce::jlimit (-1.0f, 1.0f, ctx.values.strip[(size_t) strip].pan) : 0.0f;
    const float gain = ctx.stripGain[strip];

    pans[strip].gains (pan, left, right);
    left *= gain;
    right *= gain;
}

void Engine::mixStrips (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    mix.clear (0, ctx.n);

    for (int s = 0; s < numStrips; ++s)
    {
        float* directL = nullptr;
        float* directR = nullptr;

        if (s < numFixedStrips)
        {
            const int first = directOutChannel (directOutBusOf (s));

            if (first >= 0 && first + 1 < buffer.getNumChannels())
            {
                directL = buffer.getWritePointer (first);
                directR = buffer.getWritePointer (first + 1);
            }
        }

        float left = 0.0f, right = 0.0f;
        stripPanGains (s, ctx, left, right);
        mixStrip (s, left, right, ctx, directL, directR);
    }
}

int Engine::directOutChannel (int bus) const
{
    int first = layout.mainOutputs;
    for (int d = 0; d + 1 < bus; ++d)
        first += layout.directOutputs[(size_t) d];
    return bus >= 1 && bus <= numDirectOuts && layout.directOutputs[(size_t) (bus - 1)] >= 2 ? first : -1;
}

int Engine::directOutBusOf (int strip)
{
    for (int position = 0; position < numFixedStrips; ++position)
        if (displayOrder[(size_t) position] == strip)
            return position + 1;

    return -1;
}

// Ramps from the previous block's gains to the new ones.
void Engine::mixStrip (int strip, float left, float right, const BlockContext& ctx, float* directL, float* directR)
{
    const int n = ctx.n;
    auto& gainL = mixGainL[strip];
    auto& gainR = mixGainR[strip];
    gainL.moveTo (left, n);
    gainR.moveTo (right, n);

    if (gainL.isSilent() && gainR.isSilent())
    {
        stripLevels[strip].store (0.0f, std::memory_order_relaxed);

        if (directL != nullptr)
        {
            juce::FloatVectorOperations::clear (directL, n);
            juce::FloatVectorOperations::clear (directR, n);
        }

        return;
    }

    const float* x = stripOut.getReadPointer (stripOutChannel (strip));
    gainL.addTo (mix.getWritePointer (0), x);
    gainR.addTo (mix.getWritePointer (1), x);

    if (directL != nullptr)
    {
        gainL.writeTo (directL, x);
        gainR.writeTo (directR, x);
    }

    stripLevels[strip].store (std::abs (ctx.stripGain[strip]) * engine::peakMagnitude (x, n), std::memory_order_relaxed);
}
