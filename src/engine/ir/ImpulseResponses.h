#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// ---- the embedded impulse responses (resources/ir, namespace BinaryData) ----

// Built-in response of fixed strip 1..9; null and size 0 for SUB and any other value.
const char* irForChannel (int strip, int& size);

// DT capture of amp family 1..6 seen by MID mic slot 0..2 (57, at, ox); null and size 0 outside.
const char* dtIrData (int family, int micSlot, int& size);

// The cabinet behind the drive of MID mic slot 0..2; null and size 0 outside.
const char* midDriveIrData (int micSlot, int& size);

// Response of user profile 2..10 (the drive variant of the MID cabinets when asked); null and
// size 0 for RAW, SUB and any other value.
const char* userCabIrData (int profile, bool driveVariant, int& size);

// The DIST 2 cabinet of a MID mic slot: the mean of its six DT captures, decoded here (allocates).
// Empty when none of them decodes; sampleRate receives the captures' rate.
juce::AudioBuffer<float> dtBlendIr (int micSlot, double& sampleRate);

// The catalogue's longest responses at its rate: the cabinets' (4096 frames at 48 kHz) and the
// rooms' (24000 frames).
constexpr double longestCabinetSeconds = 4096.0 / 48000.0;
constexpr double longestRoomSeconds = 24000.0 / 48000.0;

// ---- load requests ----

// One response to load into a convolution: embedded WAV bytes, or a decoded buffer.
struct IrLoad
{
    const void* data = nullptr;
    size_t size = 0;
    juce::AudioBuffer<float> buffer;
    double bufferRate = 0.0;

    static IrLoad embedded (const char* bytes, int numBytes);
    static IrLoad decoded (juce::AudioBuffer<float>&& samples, double sampleRate);

    bool isEmpty() const noexcept { return data == nullptr && buffer.getNumSamples() == 0; }

    // The length the convolution plays this response with at a processing rate (it resamples a
    // response of another rate); 0 when the response does not decode. Reads the WAV header.
    int playedLength (double processingRate) const;
};
