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
inline constexpr int VOICING_COLUMNS = 21;
inline constexpr int NUM_COMP_TERMS = 19;

// Character parameter indices (rows of PARAM_SPECS, columns 0..9 of a voicing row).
inline constexpr int AMOUNT = 0, TIGHTNESS = 1, BITE = 2, ASYM = 3, HARD = 4, CASC = 5, PRESENCE = 6, LOW = 7,
                     TAME = 8, BODY = 9;

// Voicing-row columns after the ten character defaults.
inline constexpr int COL_HI_SHELF = 10, COL_LOW_MID = 11, COL_MAKEUP = 12, COL_BANDS = 13;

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

// Each macro moves its parameters by weight x value x half the parameter's range.
inline constexpr MacroWeight MACRO_W_DRIVE[] = { { AMOUNT, 1.0f }, { CASC, 0.3f } };
inline constexpr MacroWeight MACRO_W_BITE[] = { { BITE, 1.0f }, { PRESENCE, 0.6f }, { TAME, -0.4f } };
inline constexpr MacroWeight MACRO_W_BODY[] = { { LOW, 0.7f }, { BODY, 1.0f } };
inline constexpr MacroWeight MACRO_W_SHAPE[] = { { ASYM, 1.0f }, { HARD, 0.8f } };

inline constexpr MacroSpec MACROS[NUM_MACROS] = {
    { "DRIVE", MACRO_W_DRIVE, 2 },
    { "BITE", MACRO_W_BITE, 3 },
    { "BODY", MACRO_W_BODY, 2 },
    { "SHAPE", MACRO_W_SHAPE, 2 },
};

struct VoicingSpec
{
    const char* label;
    const float (*rows)[VOICING_COLUMNS]; // NUM_SLOTS rows
};

// Columns 0..9 are the character defaults in PARAM_SPECS order; columns 10..20 depend on the
// drive slot only: hi-shelf amount, low-mid amount, makeup dB and the eight harmonic band weights.
inline constexpr float FUZZ_VOICING[NUM_SLOTS][VOICING_COLUMNS] = {
    { 2.34375f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -0.2f, 0.0f, 2.8f,
      0.8f, 0.65f, -11.2f, 0.9f, 0.25f, 0.85f, 0.8f, 0.4f, 0.45f, 0.8f, 0.25f },
    { 1.3125f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -0.2f, 0.0f, 4.0f,
      0.8f, 1.0f, -16.1f, 0.65f, 0.25f, 0.85f, 0.15f, 0.0f, 0.0f, 0.2f, 0.4f },
    { 1.515625f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -1.2f, 0.0f, 2.8f,
      1.0f, 0.65f, -11.4f, 0.9f, 0.25f, 0.85f, 0.8f, 0.4f, 0.35f, 0.0f, 0.0f },
    { 2.34375f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -0.2f, 0.0f, 2.8f,
      0.0f, 0.0f, -16.57f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 1.515625f, 1.0f, 0.0f, 0.2f, 0.7f, 1.0f, 0.0f, -1.2f, 0.0f, 2.8f,
      0.0f, 0.0f, -15.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
};

// DIST 1 and DIST 2 share their character defaults; only the cabinet behind them differs.
inline constexpr float DIST_VOICING[NUM_SLOTS][VOICING_COLUMNS] = {
    { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f,
      0.8f, 0.65f, -11.2f, 0.9f, 0.25f, 0.85f, 0.8f, 0.4f, 0.45f, 0.8f, 0.25f },
    { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f,
      0.8f, 1.0f, -16.1f, 0.65f, 0.25f, 0.85f, 0.15f, 0.0f, 0.0f, 0.2f, 0.4f },
    { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f,
      1.0f, 0.65f, -11.4f, 0.9f, 0.25f, 0.85f, 0.8f, 0.4f, 0.35f, 0.0f, 0.0f },
    { 4.8125f, 0.4125f, 0.825f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.5875f,
      0.0f, 0.0f, -16.57f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 4.8125f, 0.2375f, 1.175f, 0.2f, 0.0375f, 0.0f, 6.1f, 3.0f, 0.0f, 0.35f,
      0.0f, 0.0f, -15.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
};

inline constexpr VoicingSpec VOICINGS[NUM_VOICINGS] = {
    { "FUZZ", FUZZ_VOICING },
    { "DIST 1", DIST_VOICING },
    { "DIST 2", DIST_VOICING },
};

// Auto-gain polynomial per drive slot, c0..c18 over the terms m0, m1, m2, m3, m0^2, m1^2, m2^2,
// m3^2, m0m1, m0m2, m0m3, m1m2, m1m3, m2m3, m0^3, m1^3, m3^3, L, L^2 (m: DRIVE, BITE, BODY, SHAPE;
// L = max(low, 0)); the result is a gain in dB.
inline constexpr float COMP_COEF[NUM_SLOTS][NUM_COMP_TERMS] = {
    {
        -0.0383643f, -0.122893f, -5.34782f, -1.79143f, -0.0269596f, 0.120429f, 1.34614f,
        0.292337f, -2.4062e-4f, 4.66318e-3f, -6.33696e-3f, -4.64158e-4f, 0.0129653f, 0.0702273f,
        0.0710579f, -9.72392e-3f, 0.396595f, -0.0401075f, 0.405885f,
    },
    {
        -1.11525f, -0.13423f, -5.03251f, -1.82932f, 3.04641f, 0.113209f, 0.944279f,
        0.247357f, -3.31765e-3f, 0.0526145f, -1.86962e-3f, 0.0422535f, 0.0045208f, 0.551243f,
        -1.95077f, 0.021458f, 0.754558f, 5.00185f, -2.39228f,
    },
    {
        -0.289659f, -0.146177f, -5.6247f, -1.84582f, 0.940669f, 0.0691045f, -0.126024f,
        0.258392f, -6.91219e-3f, 0.117261f, 3.78608e-3f, 0.061062f, 4.49944e-3f, 0.326608f,
        -0.707493f, -0.0121313f, 0.579059f, 7.6484f, -5.32468f,
    },
    {
        -0.123513f, -0.0624305f, -6.00658f, -0.197611f, 0.400769f, -0.0173061f, 0.768955f,
        -0.421342f, -0.0426063f, 0.51151f, -0.0795106f, 0.215872f, -0.0205867f, 0.604406f,
        -0.311018f, -0.115612f, -0.234889f, 1.77917f, -0.589174f,
    },
    {
        -0.158191f, -0.12361f, -5.8073f, -0.322532f, 0.399432f, -0.0143179f, 0.570876f,
        -0.488396f, -0.0665824f, 0.481225f, -0.0776237f, 0.290034f, -0.034253f, 0.5683f,
        -0.27002f, -0.137862f, -0.187977f, 0.979903f, -0.323502f,
    },
};
} // namespace character
