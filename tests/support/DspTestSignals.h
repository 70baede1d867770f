/*
 * Builds test inputs for the DSP unit tests and measures their outputs. Sines and seeded noise
 * make the inputs. dtftMagnitude and toneAmplitude measure one frequency in a result,
 * logFrequencies spaces the test points, and allFinite catches NaN or infinity.
 */
#pragma once

#include <cmath>
#include <complex>
#include <random>
#include <vector>

// Small signal helpers shared by the DSP unit tests.
namespace dsptest
{
constexpr double pi = 3.141592653589793238;

inline std::vector<float> sine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 1.0f)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequencyHz * i / sampleRate);
    return out;
}

inline std::vector<float> noise (int numSamples, float amplitude = 1.0f, unsigned seed = 1)
{
    // Seeded, so a given seed yields the same noise on every run.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) numSamples);
    for (auto& x : out)
        x = dist (rng);
    return out;
}

// Magnitude of the discrete-time Fourier transform of x at one frequency.
template <typename Sample>
double dtftMagnitude (const std::vector<Sample>& x, double frequencyHz, double sampleRate)
{
    std::complex<double> sum;
    const double w = 2.0 * pi * frequencyHz / sampleRate;
    for (size_t i = 0; i < x.size(); ++i)
        sum += (double) x[i] * std::polar (1.0, -w * (double) i);
    return std::abs (sum);
}

// Amplitude of a sinusoid at one frequency in x, measured through a Hann window.
template <typename Sample>
double toneAmplitude (const std::vector<Sample>& x, double frequencyHz, double sampleRate)
{
    std::vector<double> windowed (x.size());
    const double n = (double) x.size();
    for (size_t i = 0; i < x.size(); ++i)
        windowed[i] = (double) x[i] * 0.5 * (1.0 - std::cos (2.0 * pi * (double) i / n));
    // A sinusoid's spectral peak is about its amplitude times n over 2, and the Hann window halves
    // it again, so 4/n scales it back. For example, amplitude 0.5 over 4800 samples peaks near
    // 600, and 600 × 4 / 4800 = 0.5.
    return 4.0 * dtftMagnitude (windowed, frequencyHz, sampleRate) / n;
}

inline std::vector<double> logFrequencies (double from, double to, int count)
{
    std::vector<double> f ((size_t) count);
    for (int i = 0; i < count; ++i)
        f[(size_t) i] = from * std::pow (to / from, (double) i / (count - 1));
    return f;
}

template <typename Sample>
bool allFinite (const std::vector<Sample>& x)
{
    for (auto v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}
} // namespace dsptest
