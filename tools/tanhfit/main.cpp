// Fits the drive shaper's rational tanh: tanh (x) ~ x P (x^2) / Q (x^2) with P of degree 6 and Q
// of degree 3 in x^2 (13 over 6 in x), Q (0) = 1, for 0 <= x <= limit, minimising the largest
// absolute error. Linearised least squares (Sanathanan-Koerner) with Lawson's reweighting
// towards the equal-ripple solution, in long double. Prints the coefficients and the error of
// the kernels' evaluation: in double precision, rounded to float at the end (in float the
// rounding of a dozen operations alone would reach 3e-7 near +-1).
//
// Usage: tundrel_tanhfit [limit = 9.5]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using Real = long double;
constexpr int numP = 7, numQ = 3, unknowns = numP + numQ; // Q's constant term is 1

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

Real poly (const Real* c, int n, Real u)
{
    Real s = 0;
    for (int k = n; k-- > 0;)
        s = s * u + c[k];
    return s;
}

// The kernels' evaluation: clamp, Horner in double, one division, rounded to float.
float evaluate (const double* p, const double* q, double limit, float x)
{
    const double c = std::min (std::max ((double) x, -limit), limit), s = c * c;
    double num = p[numP - 1], den = q[numQ];
    for (int k = numP - 2; k >= 0; --k)
        num = s * num + p[k];
    for (int k = numQ - 1; k >= 0; --k)
        den = s * den + q[k];
    return (float) (c * num / den);
}

struct Fit
{
    std::vector<Real> p, q; // in u = x^2 / limit^2; q[0] = 1
    Real worst = 0;
};

// The minimax fit on the points xs.
Fit fit (const std::vector<Real>& xs, Real scale)
{
    std::vector<Real> weight (xs.size(), 1), qPrevious (xs.size(), 1);
    Fit f { std::vector<Real> (numP), std::vector<Real> (numQ + 1, 0), 0 };
    f.q[0] = 1;
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        std::vector<std::vector<Real>> a;
        std::vector<Real> b;
        for (size_t i = 0; i < xs.size(); ++i)
        {
            const Real x = xs[i], u = x * x / scale, t = std::tanh (x), r = std::sqrt (weight[i]) / qPrevious[i];
            std::vector<Real> row;
            Real power = 1;
            for (int k = 0; k < unknowns; ++k, power *= u)
            {
                if (k == numP)
                    power = u; // Q's powers start at u: its constant term is 1, on the right
                row.push_back (k < numP ? r * x * power : -r * t * power);
            }
            a.push_back (row);
            b.push_back (r * t);
        }
        const auto solution = solve (a, b);
        std::copy_n (solution.begin(), numP, f.p.begin());
        std::copy_n (solution.begin() + numP, numQ, f.q.begin() + 1);

        Real sum = 0;
        f.worst = 0;
        std::vector<Real> error (xs.size());
        for (size_t i = 0; i < xs.size(); ++i)
        {
            const Real u = xs[i] * xs[i] / scale;
            qPrevious[i] = poly (f.q.data(), numQ + 1, u);
            error[i] = std::abs (xs[i] * poly (f.p.data(), numP, u) / qPrevious[i] - std::tanh (xs[i]));
            f.worst = std::max (f.worst, error[i]);
            sum += weight[i] * error[i];
        }
        for (size_t i = 0; i < xs.size(); ++i)
            weight[i] = weight[i] * error[i] / sum;
    }
    return f;
}

} // namespace

int main (int argc, char** argv)
{
    const Real limit = argc > 1 ? std::strtold (argv[1], nullptr) : 9.5L;
    const Real scale = limit * limit; // fit in u = x^2 / limit^2, within 0..1

    std::vector<Real> xs;
    const int points = 4000;
    for (int i = 0; i <= points; ++i)
        xs.push_back (limit * (1 - std::cos (M_PIl * i / points)) / 2); // denser at both ends

    const Fit f = fit (xs, scale);

    // Back to powers of x^2.
    double pd[numP], qd[numQ + 1];
    for (int k = 0; k < numP; ++k)
        pd[k] = (double) (f.p[(size_t) k] / std::pow (scale, (Real) k));
    for (int k = 0; k <= numQ; ++k)
        qd[k] = (double) (f.q[(size_t) k] / std::pow (scale, (Real) k));

    double evaluationWorst = 0, at = 0;
    for (double x = 0; x <= 2 * (double) limit; x += 1.0 / 262144)
    {
        const double e = std::abs ((double) evaluate (pd, qd, (double) limit, (float) x) - std::tanh ((double) (float) x));
        if (e > evaluationWorst)
        {
            evaluationWorst = e;
            at = x;
        }
    }

    std::printf ("fit error %.3Lg; evaluation error %.3g (at %.4g)\n", f.worst, evaluationWorst, at);
    for (int k = 0; k < numP; ++k)
        std::printf ("p%d = %.17g\n", k, pd[k]);
    for (int k = 0; k <= numQ; ++k)
        std::printf ("q%d = %.17g\n", k, qd[k]);
    return 0;
}
