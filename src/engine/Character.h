#pragma once

// Drive character tables: the ten character parameters, the four macros and the three voicings
// with their per-drive-slot defaults.
namespace character
{
struct ParamSpec
{
    const char* id;
    const char* label;
    float min;
    float max;
};

inline constexpr int NUM_PARAMS = 10;
inline constexpr int NUM_MACROS = 4;
inline constexpr int NUM_VOICINGS = 3;
inline constexpr int NUM_SLOTS = 5;
inline constexpr int SPEC_COLUMNS = 21;

inline constexpr ParamSpec PARAM_SPECS[NUM_PARAMS] = {
    { "amount", "Amount", 0.0f, 5.0f },
    { "tightness", "Tightness", 0.0f, 1.0f },
    { "bite", "Bite", 0.0f, 4.0f },
    { "asym", "Asym", 0.2f, 1.0f },
    { "hard", "Hard", 0.0f, 1.0f },
    { "casc", "Casc", -3.0f, 4.0f },
    { "presence", "Presence", 0.0f, 8.0f },
    { "low", "Low", -3.0f, 3.0f },
    { "tame", "Tame", 0.0f, 1.0f },
    { "body", "Body", 0.0f, 4.0f },
};

struct MacroWeight
{
    int param;
    float weight;
};

struct MacroSpec
{
    const char* label;
    const MacroWeight* weights;
    int numWeights;
};

inline constexpr MacroSpec MACROS[NUM_MACROS] = {
    { "DRIVE", nullptr, 0 },
    { "BITE", nullptr, 0 },
    { "BODY", nullptr, 0 },
    { "SHAPE", nullptr, 0 },
};

struct VoicingSpec
{
    const char* label;
    float spec[NUM_SLOTS][SPEC_COLUMNS];
};

// Columns 0..9 are the character defaults in PARAM_SPECS order.
inline constexpr VoicingSpec VOICINGS[NUM_VOICINGS] = {
    { "FUZZ",
      { { 2.34375f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -0.2f, 0.0f, 2.8f },
        { 1.3125f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -0.2f, 0.0f, 4.0f },
        { 1.515625f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -1.2f, 0.0f, 2.8f },
        { 2.34375f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -0.2f, 0.0f, 2.8f },
        { 1.515625f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -1.2f, 0.0f, 2.8f } } },
    { "DIST 1",
      { { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f },
        { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f },
        { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f },
        { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f },
        { 4.8125f, 0.2375f, 1.175f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.35f } } },
    { "DIST 2",
      { { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f },
        { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f },
        { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f },
        { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f },
        { 4.8125f, 0.2375f, 1.175f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.35f } } },
};
} // namespace character
