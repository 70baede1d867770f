#pragma once

// The audio engine: everything between the host's buffer and the parameters' raw values. It owns
// the strips, drive stages, octave shifter, equalisers, convolutions and their loaders, the input
// and output stages, ducking, meters, the analyser hand-over and the latency; it knows nothing of
// the plug-in shell that owns it.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

#include "engine/Character.h"
#include "engine/CharacterModel.h"
#include "engine/ConstantPowerPan.h"
#include "engine/EngineMath.h"
#include "engine/EngineParameters.h"
#include "engine/ParameterSnapshot.h"
#include "engine/SmoothedGain.h"
#include "engine/StripLayout.h"
#include "engine/analyser/AnalyserTap.h"
#include "engine/drive/DriveBank.h"
#include "engine/drive/FuzzChain.h"
#include "engine/dynamics/Ducker.h"
#include "engine/dynamics/InputStage.h"
#include "engine/dynamics/OutputStage.h"
#include "engine/eq/LinkwitzRileyLowPass.h"
#include "engine/eq/StripEQ.h"
#include "engine/eq/StripEqLanes.h"
#include "engine/ir/ImpulseResponseLoader.h"
#include "engine/ir/IrConvolution.h"
#include "engine/ir/UserCabinetGate.h"
#include "engine/octave/AlignmentDelay.h"
#include "engine/octave/OctaveShifter.h"

using ChannelSpec = strips::ChannelSpec;
using GroupSpec = strips::GroupSpec;
using UserCabSpec = strips::UserCabSpec;
using AmpFamilySpec = strips::AmpFamilySpec;

class Engine : public strips::Tables
{
public:
    // The channels of each bus in the host's buffer, inputs and outputs each in bus order: the
    // main input then the sidechain; the main output then the direct outs in display order.
    struct ChannelLayout
    {
        int mainInputs = 2;
        int sidechainInputs = 0;
        int mainOutputs = 2;
        std::array<int, numDirectOuts> directOutputs {};
    };

    explicit Engine (const EngineParameters& parametersToRead);

    // Sizes and resets everything for the rate and largest block (0 or less: fallbacks), loads the
    // responses and sets the latency. Never concurrently with process().
    void prepare (double sampleRate, int maximumBlockSize, const ChannelLayout& layout);
    // Renders one block in place with the parameter values taken for it; `offline` when the host
    // does not need it in real time.
    void process (juce::AudioBuffer<float>& buffer, const ChannelLayout& layout, bool offline,
                  const ParameterSnapshot& values);
    // Message thread, after listened parameters changed: reloads responses, recomputes latency.
    void refresh();
    // What the host must be told: the octave shifter's latency while its feed is in use, else 0.
    int latencySamples() const noexcept { return dryDelayTarget.load (std::memory_order_relaxed); }
    double preparedSampleRate() const noexcept { return sampleRate; }
    int preparedBlockSize() const noexcept { return blockCapacity; }
    float stripLevel (int strip) const noexcept;

    // Effective character of drive slot 0..4 / user strip 0..3 from the parameters' current
    // values; only loads them, so the editor may call these on the message thread while audio runs.
    using CharacterValues = charactermodel::CharacterValues;
    CharacterValues effectiveCharacter (int slot) const;
    CharacterValues effectiveUserCharacter (int slot) const;

    // Whether a fixed strip / the octave shifter skipped its last block; skipping only saves work.
    bool isStripIdle (int strip) const noexcept { return juce::isPositiveAndBelow (strip, numFixedStrips) && stripIdle[strip]; }
    bool isOctaveShifterIdle() const noexcept { return octaveIdle; }

    // The editor reads the analyser through this; the engine feeds it at the end of each block.
    AnalyserTap& analyser() noexcept { return analyserTap; }
    // What the impulse-response loader has loaded, read-only.
    const ImpulseResponseLoader& impulseResponses() const noexcept { return irLoader; }

    // Editor-shared fields: each written by one side only, relaxed order.
    std::atomic<float> stripLevels[numStrips] {};
    std::atomic<float> diLevel { 0.0f };
    std::atomic<int> numMainOutChannels { 2 };
    std::atomic<int> lastBlockSize { 0 };
    std::atomic<int> hearChannel { -1 };
    std::atomic<float> hearBandHz { 0.0f };
    std::atomic<bool> abAudition { false };
    std::atomic<float> fuzzOsLatency { 0.0f };
    juce::AudioProcessLoadMeasurer loadMeasurer;

    // Group indices that the engine addresses by role.
    static constexpr int rawGroup = strips::rawGroup, hiGroup = strips::hiGroup, customGroup = strips::customGroup;
    // Profiles from this one on run through the user strip's convolution; profile 1 is SUB's low-pass.
    static constexpr int userSubProfile = 1, userFirstCabinetProfile = 2;
    static constexpr int stripOutChannel (int strip) { return strips::stripOutChannel (strip); }
    static constexpr int midSlotOf (int strip) { return strips::midSlotOf (strip); }

    // ---- block flow ----
    // Values computed once per (sub-)block and handed to every step of process().
    struct BlockContext
    {
        const ParameterSnapshot& values;
        int n = 0;                 // samples in this (sub-)block
        int numIn = 0;             // channels of input bus 0
        float stripGain[numStrips] {};
        float rawGain = 0.0f;
        bool anySolo = false;
        bool groupOn[numGroups] {};
        int hear = -1;
        bool gateOn = false;       // whether gatedRaw holds this block's gated DI
        int dryDelay = 0;          // what the paths without the octave shifter are delayed by
    };

    // Sized by prepare: rawDI one channel, stripOut 18 (channel s for fixed strip s, 10 + 2k for
    // user strip k); prepareStages sizes gatedRaw.
    juce::AudioBuffer<float> rawDI, stripOut, gatedRaw;

    // ---- ducking ----
    // Ducks the strips' outputs in stripOut by their sidechain sources; process() runs it after
    // the strips.
    void duckStrips (juce::AudioBuffer<float>& buffer, const BlockContext&);
    Ducker ducker;

private:
    const EngineParameters& params;
    ChannelLayout layout;         // of the block being processed
    bool offline = false;         // of the block being processed

    // ---- impulse-response convolutions and their loader ----
    std::array<IrConvolution, numFixedStrips> conv;
    std::array<IrConvolution, 3> fuzzConv;
    std::array<IrConvolution, 2 * numUserStrips> userConv;
    ImpulseResponseLoader irLoader { params, { conv, fuzzConv, userConv } };

    // ---- drive stages ----
    std::array<FuzzChain, numDriveSlots> fuzz;
    std::array<FuzzChain, 2 * numUserStrips> userFuzz;
    // Applies drive slot 0..4's character to `fuzz`[slot].
    void updateCharacter (int slot, const ParameterSnapshot& values);
    // Applies user strip 0..3's character to `userFuzz`[2 * slot].
    void updateUserCharacter (int slot, const ParameterSnapshot& values);
    // The drive stages run in lanes: voices 0..4 are the drive slots, then one per user strip.
    DriveBank drives;
    static constexpr int userDriveVoice (int slot) { return numDriveSlots + slot; }

    double sampleRate = 48000.0;
    int blockCapacity = 0;                     // largest block the buffers hold; 0 before preparation

    // ---- strips ----
    juce::HeapBlock<float> roomFeed, octaveOut;
    float channelTrim[numFixedStrips] {};
    SmoothedGain midMakeup[3];                 // the amp family's makeup on each MID strip
    SmoothedGain mixGainL[numStrips];          // each strip's pan and fader gains into the mix
    SmoothedGain mixGainR[numStrips];
    ConstantPowerPan pans[numStrips];
    bool stripIdle[numFixedStrips] {};         // skipped last block: reset its objects when it runs again
    bool octaveIdle = false;
    LinkwitzRileyLowPass subSplit;
    std::array<LinkwitzRileyLowPass, numUserStrips> userSub;
    bool midArmed[3] {};
    bool userIdle[numUserStrips] {};
    OctaveShifter octave;
    std::array<StripEQ, numFixedStrips> eq;
    std::array<StripEQ, 2 * numUserStrips> userEq;
    StripEqLanes eqLanes;
    UserCabinetGate userCabGate[numUserStrips];

    // While the octave feed makes the reported latency L, every path that reaches an output
    // without the shifter is delayed by L, so that the host's compensation lines everything up.
    // The shifter hears the DI undelayed (octaveIn); a change of L is cross-faded.
    std::atomic<int> octaveLatency { 0 };      // the octave shifter's latency at the prepared rate
    std::atomic<int> dryDelayTarget { 0 };     // set with the reported latency
    AlignmentDelay inDIDelay, rawDIDelay, gatedRawDelay, sidechainDelay;
    juce::AudioBuffer<float> octaveIn;
    static constexpr double dryDelayFadeSeconds = 0.01;

    // ---- input/output stages ----
    juce::AudioBuffer<float> inDI, mix;   // one channel, two; sized by prepare
    InputStage inputStage;
    OutputStage outputStage;
    AnalyserTap analyserTap;

    void refreshLatency();
    bool octaveFeedInUse() const;              // the rule that decides the reported latency
    void prepareUserStrips (const juce::dsp::ProcessSpec& mono, const ParameterSnapshot& values);
    // Sets every stage's state, sizes gatedRaw and prepares the ducker and the analyser tap.
    void prepareStages (double sampleRate, int maxBlock);
    // Forms rawDI, inDI and (with the gate on) gatedRaw from the main input.
    void formInput (const juce::AudioBuffer<float>& buffer, BlockContext&);
    // From the mix and the RAW strip to the main output; sets the DI meter.
    void runOutputStage (juce::AudioBuffer<float>& buffer, const BlockContext&);
    void feedAnalyser (const juce::AudioBuffer<float>& buffer, const BlockContext&);
    void renderBlock (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& values);
    void settleEmptyBlock (const ParameterSnapshot& values);
    void computeStripGains (BlockContext&) const;
    // A strip whose gain and both ramp ends are exactly 0 this block; only such a strip may skip.
    bool isSilent (int strip, const BlockContext&) const;
    // Which strips run in a block (fixed strips, then user strips) and which hear the octave shifter.
    struct StripPlan
    {
        bool roomsIdle = true;
        bool octaveNeeded = false;
        bool runs[numStrips] {};
        bool octaveFed[numStrips] {};
    };
    StripPlan planStrips (const BlockContext&);
    void renderStrips (const BlockContext&);
    // Whether a strip runs its first half with the others, before the post-cabinet drive stage;
    // the rooms run theirs after the close strips they hear.
    bool startsWithTheOthers (int strip, const StripPlan&) const;
    const float* stripSource (int strip, const StripPlan&) const;
    void queueDriveVoices (const StripPlan&, const BlockContext&);
    void finishCloseStripsAndRooms (const StripPlan&, const BlockContext&);
    void runOctaveShifter (int n);
    void alignDryPaths (const BlockContext&);

    // A strip's first half (source, pre-cabinet drive, cabinet), its makeup and EQ, and the rest
    // (trim, phase, gate), with the driven strips' post-cabinet stage run by `drives` between the
    // first halves and the EQ. The strips given to equaliseStrips run their EQ side by side.
    void startStrip (int strip, const float* src, const BlockContext&);
    void equaliseStrips (const int* strips, int count, const BlockContext&);
    void finishStrip (int strip, const BlockContext&);
    void startUserStrip (int slot, const float* src, const BlockContext&);
    void finishUserStrip (int slot, const BlockContext&);
    void wakeFixedStrip (int strip, const BlockContext&);
    void wakeUserStrip (int slot, const BlockContext&);
    float* stripSignal (int strip) { return stripOut.getWritePointer (stripOutChannel (strip)); }
    StripEQ& stripEq (int strip) { return strip < numFixedStrips ? eq[(size_t) strip] : userEq[(size_t) (2 * (strip - numFixedStrips))]; }
    void applyTrimAndPhase (int strip, float trim, float* samples, const BlockContext&);
    void applyAmpFamilyMakeup (int mic, float* samples, int n);
    // The profile user strip `slot` plays in this block (the one it fades out from, after a change).
    int userProfilePlaying (int slot, const BlockContext&) const;

    void stripPanGains (int strip, const BlockContext&, float& left, float& right);
    void mixStrips (juce::AudioBuffer<float>& buffer, const BlockContext&);
    void mixStrip (int strip, float left, float right, const BlockContext&, float* directL, float* directR);
    // Output bus carrying a fixed strip's direct out (its place in `displayOrder` + 1).
    static int directOutBusOf (int strip);
    // First channel of an output bus that is on in stereo, in the host's buffer; -1 otherwise.
    int directOutChannel (int bus) const;

    // The detector input of a ducking source in this block and the weight it is heard with.
    struct DuckSource
    {
        const float* samples;
        float weight;
    };
    DuckSource duckSourceSignal (int source, const BlockContext&) const;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};
