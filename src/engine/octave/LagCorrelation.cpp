#include "engine/octave/LagCorrelation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
double normalisedScore (double correlation, double energy) noexcept
{
    return correlation / (std::sqrt (energy) + 1.0e-9);
}

// True when a lag's score, correlation / (sqrt (energy) + 1e-9), cannot come out above `best`
// (whose square is bestSquared), told without the square root and the division: a score is at
// most 0 when its correlation is, and below correlation / sqrt (energy), whose square is
// compared with a margin far wider than the rounding of either side. Squares outside the
// normal range are not trusted, and such a lag is scored in full.
bool cannotBeat (double correlation, double energy, double best, double bestSquared) noexcept
{
    if (best >= 0.0 && correlation <= 0.0)
        return true;

    if (! (best > 0.0 && bestSquared >= DBL_MIN))
        return false;

    const double correlationSquared = correlation * correlation;
    return correlationSquared >= DBL_MIN && correlationSquared < bestSquared * energy * (1.0 - 1.0e-12);
}
} // namespace

bool LagCorrelation::prepare (int templateLength, int numLags)
{
    m = std::max (templateLength, 0);
    lags = std::max (numLags, 0);
    size = 4;
    while (size < lags + m - 1) // the whole run fits, so no lag wraps round
        size *= 2;

    transform = Fft::forSize (size);
    time = fft::Buffer<double> ((size_t) size);
    templateSpectrum = fft::Buffer<std::complex<double>> ((size_t) size / 2 + 1);
    candidateSpectrum = fft::Buffer<std::complex<double>> ((size_t) size / 2 + 1);
    lagCorrelation.assign ((size_t) lags, 0.0);
    lagEnergy.assign ((size_t) lags, 0.0);
    return transform != nullptr;
}

void LagCorrelation::takeTemplate (const double* tmpl) noexcept
{
    takenTemplate = tmpl;
    transformPadded (tmpl, m, templateSpectrum.data());
}

void LagCorrelation::takeCandidates (const double* candidates) noexcept
{
    takenCandidates = candidates;
    sumEnergies (candidates, lagEnergy.data());
    transformPadded (candidates, lags + m - 1, candidateSpectrum.data());
}

int LagCorrelation::bestLagOfTaken() noexcept
{
    if (lags < 1)
        return 0;
    correlateTaken (lagCorrelation.data());
    return firstBestLag (lagCorrelation.data(), lagEnergy.data(), lags);
}

void LagCorrelation::transformPadded (const double* samples, int count, std::complex<double>* spectrum) noexcept
{
    if (transform == nullptr)
        return;
    double* padded = time.data();
    std::copy (samples, samples + count, padded);
    std::fill (padded + count, padded + size, 0.0);
    transform->forward (padded, spectrum);
}

void LagCorrelation::correlateTaken (double* correlation) noexcept
{
    if (transform == nullptr)
    {
        correlateDirectly (takenTemplate, takenCandidates, correlation);
        return;
    }

    // Correlation is the product with the template's conjugate spectrum, written out so that it
    // vectorises (the complex operator checks every product for NaN).
    for (int k = 0; k <= size / 2; ++k)
    {
        const double a = candidateSpectrum[(size_t) k].real(), b = candidateSpectrum[(size_t) k].imag();
        const double c = templateSpectrum[(size_t) k].real(), d = templateSpectrum[(size_t) k].imag();
        candidateSpectrum[(size_t) k] = { a * c + b * d, b * c - a * d };
    }
    transform->inverse (candidateSpectrum.data(), time.data());

    const double scale = 1.0 / size;
    for (int l = 0; l < lags; ++l)
        correlation[l] = time[(size_t) l] * scale;
}

// Most lags are passed over with a sign test or a few products; only those that might beat the
// best so far are scored, so the lag chosen is the one scoring every lag would choose.
int LagCorrelation::firstBestLag (const double* correlation, const double* energy, int count) noexcept
{
    int best = 0;
    double bestScore = normalisedScore (correlation[0], energy[0]);
    double bestSquared = bestScore * bestScore;
    for (int l = 1; l < count; ++l)
    {
        if (cannotBeat (correlation[l], energy[l], bestScore, bestSquared))
            continue;

        const double score = normalisedScore (correlation[l], energy[l]);
        if (score > bestScore)
        {
            bestScore = score;
            bestSquared = score * score;
            best = l;
        }
    }
    return best;
}

void LagCorrelation::correlateDirectly (const double* tmpl, const double* candidates, double* correlation) const noexcept
{
    for (int l = 0; l < lags; ++l)
    {
        double c = 0.0;
        for (int i = 0; i < m; ++i)
            c += tmpl[i] * candidates[l + i];
        correlation[l] = c;
    }
}

// A running sum over the window, each step adding the sample that enters and taking off the one
// that leaves; kept at or above zero, where rounding could take a silent window below it.
void LagCorrelation::sumEnergies (const double* x, double* energy) const noexcept
{
    double sum = 0.0;
    for (int i = 0; i < m; ++i)
        sum += x[i] * x[i];
    for (int l = 0; l < lags; ++l)
    {
        energy[l] = std::max (sum, 0.0);
        if (l + 1 < lags)
            sum += x[l + m] * x[l + m] - x[l] * x[l];
    }
}
