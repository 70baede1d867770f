// Fits the drive shaper's float tanh, which has two branches:
//   |x| < split:  tanh (x) ~ x + x^3 P (x^2), an odd polynomial whose correction term stays small;
//   |x| >= split: tanh (x) = 1 - 2 / (exp (2 |x|) + 1), the correction again small, with exp from
//                 2^n exp (r), |r| <= ln 2 / 2, and exp (r) ~ 1 + r + r^2 E (r).
// Both polynomials are minimax fits (least squares with Lawson's reweighting towards the equal
// ripple, in long double): P for the absolute error of tanh, E for the relative error of exp.
// Prints the coefficients and the worst error of the kernels' float evaluation against tanh,
// with fused multiply-adds (AVX2) and without (SSE2).
//
// Usage: tundrel_tanhfit [split = 0.8] [P terms = 6] [E terms = 5]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
using Real = long double;

// Least squares A x = b (rows x unknowns) by Householder QR.
std::vector<Real> solve (std::vector<std::vector<Real>> a, std::vector<Real> b)
{
    const size_t rows = a.size(), cols = a[0].size();
    for (size_t k = 0; k < cols; ++k)
    {
        Real norm = 0;
        for (size_t i = k; i < rows; ++i)
            norm += a[i][k] * a[i][k];
        norm = std::sqrt (norm);
        const Real alpha = a[k][k] > 0 ? -norm : norm;
        std::vector<Real> v (rows, 0);
        v[k] = a[k][k] - alpha;
        for (size_t i = k + 1; i < rows; ++i)
            v[i] = a[i][k];
        Real vv = 0;
        for (size_t i = k; i < rows; ++i)
            vv += v[i] * v[i];
        if (vv == 0)
            continue;
        for (size_t j = k; j < cols; ++j)
        {
            Real d = 0;
            for (size_t i = k; i < rows; ++i)
                d += v[i] * a[i][j];
            for (size_t i = k; i < rows; ++i)
                a[i][j] -= 2 * d / vv * v[i];
        }
        Real d = 0;
        for (size_t i = k; i < rows; ++i)
            d += v[i] * b[i];
        for (size_t i = k; i < rows; ++i)
            b[i] -= 2 * d / vv * v[i];
    }
    std::vector<Real> x (cols);
    for (size_t k = cols; k-- > 0;)
    {
        Real s = b[k];
        for (size_t j = k + 1; j < cols; ++j)
            s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    return x;
}

// The minimax fit of target (t) ~ offset (t) + scale (t) * (c0 + c1 t + c2 t^2 ...) over ts.
std::vector<Real> fit (const std::vector<Real>& ts, int terms, const std::function<Real (Real)>& target,
                       const std::function<Real (Real)>& offset, const std::function<Real (Real)>& scale)
{
    std::vector<Real> weight (ts.size(), 1), c;
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        std::vector<std::vector<Real>> a;
        std::vector<Real> b;
        for (size_t i = 0; i < ts.size(); ++i)
        {
            const Real t = ts[i], w = std::sqrt (weight[i]);
            std::vector<Real> row;
            Real power = 1;
            for (int k = 0; k < terms; ++k, power *= t)
                row.push_back (w * scale (t) * power);
            a.push_back (row);
            b.push_back (w * (target (t) - offset (t)));
        }
        c = solve (a, b);

        std::vector<Real> error (ts.size());
        Real sum = 0;
        for (size_t i = 0; i < ts.size(); ++i)
        {
            Real p = 0;
            for (int k = terms; k-- > 0;)
                p = p * ts[i] + c[(size_t) k];
            error[i] = std::abs (offset (ts[i]) + scale (ts[i]) * p - target (ts[i]));
            sum += weight[i] * error[i];
        }
        for (size_t i = 0; i < ts.size(); ++i)
            weight[i] = weight[i] * error[i] / sum;
    }
    return c;
}

std::vector<Real> chebyshevPoints (Real from, Real to, int points)
{
    std::vector<Real> ts;
    for (int i = 0; i <= points; ++i)
        ts.push_back (from + (to - from) * (1 - std::cos (M_PIl * i / points)) / 2);
    return ts;
}

// The kernels' evaluation, operation for operation in float; fused or not.
struct Evaluation
{
    std::vector<float> p, e;
    float split;
    bool fused;

    float mulAdd (float a, float b, float c) const { return fused ? std::fma (a, b, c) : a * b + c; }

    float horner (const std::vector<float>& c, float t) const
    {
        float v = c.back();
        for (size_t k = c.size() - 1; k-- > 0;)
            v = mulAdd (t, v, c[k]);
        return v;
    }

    float operator() (float x) const
    {
        const float a = std::min (std::abs (x), 9.5f);
        const float s = a * a;
        const float small = mulAdd (a * s, horner (p, s), a);

        const float y = a + a;
        const float n = std::nearbyint (y * 1.44269504f);
        const float r = mulAdd (n, 2.12194440e-4f, mulAdd (n, -0.693359375f, y));
        const float expR = mulAdd (r * r, horner (e, r), r) + 1.0f;
        const float large = 1.0f - 2.0f / (std::ldexp (expR, (int) n) + 1.0f);
        return std::copysign (a < split ? small : large, x);
    }
};
} // namespace

int main (int argc, char** argv)
{
    const Real split = argc > 1 ? std::strtold (argv[1], nullptr) : 0.8L;
    const int pTerms = argc > 2 ? std::atoi (argv[2]) : 6;
    const int eTerms = argc > 3 ? std::atoi (argv[3]) : 5;

    // P in s = x^2: tanh (x) - x = x^3 P (x^2), absolute error, fitted a little past the split.
    const auto p = fit (
        chebyshevPoints (0, (split * 1.01L) * (split * 1.01L), 3000), pTerms,
        [] (Real s) { return std::tanh (std::sqrt (s)); }, [] (Real s) { return std::sqrt (s); },
        [] (Real s) { return s * std::sqrt (s); });
    // E in r: exp (r) = 1 + r + r^2 E (r), relative error (weighted by exp (-r)).
    const Real half = std::log (2.0L) / 2 * 1.001L;
    const auto e = fit (
        chebyshevPoints (-half, half, 3000), eTerms, [] (Real) { return 1; },
        [] (Real r) { return (1 + r) * std::exp (-r); }, [] (Real r) { return r * r * std::exp (-r); });

    std::printf ("P (tanh below %.3Lg):\n", split);
    for (size_t k = 0; k < p.size(); ++k)
        std::printf ("  %.9e\n", (double) p[k]);
    std::printf ("E (exp):\n");
    for (size_t k = 0; k < e.size(); ++k)
        std::printf ("  %.9e\n", (double) e[k]);

    for (bool fused : { true, false })
    {
        Evaluation eval { {}, {}, (float) split, fused };
        for (auto c : p)
            eval.p.push_back ((float) c);
        for (auto c : e)
            eval.e.push_back ((float) c);
        double worst = 0, at = 0;
        // Every float from 2^-10 (below, x^3 / 3 is already under the float's rounding) to 12.
        for (float x = 1.0f / 1024; x <= 12.0f; x = std::nextafter (x, 13.0f))
        {
            const double error = std::abs ((double) eval (x) - std::tanh ((double) x));
            if (error > worst)
            {
                worst = error;
                at = x;
            }
        }
        std::printf ("%s: worst error %.3g at %.7g\n", fused ? "fused" : "not fused", worst, at);
    }
    return 0;
}
