#pragma once

#include "Filters.h"

#include <vector>

namespace irgen
{
constexpr int cabinetLength = 4096;
constexpr int roomLength = 24000;

// ---- loudspeakers (on-axis pressure response close to the cone or horn mouth) ----
Chain bass15Ported();
Chain bass12Ported();
Chain bass10Woofers();
Chain bassHorn();
Chain guitarSpeakerBright();
Chain guitarSpeakerWarm();

// ---- microphones (close-range response, proximity effect included) ----
Chain dynamicBassMic();
Chain dynamic57();
Chain dynamic421();
Chain condenserAt();
Chain ribbonOx();
Chain smallCondenser();

// ---- what the drive path adds in front of a cabinet: tighter lows, firmer top ----
Chain drivePathTightening();

// ---- amp families of the DT captures ----
enum class AmpVoice { fat, ter };
Chain ampCapture (AmpVoice voice, int tonePercent, int drivePercent);

// A source chain seen by a mic, with optional leakage of a second source (the other driver of a
// two-way cabinet, reaching the mic later and weaker) and a reflection off the floor/baffle edge.
struct CloseMic
{
    Chain source;
    Chain mic;                 // its response
    Chain leakSource = {};
    double leakDb = -200.0;
    double leakDelayMs = 0.0;
    double reflectionMs = 0.0;
    double reflectionGain = 0.0;
};

std::vector<double> renderCloseMic (const CloseMic& setup);

// ---- rooms ----
struct RoomDesign
{
    double size[3];            // metres
    double source[3];          // the cabinet
    double micAt[3];           // the room microphone
    double wallAbsorption;     // mid-band energy absorption of the walls (0..1)
    double rt60[9];            // reverberation time per octave band, 62.5 Hz .. 16 kHz
    double diffuseTiltDb;      // level change per octave of the diffuse field above 1 kHz
    Chain mic;                 // its response
    unsigned long long seed;
};

std::vector<double> renderRoom (const RoomDesign& room);
RoomDesign nearRoom();
RoomDesign farRoom();

// Makes a response ready to store: no DC, the last 5 % faded to silence, peak at `peak`.
std::vector<float> finish (std::vector<double> h, double peak);
} // namespace irgen
