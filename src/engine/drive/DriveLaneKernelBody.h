#pragma once

// The drive-stage kernels, written once over a vector type V and compiled by each instruction
// set's own source (DriveLanesSse2.cpp, DriveLanesAvx2.cpp), which defines V and includes this
// file. Everything here has internal linkage, so the two compilations never share a function.
//
// The arithmetic follows the scalar drive stage (FuzzChain) operation for operation: the same
// filters in the same order, with their states snapped to zero at the end of each block where
// the scalar filters snap them. The lanes differ from it only in the float tanh below (within
// 6.3e-8 of tanh) and in dividing by asym as a multiplication with its reciprocal. V::mulAdd is
// fused where the instruction set has it; it is used in the tanh alone.
//
// V provides: T, width, load, store, set, add, sub, mul, div, mulAdd (a * b + c), min, max, abs,
// greater (a > b), greaterEqual, less (masks), select (mask, a, b), any (mask), transpose (of
// width vectors as a square of floats, in place); roundToIntegral (to the nearest),
// scaleByPowerOfTwo (a, n): a * 2^n for integral n that keeps it normal, and copySign
// (magnitude >= 0, sign).

#include "engine/drive/DriveLaneKernels.h"

namespace
{
namespace kernel
{
using namespace drivelanes;

template <typename V>
struct Lanes
{
    using T = typename V::T;
    static constexpr int W = V::width;

    static T row (const float* rows, int r) noexcept { return V::load (rows + r * W); }

    // tanh in float, within 6.3e-8 of tanh (tools/tanhfit fits the coefficients and checks every
    // float). Each branch adds a small correction to a value that is exact in float, so the
    // rounding of the correction barely shows: below the split, x plus an odd polynomial's x^3
    // term; above it, 1 - 2 / (exp (2|x|) + 1), with exp as 2^n times a polynomial in the
    // remainder. Beyond 9.5, tanh rounds to +-1 in float.
    static T tanh (T x) noexcept { return V::copySign (tanhOfMagnitude (V::abs (x)), x); }

    // tanh (a) for a >= 0 (NaN counts as large).
    static T tanhOfMagnitude (T a) noexcept
    {
        a = V::min (a, V::set (9.5f));
        const T s = V::mul (a, a);
        T p = V::mulAdd (s, V::set (1.504481956e-03f), V::set (-7.252594456e-03f));
        p = V::mulAdd (s, p, V::set (2.118707690e-02f));
        p = V::mulAdd (s, p, V::set (-5.381256250e-02f));
        p = V::mulAdd (s, p, V::set (1.333160233e-01f));
        p = V::mulAdd (s, p, V::set (-3.333326381e-01f));
        const T belowSplit = V::mulAdd (V::mul (a, s), p, a);
        const T aboveSplit = V::sub (V::set (1.0f), V::div (V::set (2.0f), V::add (exp (V::add (a, a)), V::set (1.0f))));
        return V::select (V::less (a, V::set (0.8f)), belowSplit, aboveSplit);
    }

    // exp (y) for 0 <= y <= 19: 2^n exp (r), n the nearest integer to y / ln 2 and r the rest,
    // ln 2 taken in two parts so that n ln 2 is exact in its first.
    static T exp (T y) noexcept
    {
        const T n = V::roundToIntegral (V::mul (y, V::set (1.44269504f)));
        const T r = V::mulAdd (n, V::set (2.12194440e-4f), V::mulAdd (n, V::set (-0.693359375f), y));
        T e = V::mulAdd (r, V::set (1.381446689e-03f), V::set (8.368780586e-03f));
        e = V::mulAdd (r, e, V::set (4.166839423e-02f));
        e = V::mulAdd (r, e, V::set (1.666652011e-01f));
        e = V::mulAdd (r, e, V::set (4.999999341e-01f));
        return V::scaleByPowerOfTwo (V::add (V::mulAdd (V::mul (r, r), e, r), V::set (1.0f)), n);
    }

    struct Shaper
    {
        T drive, negatedAsym, asymReciprocal, softWeight, hardWeight;

        // (1 - hard) * soft (u) + hard * clamp (u, -1, 1); soft is tanh above zero and
        // asym * tanh (u / asym) below, taken as -asym * tanh (|u| / asym) (the same to the bit).
        T operator() (T u) const noexcept
        {
            const T positive = V::greaterEqual (u, V::set (0.0f));
            const T t = tanhOfMagnitude (V::mul (V::abs (u), V::select (positive, V::set (1.0f), asymReciprocal)));
            const T soft = V::mul (t, V::select (positive, V::set (1.0f), negatedAsym));
            const T clamped = V::min (V::max (u, V::set (-1.0f)), V::set (1.0f));
            return V::add (V::mul (softWeight, soft), V::mul (hardWeight, clamped));
        }
    };

    struct Biquad
    {
        T b0, b1, b2, a1, a2;

        static Biquad of (const float* settings, int filter) noexcept
        {
            const float* c = settings + (firstCoefficient + 5 * filter) * W;
            return { V::load (c), V::load (c + W), V::load (c + 2 * W), V::load (c + 3 * W), V::load (c + 4 * W) };
        }

        // Transposed direct form II, as the framework's filter runs it.
        T operator() (T in, T& z1, T& z2) const noexcept
        {
            const T out = V::add (V::mul (in, b0), z1);
            z1 = V::add (V::sub (V::mul (in, b1), V::mul (out, a1)), z2);
            z2 = V::sub (V::mul (in, b2), V::mul (out, a2));
            return out;
        }
    };

    // A harmonic band: a band-pass biquad (b1 = 0, b2 = -b0) in the same transposed direct form,
    // its states held negated so that b0 * in serves twice. For these coefficients the
    // arithmetic is the general form's to the bit (x - -y is x + y), less two multiplies and an add.
    struct BandPass
    {
        T b0, a1, a2;

        static BandPass of (const float* settings, int band) noexcept
        {
            const float* c = settings + (firstBandCoefficient + 3 * band) * W;
            return { V::load (c), V::load (c + W), V::load (c + 2 * W) };
        }

        T operator() (T in, T& negatedZ1, T& negatedZ2) const noexcept
        {
            const T direct = V::mul (in, b0);
            const T out = V::sub (direct, negatedZ1);
            negatedZ1 = V::add (negatedZ2, V::mul (out, a1));
            negatedZ2 = V::add (direct, V::mul (out, a2));
            return out;
        }
    };

    // The running state, held in locals across a block.
    struct State
    {
        T s[numStateRows];

        explicit State (const float* rows) noexcept
        {
            for (int r = 0; r < numStateRows; ++r)
                s[r] = V::load (rows + r * W);
        }

        void storeTo (float* rows) const noexcept
        {
            for (int r = 0; r < numStateRows; ++r)
                V::store (rows + r * W, s[r]);
        }

        T& z1 (int filter) noexcept { return s[firstFilterState + 2 * filter]; }
        T& z2 (int filter) noexcept { return s[firstFilterState + 2 * filter + 1]; }
        T* band (int k) noexcept { return s + firstBandState + 2 * k; }
        T* halfBand (int stage) noexcept { return s + firstHalfBandState + maxAllpassSections * stage; }

        // The framework's filters flush tiny states to zero after each block they process.
        void snap (T& v) noexcept
        {
            const T tiny = V::less (V::abs (v), V::set (1.0e-8f));
            v = V::select (tiny, V::set (0.0f), v);
        }

        void snapFilter (int filter) noexcept
        {
            snap (z1 (filter));
            snap (z2 (filter));
        }
    };

    // One half-band stage of the oversampler, its sections known at compile time: the pass over
    // a block keeps the allpass states and coefficients in registers.
    template <int Stage>
    struct HalfBand
    {
        static constexpr int sections = allpassSections[Stage], direct = directSections (Stage);
        T alpha[(size_t) sections], v[(size_t) sections];
        T* state;

        HalfBand (const SharedCoefficients& shared, State& st) noexcept : state (st.halfBand (Stage))
        {
            for (int n = 0; n < sections; ++n)
            {
                alpha[n] = V::set (shared.allpass[Stage][n]);
                v[n] = state[n];
            }
        }

        ~HalfBand()
        {
            for (int n = 0; n < sections; ++n)
                state[n] = v[n];
        }

        // The chain of first-order allpass sections [From, To).
        template <int From, int To>
        T chain (T in) noexcept
        {
            for (int n = From; n < To; ++n)
            {
                const T out = V::add (V::mul (alpha[n], in), v[n]);
                v[n] = V::sub (in, V::mul (alpha[n], out));
                in = out;
            }
            return in;
        }

        // One sample in, two out (direct path first).
        void up (T in, T& even, T& odd) noexcept
        {
            even = chain<0, direct> (in);
            odd = chain<direct, sections> (in);
        }

        // Two samples in, one out.
        T down (T even, T odd, T& delay) noexcept
        {
            const T directOut = chain<0, direct> (even);
            const T out = V::mul (V::add (delay, directOut), V::set (0.5f));
            delay = chain<direct, sections> (odd);
            return out;
        }
    };

    static T lowSplit (const SharedCoefficients& c, T x, T* s) noexcept
    {
        const T g = V::set (c.splitG), h = V::set (c.splitH), r2g = V::set (c.splitR2 + c.splitG);
        const T yH = V::mul (V::sub (V::sub (x, V::mul (r2g, s[0])), s[1]), h);
        const T yB = V::add (V::mul (g, yH), s[0]);
        s[0] = V::add (V::mul (g, yH), yB);
        const T yL = V::add (V::mul (g, yB), s[1]);
        s[1] = V::add (V::mul (g, yB), yL);
        const T yH2 = V::mul (V::sub (V::sub (yL, V::mul (r2g, s[2])), s[3]), h);
        const T yB2 = V::add (V::mul (g, yH2), s[2]);
        s[2] = V::add (V::mul (g, yH2), yB2);
        const T yL2 = V::add (V::mul (g, yB2), s[3]);
        s[3] = V::add (V::mul (g, yB2), yL2);
        return yL2;
    }

    // The pre-cabinet stage runs in passes over the block, so that the passes without feedback
    // (the shapers) run at full throughput and the recursive ones are short enough for the
    // processor to overlap consecutive samples.
    static void preCabinet (const LaneBlock& b) noexcept
    {
        State st (b.state);
        normaliseAndPreTone (b, st);
        upsample (b, st);
        shapeSamples (b, b.oversampled, b.oversampled, 4 * b.numSamples,
                      [] (const Shaper& shaper, T x) { return shaper (V::mul (shaper.drive, x)); });
        downsample (b, st);
        addHarmonicsAndRestoreLevel (b, st);
        tameTransients (b, st);

        st.snapFilter (tightShelf);
        st.snapFilter (biteShelf);
        st.snapFilter (cascShelf);
        for (int k = 0; k < numHarmonicBands; ++k)
        {
            st.snap (st.band (k)[0]);
            st.snap (st.band (k)[1]);
        }
        for (int stage = 0; stage < numHalfBands; ++stage)
            for (int n = 0; n < maxAllpassSections; ++n)
                st.snap (st.halfBand (stage)[n]);
        st.storeTo (b.state);
    }

    static Shaper shaperOf (const float* set) noexcept
    {
        return { row (set, driveGain), V::sub (V::set (0.0f), row (set, asym)), row (set, asymReciprocal), row (set, softWeight),
                 row (set, hardWeight) };
    }

    // One lane's shaper, its settings in every element.
    static Shaper shaperOfLane (const float* set, int lane) noexcept
    {
        const auto at = [set, lane] (int r) { return V::set (set[r * W + lane]); };
        return { at (driveGain), V::sub (V::set (0.0f), at (asym)), at (asymReciprocal), at (softWeight), at (hardWeight) };
    }

    // out = f (shaper, in) over n lane-interleaved samples (in and out may be the same). The
    // shaper has no state, so with a quarter or more of the lanes idle, squares of W samples are
    // transposed and each lane in use is shaped W samples at a time with its own settings: the
    // idle lanes then cost nothing but the transposes (their results are left unshaped).
    template <typename F>
    static void shapeSamples (const LaneBlock& b, const float* in, float* out, int n, F f) noexcept
    {
        int i = 0;
        if (4 * b.lanesInUse <= 3 * W)
        {
            Shaper lane[(size_t) W];
            for (int k = 0; k < b.lanesInUse; ++k)
                lane[k] = shaperOfLane (b.settings, k);
            for (; i + W <= n; i += W)
            {
                T square[(size_t) W];
                for (int k = 0; k < W; ++k)
                    square[k] = V::load (in + (i + k) * W);
                V::transpose (square);
                for (int k = 0; k < b.lanesInUse; ++k)
                    square[k] = f (lane[k], square[k]);
                V::transpose (square);
                for (int k = 0; k < W; ++k)
                    V::store (out + (i + k) * W, square[k]);
            }
        }
        const Shaper shaper = shaperOf (b.settings);
        for (; i < n; ++i)
            V::store (out + i * W, f (shaper, V::load (in + i * W)));
    }

    // The low band split off; the input divided by its envelope (kept in gain) and pre-toned.
    static void normaliseAndPreTone (const LaneBlock& b, State& st) noexcept
    {
        const float* set = b.settings;
        const T attack = row (set, envAttack), release = row (set, envRelease);
        const Biquad tight = Biquad::of (set, tightShelf), bite = Biquad::of (set, biteShelf);
        T env = st.s[envelope];
        for (int i = 0; i < b.numSamples; ++i)
        {
            float* at = b.signal + i * W;
            T x = V::load (at);
            V::store (b.lowBand + i * W, lowSplit (*b.shared, x, st.s + lowSplitState));
            const T a = V::abs (x);
            env = V::add (env, V::mul (V::sub (a, env), V::select (V::greater (a, env), attack, release)));
            const T gain = V::max (env, V::set (0.03f));
            V::store (b.gain + i * W, gain);
            x = tight (V::div (x, gain), st.z1 (tightShelf), st.z2 (tightShelf));
            V::store (at, bite (x, st.z1 (biteShelf), st.z2 (biteShelf)));
        }
        st.s[envelope] = env;
    }

    // Two half-band stages up, one pass each: four samples for each one in. The first stage
    // writes the upper half of the oversampled buffer, which the second reads ahead of its writes.
    static void upsample (const LaneBlock& b, State& st) noexcept
    {
        float* twice = b.oversampled + 2 * b.numSamples * W;
        upPass<upFirst> (b.signal, twice, b.numSamples, st, *b.shared);
        upPass<upSecond> (twice, b.oversampled, 2 * b.numSamples, st, *b.shared);
    }

    template <int Stage>
    static void upPass (const float* in, float* out, int numIn, State& st, const SharedCoefficients& shared) noexcept
    {
        HalfBand<Stage> stage (shared, st);
        for (int i = 0; i < numIn; ++i)
        {
            T even, odd;
            stage.up (V::load (in + i * W), even, odd);
            V::store (out + 2 * i * W, even);
            V::store (out + (2 * i + 1) * W, odd);
        }
    }

    // Two half-band stages down, one pass each, in place.
    static void downsample (const LaneBlock& b, State& st) noexcept
    {
        downPass<downSecond> (b.oversampled, b.oversampled, 2 * b.numSamples, st.s[downSecondDelay], st, *b.shared);
        downPass<downFirst> (b.oversampled, b.signal, b.numSamples, st.s[downFirstDelay], st, *b.shared);
    }

    template <int Stage>
    static void downPass (const float* in, float* out, int numOut, T& delay, State& st, const SharedCoefficients& shared) noexcept
    {
        HalfBand<Stage> stage (shared, st);
        T d = delay;
        for (int i = 0; i < numOut; ++i)
            V::store (out + i * W, stage.down (V::load (in + 2 * i * W), V::load (in + (2 * i + 1) * W), d));
        delay = d;
    }

    // Harmonics from a fixed-gain pass of the shaper, in eight bands, then the level back.
    static void addHarmonicsAndRestoreLevel (const LaneBlock& b, State& st) noexcept
    {
        const float* set = b.settings;
        float* harmonics = b.oversampled; // free again after the down-sampling
        shapeSamples (b, b.signal, harmonics, b.numSamples,
                      [] (const Shaper& shaper, T v) { return V::sub (shaper (V::mul (V::set (3.0f), v)), v); });

        const Biquad casc = Biquad::of (set, cascShelf);
        for (int i = 0; i < b.numSamples; ++i)
        {
            const T d = V::load (harmonics + i * W);
            T sum = V::set (0.0f);
            for (int k = 0; k < numHarmonicBands; ++k)
            {
                const T band = BandPass::of (set, k) (d, st.band (k)[0], st.band (k)[1]);
                sum = V::add (sum, V::mul (band, row (set, firstHarmonicMix + k)));
            }
            float* at = b.signal + i * W;
            const T x = casc (V::add (V::load (at), sum), st.z1 (cascShelf), st.z2 (cascShelf));
            V::store (at, V::mul (x, V::load (b.gain + i * W)));
        }
    }

    // Transient tamer, in the lanes where it is on; elsewhere its followers keep their values (in
    // every lane when it is on in none, and the pass is skipped).
    static void tameTransients (const LaneBlock& b, State& st) noexcept
    {
        const float* set = b.settings;
        const T depth = row (set, tame), fastCoef = row (set, tameFastCoef), slowCoef = row (set, tameSlowCoef);
        const T on = V::greater (depth, V::set (0.0f));
        if (! V::any (on))
            return;
        T fast = st.s[tameFast], slow = st.s[tameSlow];
        for (int i = 0; i < b.numSamples; ++i)
        {
            float* at = b.signal + i * W;
            const T x = V::load (at);
            const T level = V::abs (x);
            const T nextFast = V::add (fast, V::mul (V::sub (level, fast), fastCoef));
            const T nextSlow = V::add (slow, V::mul (V::sub (level, slow), slowCoef));
            const T cut = V::div (V::mul (V::max (V::sub (nextFast, nextSlow), V::set (0.0f)), depth), V::add (nextFast, V::set (1.0e-9f)));
            const T g = V::min (V::max (V::sub (V::set (1.0f), cut), V::set (0.0f)), V::set (1.0f));
            fast = V::select (on, nextFast, fast);
            slow = V::select (on, nextSlow, slow);
            V::store (at, V::select (on, V::mul (x, g), x));
        }
        st.s[tameFast] = fast;
        st.s[tameSlow] = slow;
    }

    // The low cut runs where it is on; when it is on in no lane, its pass is left out (its state
    // is kept either way).
    static void postCabinet (const LaneBlock& b) noexcept
    {
        const T cutOn = V::greater (row (b.settings, lowCutOn), V::set (0.0f));
        if (V::any (cutOn))
            postCabinetPass<true> (b, cutOn);
        else
            postCabinetPass<false> (b, cutOn);
    }

    template <bool anyLowCut>
    static void postCabinetPass (const LaneBlock& b, T cutOn) noexcept
    {
        const float* set = b.settings;
        State st (b.state);
        const Biquad hi = Biquad::of (set, hiShelf), presence = Biquad::of (set, presenceShelf), body = Biquad::of (set, bodyPeak);
        const Biquad lm75 = Biquad::of (set, lowMidPeak75), lm205 = Biquad::of (set, lowMidPeak205), cut = Biquad::of (set, lowCut);
        const T lowGain = row (set, lowAdd), level = row (set, makeup), comp = row (set, compStart), step = row (set, compStep);

        for (int i = 0; i < b.numSamples; ++i)
        {
            float* at = b.signal + i * W;
            T y = hi (V::load (at), st.z1 (hiShelf), st.z2 (hiShelf));
            y = V::add (y, V::mul (V::load (b.lowBand + i * W), lowGain));
            y = presence (y, st.z1 (presenceShelf), st.z2 (presenceShelf));
            y = body (y, st.z1 (bodyPeak), st.z2 (bodyPeak));
            y = lm75 (y, st.z1 (lowMidPeak75), st.z2 (lowMidPeak75));
            y = lm205 (y, st.z1 (lowMidPeak205), st.z2 (lowMidPeak205));

            if constexpr (anyLowCut)
            {
                T z1 = st.z1 (lowCut), z2 = st.z2 (lowCut);
                const T cutY = cut (y, z1, z2);
                y = V::select (cutOn, cutY, y);
                st.z1 (lowCut) = V::select (cutOn, z1, st.z1 (lowCut));
                st.z2 (lowCut) = V::select (cutOn, z2, st.z2 (lowCut));
            }

            y = V::mul (y, level);
            y = V::mul (y, V::add (comp, V::mul (step, V::set ((float) (i + 1)))));
            V::store (at, y);
        }
        st.storeTo (b.state);
    }

    // Whole squares of width samples by width signals go through a register transpose.
    static void interleave (const float* const* signals, int count, float* interleaved, int n) noexcept
    {
        int i = 0;
        for (; i + W <= n; i += W)
        {
            T square[(size_t) W];
            for (int k = 0; k < W; ++k)
                square[k] = k < count ? V::load (signals[k] + i) : V::set (0.0f);
            V::transpose (square);
            for (int k = 0; k < W; ++k)
                V::store (interleaved + (i + k) * W, square[k]);
        }
        for (; i < n; ++i)
            for (int k = 0; k < W; ++k)
                interleaved[i * W + k] = k < count ? signals[k][i] : 0.0f;
    }

    static void deinterleave (const float* interleaved, float* const* signals, int count, int n) noexcept
    {
        int i = 0;
        for (; i + W <= n; i += W)
        {
            T square[(size_t) W];
            for (int k = 0; k < W; ++k)
                square[k] = V::load (interleaved + (i + k) * W);
            V::transpose (square);
            for (int k = 0; k < count; ++k)
                V::store (signals[k] + i, square[k]);
        }
        for (; i < n; ++i)
            for (int k = 0; k < count; ++k)
                signals[k][i] = interleaved[i * W + k];
    }

    static void tanhBlock (const float* in, float* out, int count) noexcept
    {
        for (int i = 0; i < count; i += W)
            V::store (out + i, tanh (V::load (in + i)));
    }
};
} // namespace kernel
} // namespace
