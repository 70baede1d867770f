#pragma once

#include "engine/convolution/FftPlans.h"

#include <vector>

// The octave shifter's alignment search over all lags at once: for a template t of m samples
// and a candidate run x of lags + m - 1 samples,
//     correlation[l] = sum over i < m of t[i] * x[l + i]
//     energy[l]      = sum over i < m of x[l + i]^2          for l = 0 .. lags - 1.
// The correlations come from one product of spectra (three transforms instead of lags * m
// multiply-adds), the energies from a running sum; all in double precision.
class LagCorrelation
{
public:
    // Sizes and plans for a template length and a number of lags (allocates). False when no
    // transform could be planned; the search then sums directly.
    bool prepare (int templateLength, int numLags);

    // The search for the first lag whose normalised score correlation / (sqrt (energy) + 1e-9)
    // beats every earlier one, in three steps that may fall in different calls (the arrays must
    // stay as they are until the last): the template, the candidates, then the lag. Each step
    // does a third of the transforms. Audio thread; allocation-free.
    void takeTemplate (const double* tmpl) noexcept;
    void takeCandidates (const double* candidates) noexcept;
    int bestLagOfTaken() noexcept;
    // The same choice among count >= 1 lags of given sums.
    static int firstBestLag (const double* correlation, const double* energy, int count) noexcept;

private:
    using Fft = fft::RealFftOf<double>;
    int m = 0, lags = 0, size = 0;
    const Fft* transform = nullptr;
    fft::Buffer<double> time;
    fft::Buffer<std::complex<double>> templateSpectrum, candidateSpectrum;
    std::vector<double> lagCorrelation, lagEnergy; // the sums the lag is chosen by
    const double* takenTemplate = nullptr;
    const double* takenCandidates = nullptr;

    // spectrum = the transform of `count` samples padded with zeros (nothing without a transform).
    void transformPadded (const double* samples, int count, std::complex<double>* spectrum) noexcept;
    // correlation = the correlations of the template and candidates taken.
    void correlateTaken (double* correlation) noexcept;
    void correlateDirectly (const double* tmpl, const double* candidates, double* correlation) const noexcept;
    void sumEnergies (const double* candidates, double* energy) const noexcept;
};
