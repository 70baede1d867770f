/*
 * Scores a template against every lag of a candidate run: compute fills each lag's correlation and
 * the energy of the window it covers, and bestLag picks the lag with the highest correlation per
 * root energy. prepare must run first, and when no transform of its size exists, compute sums
 * directly instead.
 */
#include "engine/LagCorrelation.h"

#include <algorithm>
#include <cmath>

bool LagCorrelation::prepare (int templateLength, int numLags)
{
    m = std::max (templateLength, 0);
    lags = std::max (numLags, 0);
    // This is the smallest power of two, starting from 4, that holds the run of lags + m - 1
    // samples; for example m = 4 and lags = 5 give a run of 8 and a size of 8.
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

void LagCorrelation::compute (const double* tmpl, const double* candidates, double* correlation, double* energy) noexcept
{
    sumEnergies (candidates, energy);
    if (transform == nullptr)
    {
        correlateDirectly (tmpl, candidates, correlation);
        return;
    }

    const int run = lags + m - 1;
    time.clear();
    std::copy (tmpl, tmpl + m, time.data());
    transform->forward (time.data(), templateSpectrum.data());
    std::copy (candidates, candidates + run, time.data());
    transform->forward (time.data(), candidateSpectrum.data());

    // Correlation is the product with the template's conjugate spectrum.
    for (int k = 0; k <= size / 2; ++k)
        candidateSpectrum[(size_t) k] *= std::conj (templateSpectrum[(size_t) k]);
    transform->inverse (candidateSpectrum.data(), time.data());

    const double scale = 1.0 / size;
    // Entry l is the sum of tmpl[i] * candidates[l + i], the same sum correlateDirectly forms;
    // because l + i < run <= size, no term wraps round.
    for (int l = 0; l < lags; ++l)
        correlation[l] = time[(size_t) l] * scale;
}

int LagCorrelation::bestLag (const double* tmpl, const double* candidates) noexcept
{
    if (lags < 1)
        return 0;

    compute (tmpl, candidates, lagCorrelation.data(), lagEnergy.data());
    int best = 0;
    // The template's energy is the same for every lag, so only the candidate window's energy is
    // divided out. The 1e-9 keeps a silent window finite, and the strict comparison below keeps
    // the earlier lag on a tie.
    double bestScore = lagCorrelation[0] / (std::sqrt (lagEnergy[0]) + 1.0e-9);
    for (int l = 1; l < lags; ++l)
    {
        const double score = lagCorrelation[(size_t) l] / (std::sqrt (lagEnergy[(size_t) l]) + 1.0e-9);
        if (score > bestScore)
        {
            bestScore = score;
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
        // The update is skipped on the last lag, so x is read only below index lags + m - 1; m =
        // 2, lags = 3 and x = 1, 2, 3, 4 give energies 5, 13 and 25.
        if (l + 1 < lags)
            sum += x[l + m] * x[l + m] - x[l] * x[l];
    }
}
