#pragma once

// The strip equaliser's shape as numbers: the ranges of its settings, when a section counts as
// neutral (out of the circuit), the warped frequency each section is designed at, and the
// magnitude response that follows. Plain C++. The engine's StripEQ designs its sections from
// these and the EQ map draws its curves from them, so the curve drawn is the filter heard.
namespace eqresponse
{
inline constexpr float hpfMin = 20.0f, hpfMax = 1000.0f;
inline constexpr float lpfMin = 200.0f, lpfMax = 20000.0f;
inline constexpr float bellMinHz = 80.0f, bellMaxHz = 8000.0f;
inline constexpr float bellMaxDb = 12.0f;

inline constexpr float hpfNeutralMax = 20.01f;   // at or below: the high-pass is out
inline constexpr float lpfNeutralMin = 19995.0f; // at or above: the low-pass is out
inline constexpr float bellNeutralDb = 0.05f;    // |gain| below: the bell is out

inline constexpr float floorDb = -120.0f;        // no section reports less

// Butterworth damping of the high- and low-pass sections (sqrt 2).
inline constexpr float butterworthDamping = 1.41421354f;

// One strip's four settings: high-pass corner, bell centre and gain, low-pass corner.
struct Settings
{
    float hpfHz = hpfMin;
    float bellHz = 800.0f;
    float bellDb = 0.0f;
    float lpfHz = lpfMax;
};

// The settings limited to their ranges, as the equaliser applies them; a NaN takes the neutral value.
Settings clamped (const Settings&) noexcept;

inline bool highPassNeutral (float hz) noexcept { return hz <= hpfNeutralMax; }
inline bool lowPassNeutral (float hz) noexcept { return hz >= lpfNeutralMin; }
bool bellNeutral (float db) noexcept;
bool isFlat (const Settings&) noexcept;

// tan(pi min(f, 0.49 fs) / fs) in single precision: the warped frequency a section's
// coefficient is made from, and the axis its response is evaluated on.
float prewarp (float hz, double sampleRate) noexcept;

// 10^(dB / 40): the bell's A; its peak gain is A squared.
float bellAmplitude (float gainDb) noexcept;

// The response of one setting at one rate, designed once and evaluated at many warped
// frequencies w (from prewarp). Neutral sections contribute 0 dB; each section is floored at
// floorDb on its own before the sum.
class Response
{
public:
    Response (const Settings&, double sampleRate) noexcept;

    float filtersDb (float w) const noexcept;   // high-pass and low-pass
    float totalDb (float w) const noexcept;     // all three sections

private:
    float filtersPower (float w) const noexcept;

    bool highPassIn, lowPassIn, bellIn;
    float hpfW, lpfW, bellW, bellA;
};
} // namespace eqresponse
