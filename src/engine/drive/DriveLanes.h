#pragma once

#include "engine/SimdSupport.h"
#include "engine/drive/DriveLaneKernels.h"

#include <cstdint>
#include <vector>

// One filter of the drive stage: b0, b1, b2, a1, a2 with a0 = 1 (identity by default).
struct DriveBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// A harmonic band: a band-pass biquad, whose b1 is 0 and b2 is -b0 (silent by default).
struct DriveBandPass
{
    float b0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// What one drive voice (a drive slot or a user strip) is set to: the values and filter
// coefficients that the drive stage's character model works out.
struct DriveVoiceSettings
{
    float driveGain = 64.0f, asym = 0.2f, hard = 0.7f, cascPos = 1.0f, tame = 0.0f;
    float low = 0.0f, lowBandGain = 0.0f, makeup = 1.0f, compTarget = 1.0f;
    float envAttack = 0.0f, envRelease = 0.0f, tameFastCoef = 0.0f, tameSlowCoef = 0.0f;
    float bandWeights[drivelanes::numHarmonicBands] {};
    DriveBiquad filters[drivelanes::numFilters];
    DriveBandPass bands[drivelanes::numHarmonicBands];
};

// A bank of lanes' running state, in lane order: a voice's state may stay there between blocks.
struct HeldStates
{
    float* rows = nullptr;
    int width = 0;
};

// A voice's running state: its own rows, or a lane of the bank that holds it. A copy takes the
// values as they are now, wherever they are kept, and is held by no bank.
struct VoiceState
{
    float rows[drivelanes::numStateRows] {}; // current unless a bank holds them
    HeldStates* heldBy = nullptr;
    int heldLane = 0;

    VoiceState() = default;
    VoiceState (const VoiceState& other) noexcept { *this = other; }
    VoiceState& operator= (const VoiceState& other) noexcept;
    // Brings the values back from the bank that holds them.
    void takeBack() noexcept;
};

// One drive voice: its settings, kept as the rows the lanes read, and its running state between
// blocks.
class DriveVoice
{
public:
    DriveVoice() noexcept { setSettings ({}); }

    // Sizes the low band kept from the pre-cabinet stage for the post-cabinet stage.
    void prepare (int maxBlockSize);
    // Takes new settings and works out their rows once, so that a block only transposes them.
    void setSettings (const DriveVoiceSettings& settings) noexcept;
    // Clears the running state (wherever it is kept); the auto-gain starts at its target.
    void reset() noexcept;
    // The auto-gain reached at the end of the last post-cabinet block.
    float autoGain() const noexcept { return comp; }

private:
    friend class DriveLanes;
    float compTarget = 1.0f;
    float comp = 1.0f;
    std::uint64_t settingsStamp = 0; // unique to each setSettings call in the process
    float rows[drivelanes::numSettingRows] {}; // the auto-gain's two rows are left to the lanes
    VoiceState state;
    std::vector<float> lowBand;
};

// Runs the drive stage of several voices side by side, one voice per SIMD lane (8 lanes with
// AVX2, 4 with SSE2). Each block, the voices that run are packed into the lanes with their
// settings and state (register transposes of each voice's rows) and processed. Each bank of lanes
// keeps the settings it last held and transposes them again only when its voices or their
// settings changed; it keeps its voices' state in lane order while the same voices run in the
// same lanes, and puts a voice's state back when the voice goes elsewhere or its bank takes
// other voices. So a voice given to the lanes must outlive them (or their next prepare).
// The pre-cabinet stage leaves each voice's low band for its post-cabinet stage, which runs after
// the voice's cabinet in the same block.
class DriveLanes
{
public:
    explicit DriveLanes (simd::Isa isa = simd::best());
    // Its banks point into its own buffers.
    DriveLanes (const DriveLanes&) = delete;
    DriveLanes& operator= (const DriveLanes&) = delete;

    // Sizes the lane buffers for up to maxVoices voices a call and designs the sample-rate
    // filters (allocates).
    void prepare (double sampleRate, int maxBlockSize, int maxVoices);
    int width() const noexcept { return lanes; }

    // Audio thread: numSamples (up to the prepared block size) of each voice's signal, in place.
    void preCabinet (DriveVoice* const* voices, float* const* signals, int count, int numSamples) noexcept;
    void postCabinet (DriveVoice* const* voices, float* const* signals, int count, int numSamples) noexcept;

private:
    using Kernel = void (*) (const drivelanes::LaneBlock&) noexcept;
    using Interleave = void (*) (const float* const*, int, float*, int) noexcept;
    using Deinterleave = void (*) (const float*, float* const*, int, int) noexcept;
    int lanes;
    Kernel preKernel, postKernel;
    Interleave interleave;
    Deinterleave deinterleave;
    int maxBlock = 0;
    drivelanes::SharedCoefficients shared;
    std::vector<float> signal, lowBand, gain, oversampled;

    // What a bank of lanes holds: settings rows and whose they are (settingsCount -1: none
    // trusted), and the state of its members.
    struct Bank
    {
        int settingsCount = -1;
        std::uint64_t stamps[drivelanes::avx2::width] {};
        HeldStates held;
        int count = 0;
        DriveVoice* members[drivelanes::avx2::width] {};
    };
    std::vector<Bank> banks;
    std::vector<float> settings;  // numSettingRows * lanes per bank
    std::vector<float> states;    // numStateRows * lanes per bank
    std::vector<float> discarded; // numStateRows: where a lane whose voice woke or left is put back

    void run (Kernel kernel, bool preCab, DriveVoice* const* voices, float* const* signals, int count, int numSamples) noexcept;
    float* settingsOfBank (Bank& bank, bool trusted, DriveVoice* const* voices, int count, int numSamples) noexcept;
    float* statesOfBank (Bank& bank, DriveVoice* const* voices, int count) noexcept;
    void releaseStates (Bank& bank) noexcept;
    void pack (DriveVoice* const* voices, float* const* signals, int count, int numSamples, bool withLowBand) noexcept;
    void unpack (DriveVoice* const* voices, float* const* signals, int count, int numSamples, bool keepLowBand) noexcept;
};
