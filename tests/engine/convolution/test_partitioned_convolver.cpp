#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "IrAnalysis.h"
#include "engine/convolution/FftPlans.h"
#include "engine/convolution/PartitionedConvolver.h"
#include "engine/convolution/SpectralKernels.h"
#include "engine/ir/ResponseLoading.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <set>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

// A decaying noise burst of the given length, like a cabinet or room response.
std::vector<float> response (int taps, unsigned seed)
{
    auto h = dsptest::noise (taps, 1.0f, seed);
    for (int i = 0; i < taps; ++i)
        h[(size_t) i] *= (float) std::exp (-4.0 * i / std::max (taps, 1));
    return h;
}

// y = x * h over the length of x, in double precision (through one transform of both, whose
// rounding is far below the convolver's).
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    size_t size = 1;
    while (size < x.size() + h.size())
        size *= 2;
    std::vector<std::complex<double>> a (size), b (size);
    std::copy (x.begin(), x.end(), a.begin());
    std::copy (h.begin(), h.end(), b.begin());
    ir_analysis::fft (a);
    ir_analysis::fft (b);
    for (size_t k = 0; k < size; ++k)
        a[k] = std::conj (a[k] * b[k]);
    ir_analysis::fft (a); // the inverse, conjugated
    std::vector<double> y (x.size());
    for (size_t n = 0; n < y.size(); ++n)
        y[n] = a[n].real() / (double) size;
    return y;
}

double peak (const std::vector<double>& y)
{
    double p = 0.0;
    for (double v : y)
        p = std::max (p, std::abs (v));
    return p;
}

// Largest difference from the reference, relative to the reference's peak.
double relativeError (const std::vector<float>& y, const std::vector<double>& reference)
{
    double worst = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
        worst = std::max (worst, std::abs ((double) y[i] - reference[i]));
    return worst / peak (reference);
}

// Runs x through the convolver in consecutive blocks of the given sizes (cycled).
std::vector<float> convolveInBlocks (PartitionedConvolver& convolver, const std::vector<float>& x, const std::vector<int>& sizes)
{
    std::vector<float> y (x);
    size_t start = 0;
    for (size_t b = 0; start < y.size(); ++b)
    {
        const int n = (int) std::min<size_t> ((size_t) sizes[b % sizes.size()], y.size() - start);
        convolver.process (y.data() + start, y.data() + start, n);
        start += (size_t) n;
    }
    return y;
}

void load (PartitionedConvolver& convolver, const std::vector<float>& h)
{
    convolver.setResponse (ConvolverResponse::make (h.data(), (int) h.size(), convolver.partitioning()));
}

// A convolver prepared for blocks up to preparedBlock, playing h.
std::unique_ptr<PartitionedConvolver> playing (const std::vector<float>& h, int preparedBlock, int maxLength)
{
    auto convolver = std::make_unique<PartitionedConvolver>();
    EXPECT_TRUE (convolver->prepare (rate, preparedBlock, maxLength));
    load (*convolver, h);
    return convolver;
}

std::vector<int> randomSizes (int largest, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> size (1, largest);
    std::vector<int> sizes (97);
    for (auto& s : sizes)
        s = size (rng);
    return sizes;
}

// Every transform size the convolver's partitionings take, from the smallest block to beyond the
// largest and from a single tap to responses far longer than any it plays.
std::set<int> transformSizesOfTheConvolver()
{
    std::set<int> sizes;
    for (int block = 1; block <= 16384; block *= 2)
        for (int length = 1; length <= (1 << 24); length *= 2)
        {
            const auto cut = PartitionedConvolver::partitioningFor (block, length, fft::Planning::estimated);
            sizes.insert (2 * cut.near);
            for (int level = 0; level < cut.farLevels(); ++level)
                sizes.insert (2 * cut.far[(size_t) level]);
        }
    return sizes;
}
} // namespace

// Estimated, as the analyser plans its 8192 points, then measured, as the convolver plans (in
// that order: FFTW's estimates take measured plans where it knows them).
TEST (FftPlans, EverySizeTheConvolverUsesRoundTripsWithoutAllocating)
{
    const auto sizes = transformSizesOfTheConvolver();
    for (const auto planning : { fft::Planning::estimated, fft::Planning::measured })
    {
        for (const int size : sizes)
        {
            SCOPED_TRACE (testing::Message() << size << (planning == fft::Planning::measured ? " measured" : " estimated"));
            const auto* transform = fft::RealFft::forSize (size, planning);
            ASSERT_NE (transform, nullptr);
            EXPECT_EQ (fft::RealFft::forSize (size, planning), transform); // shared, planned once

            const auto x = dsptest::noise (size, 1.0f, (unsigned) size);
            fft::Buffer<float> time ((size_t) size), back ((size_t) size);
            fft::Buffer<fft::Complex> bins ((size_t) size / 2 + 1);
            std::copy (x.begin(), x.end(), time.data());
            {
                AllocationCounter::Scope scope;
                transform->forward (time.data(), bins.data());
                transform->inverse (bins.data(), back.data());
                EXPECT_EQ (scope.allocations(), 0);
            }
            double worst = 0.0;
            for (int i = 0; i < size; ++i)
                worst = std::max (worst, std::abs ((double) back[(size_t) i] / size - x[(size_t) i]));
            EXPECT_LT (worst, 1.0e-5);
            EXPECT_EQ (time[7], x[7]); // the forward transform leaves its input alone
        }
    }
    EXPECT_EQ (fft::RealFft::forSize (96), nullptr);
}

// Sums of 0, 1 and 5 products over bin counts with and without a part narrower than the AVX2
// kernel's widest step; what was in the sum arrays before must not count.
TEST (SpectralKernels, BothInstructionSetsSumProductsOfSplitSpectra)
{
    constexpr int maxPairs = 5;
    for (size_t bins : { (size_t) 8, (size_t) 40, (size_t) 72 })
    {
        const auto a = dsptest::noise ((int) (4 * maxPairs * bins), 1.0f, (unsigned) bins);
        std::vector<const float*> xr, xi, hr, hi;
        for (size_t array = 0; array < 4 * maxPairs; array += 4)
        {
            xr.push_back (a.data() + array * bins);
            xi.push_back (a.data() + (array + 1) * bins);
            hr.push_back (a.data() + (array + 2) * bins);
            hi.push_back (a.data() + (array + 3) * bins);
        }

        for (int count : { 0, 1, maxPairs })
        {
            for (auto isa : { simd::Isa::sse2, simd::Isa::avx2 })
            {
                if (isa == simd::Isa::avx2 && simd::best() != simd::Isa::avx2)
                    continue;
                SCOPED_TRACE (testing::Message() << bins << " bins, " << count << " pairs, isa " << (int) isa);
                std::vector<float> re (bins, 7.0f), im (bins, -7.0f);
                spectral::kernelsFor (isa).sumOfProducts ({ xr.data(), xi.data(), hr.data(), hi.data(), count }, re.data(), im.data(), bins);
                for (size_t k = 0; k < bins; ++k)
                {
                    std::complex<double> expected;
                    for (int s = 0; s < count; ++s)
                        expected += std::complex<double> (xr[(size_t) s][k], xi[(size_t) s][k]) * std::complex<double> (hr[(size_t) s][k], hi[(size_t) s][k]);
                    EXPECT_NEAR (re[k], expected.real(), 1.0e-5);
                    EXPECT_NEAR (im[k], expected.imag(), 1.0e-5);
                }
            }
        }
    }
}

// Splitting a transform's interleaved bins and forming the inverse transform's input from a sum
// plus one product: exactly the operations written out, in the same order, in either set.
TEST (SpectralKernels, BothInstructionSetsSplitAndAddAProductToTheBit)
{
    for (size_t bins : { (size_t) 8, (size_t) 136 })
    {
        const auto a = dsptest::noise ((int) (8 * bins), 1.0f, (unsigned) bins + 1);
        const float* sumRe = a.data();
        const float* sumIm = sumRe + bins;
        const float* xr = sumIm + bins;
        const float* xi = xr + bins;
        const float* hr = xi + bins;
        const float* hi = hr + bins;
        const auto* interleaved = reinterpret_cast<const spectral::Bin*> (hi + bins);

        for (auto isa : { simd::Isa::sse2, simd::Isa::avx2 })
        {
            if (isa == simd::Isa::avx2 && simd::best() != simd::Isa::avx2)
                continue;
            SCOPED_TRACE (testing::Message() << bins << " bins, isa " << (int) isa);
            const auto kernels = spectral::kernelsFor (isa);

            std::vector<float> re (bins), im (bins);
            kernels.split (interleaved, re.data(), im.data(), bins);
            std::vector<spectral::Bin> spectrum (bins);
            kernels.addProduct (sumRe, sumIm, xr, xi, hr, hi, spectrum.data(), bins);

            for (size_t k = 0; k < bins; ++k)
            {
                EXPECT_EQ (re[k], interleaved[k].real());
                EXPECT_EQ (im[k], interleaved[k].imag());
                const float rr = xr[k] * hr[k], ii = xi[k] * hi[k], ri = xr[k] * hi[k], ir = xi[k] * hr[k];
                EXPECT_EQ (spectrum[k].real(), (sumRe[k] + rr) - ii);
                EXPECT_EQ (spectrum[k].imag(), (sumIm[k] + ri) + ir);
            }
        }
    }
}

// Every response length against every block size the host may use, prepared for that block;
// "ragged" blocks are random sizes up to the prepared one, so partitions fill over several calls.
// Long responses at small blocks also take far levels (coarser partitions).
TEST (PartitionedConvolver, MatchesDirectConvolutionForEveryLengthAndBlockSize)
{
    struct Case
    {
        int preparedBlock;
        std::vector<int> blocks;
    };
    const Case cases[] {
        { 1, { 1 } },     { 17, { 17 } },     { 64, { 64 } },   { 128, { 128 } },
        { 512, { 512 } }, { 4096, { 4096 } }, { 512, randomSizes (512, 5) }, { 128, { 1, 127, 64, 3, 128 } },
        { 64, randomSizes (64, 6) },
    };

    for (int taps : { 1, 17, 4096, 24000 })
    {
        const auto h = response (taps, (unsigned) taps);
        const auto x = dsptest::noise (taps + 6000, 0.5f, 11);
        const auto reference = directConvolution (x, h);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << taps << " taps, prepared for " << c.preparedBlock << ", "
                                             << c.blocks.size() << " block sizes");
            auto convolver = playing (h, c.preparedBlock, taps);
            EXPECT_EQ (convolver->currentLength(), taps);
            EXPECT_LT (relativeError (convolveInBlocks (*convolver, x, c.blocks), reference), 2.0e-6);
        }
    }
}

// The partitioning follows the rate: at every rate the engine meets, with the longest response
// it plays (half a second) and the blocks hosts use, fixed and ragged.
TEST (PartitionedConvolver, MatchesDirectConvolutionAtEveryRate)
{
    for (double sampleRate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const int taps = (int) std::ceil (0.5 * sampleRate);
        const auto h = response (taps, (unsigned) taps);
        const auto x = dsptest::noise (taps + 20000, 0.5f, 12);
        const auto reference = directConvolution (x, h);

        for (int preparedBlock : { 1, 32, 64, 128, 256, 1000, 4096 })
        {
            for (const auto& blocks : { std::vector<int> { preparedBlock }, randomSizes (preparedBlock, 7) })
            {
                SCOPED_TRACE (testing::Message() << sampleRate << " Hz, prepared for " << preparedBlock << ", "
                                                 << blocks.size() << " block sizes");
                PartitionedConvolver convolver;
                ASSERT_TRUE (convolver.prepare (sampleRate, preparedBlock, taps, 0.3));
                load (convolver, h);
                EXPECT_LT (relativeError (convolveInBlocks (convolver, x, blocks), reference), 2.0e-6);
            }
        }
    }
}

// Each far level at each place of its segment ends (the stagger) against direct convolution, in
// blocks of the near partition, of one sample and of ragged sizes up to twice it, with responses
// that end before the first far level and ones that reach well into the last.
TEST (PartitionedConvolver, EveryPartitioningAndStaggerMatchesDirectConvolution)
{
    const Partitioning partitionings[] { { 32, {} },
                                         { 32, { 128 } },
                                         { 64, { 256, 1024 } },
                                         { 32, { 128, 512, 2048 } },
                                         { 128, { 1024, 8192 } },
                                         { 256, { 1024, 4096, 16384 } } };
    for (const auto& partitioning : partitionings)
    {
        const int levels = partitioning.farLevels();
        const int coarsest = levels > 0 ? partitioning.far[(size_t) levels - 1] : partitioning.near;
        for (int taps : { 17, 3 * coarsest + 100 })
        {
            const auto h = response (taps, (unsigned) taps + 1);
            const auto x = dsptest::noise (taps + 2 * coarsest + 1000, 0.5f, 13);
            const auto reference = directConvolution (x, h);
            const int p = partitioning.near;

            for (double stagger : { 0.0, 0.45, 0.999 })
            {
                for (const auto& blocks : { std::vector<int> { p }, std::vector<int> { 1 }, randomSizes (2 * p, 8) })
                {
                    SCOPED_TRACE (testing::Message() << "near " << p << ", " << levels << " far levels up to " << coarsest << ", "
                                                     << taps << " taps, stagger " << stagger << ", " << blocks.size() << " block sizes");
                    PartitionedConvolver convolver;
                    ASSERT_TRUE (convolver.prepare (partitioning, rate, 3 * coarsest + 100, stagger));
                    load (convolver, h);
                    EXPECT_LT (relativeError (convolveInBlocks (convolver, x, blocks), reference), 2.0e-6);
                }
            }
        }
    }
}

// No near partition, sizes that are not powers of two, far sizes less than four times the size
// before (where the staggers could not keep the levels' work apart), a gap in the far levels.
TEST (PartitionedConvolver, RefusesPartitioningsItCannotRun)
{
    const Partitioning invalid[] { {},
                                   { 48, {} },
                                   { 64, { 96 } },
                                   { 64, { 64 } },
                                   { 64, { 128 } },
                                   { 64, { 256, 256 } },
                                   { 64, { 256, 512 } },
                                   { 64, { 256, 1024, 2048 } },
                                   { 64, { 0, 512 } } };
    for (const auto& partitioning : invalid)
    {
        PartitionedConvolver convolver;
        EXPECT_FALSE (convolver.prepare (partitioning, rate, 1000));
        EXPECT_EQ (ConvolverResponse::make (nullptr, 0, partitioning), nullptr);
    }
}

TEST (PartitionedConvolver, PassesTheSignalUntilAResponseIsLoadedAndCutsLongerOnes)
{
    PartitionedConvolver convolver;
    ASSERT_TRUE (convolver.prepare (rate, 100, 300));
    const auto x = dsptest::noise (2000, 0.5f, 2);
    EXPECT_EQ (convolver.currentLength(), 1);
    const auto passed = convolveInBlocks (convolver, x, { 100 });
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (passed[i], x[i], 1.0e-6f);

    // Longer than the length prepared for: plays its first partitions that fit.
    const auto h = response (1000, 4);
    const std::vector<float> cut (h.begin(), h.begin() + 384); // 3 partitions of 128
    convolver.reset();
    load (convolver, h);
    EXPECT_LT (relativeError (convolveInBlocks (convolver, x, { 100 }), directConvolution (x, cut)), 2.0e-6);
}

TEST (PartitionedConvolver, ResetForgetsThePastInput)
{
    const auto x = dsptest::noise (30000, 0.5f, 9);
    for (int taps : { 4096, 24000 })
    {
        const auto h = response (taps, 8);
        auto convolver = playing (h, 128, taps);
        convolveInBlocks (*convolver, x, { 200 }); // leaves the history mid-partition
        convolver->reset();
        EXPECT_LT (relativeError (convolveInBlocks (*convolver, x, { 128 }), directConvolution (x, h)), 2.0e-6) << taps;
    }

    // Every far level mid-segment, each from its staggered start again.
    const auto h = response (12000, 10);
    PartitionedConvolver convolver;
    ASSERT_TRUE (convolver.prepare ({ 32, { 128, 512, 2048 } }, rate, 12000, 0.7));
    load (convolver, h);
    convolveInBlocks (convolver, x, { 1000 });
    convolver.reset();
    EXPECT_LT (relativeError (convolveInBlocks (convolver, x, { 32 }), directConvolution (x, h)), 2.0e-6);
}

// A new response cross-fades from the old one over 50 ms. Both play in their steady state (the
// new one has heard the same history), so during the fade the output is exactly the blend of
// the two full convolutions, and after it exactly the new one: nothing jumps.
TEST (PartitionedConvolver, ResponseSwapCrossFadesBetweenSteadyStates)
{
    const auto oldResponse = response (4096, 21);
    const auto newResponse = response (24000, 22);
    const auto x = dsptest::sine (55.0, rate, 48000, 0.8f);
    const auto oldOut = directConvolution (x, oldResponse);
    const auto newOut = directConvolution (x, newResponse);
    const int fade = (int) (0.05 * rate);

    // The engine's partitioning, and chosen ones whose far levels are part-way through their
    // segments and older sums when the swap comes, or (the first far level of the fourth case)
    // between a segment's end and its output.
    struct Case
    {
        int block;
        Partitioning partitioning; // near 0: the one prepare chooses for the block
        double stagger;
    };
    const Case cases[] { { 64, {}, 0.0 },                       { 100, {}, 0.0 }, { 512, {}, 0.0 }, { 64, { 64, { 256, 1024 } }, 0.0 },
                         { 64, { 64, { 256, 2048 } }, 0.6 }, { 50, { 32, { 128, 512, 4096 } }, 0.3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.block << ", near " << c.partitioning.near << ", stagger " << c.stagger);
        PartitionedConvolver convolver;
        ASSERT_TRUE (c.partitioning.near == 0 ? convolver.prepare (rate, c.block, 24000)
                                              : convolver.prepare (c.partitioning, rate, 24000, c.stagger));
        load (convolver, oldResponse);
        const int swapAt = 60 * c.block; // mid-segment, with every level's history built up
        std::vector<float> y (x);
        for (int start = 0; start < (int) y.size(); start += c.block)
        {
            if (start == swapAt)
                convolver.post (ConvolverResponse::make (newResponse.data(), (int) newResponse.size(), convolver.partitioning()));
            const int n = std::min (c.block, (int) y.size() - start);
            convolver.process (y.data() + start, y.data() + start, n);
        }
        EXPECT_EQ (convolver.currentLength(), 24000);

        double worst = 0.0, largestStep = 0.0, steadyStep = 0.0;
        for (int i = 1; i < (int) y.size(); ++i)
        {
            const double oldShare = std::clamp (1.0 - (double) (i - swapAt + 1) / fade, 0.0, 1.0);
            const double expected = i < swapAt ? oldOut[(size_t) i] : newOut[(size_t) i] * (1.0 - oldShare) + oldOut[(size_t) i] * oldShare;
            worst = std::max (worst, std::abs (y[(size_t) i] - expected));
            largestStep = std::max (largestStep, (double) std::abs (y[(size_t) i] - y[(size_t) i - 1]));
            steadyStep = std::max ({ steadyStep, std::abs (oldOut[(size_t) i] - oldOut[(size_t) i - 1]),
                                     std::abs (newOut[(size_t) i] - newOut[(size_t) i - 1]) });
        }
        EXPECT_LT (worst / peak (newOut), 1.0e-5);
        EXPECT_LE (largestStep, steadyStep * 1.001);
    }
}

TEST (PartitionedConvolver, RefusesAResponseMadeForAnotherPartition)
{
    const auto h = response (500, 30);
    const auto x = dsptest::noise (4000, 0.5f, 31);
    auto convolver = playing (h, 128, 1000);
    convolver->post (ConvolverResponse::make (h.data(), 20, { 256, 0 })); // from a preparation for other blocks
    EXPECT_LT (relativeError (convolveInBlocks (*convolver, x, { 128 }), directConvolution (x, h)), 2.0e-6);
    EXPECT_FALSE (convolver->isWaiting());
}

// The audio thread processes while a loader posts new responses as fast as it can make them;
// the audio thread neither allocates nor frees, at every block size and rate.
TEST (RealTimeSafety, ConvolverSwapsResponsesWithoutAllocatingOnTheAudioThread)
{
    const auto a = response (4096, 40), b = response (24000, 41);
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] { { 48000.0, 1 },  { 48000.0, 17 },  { 48000.0, 64 },  { 48000.0, 128 },  { 48000.0, 512 },
                         { 48000.0, 4096 }, { 22050.0, 32 }, { 96000.0, 64 }, { 192000.0, 128 }, { 192000.0, 1024 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block);
        PartitionedConvolver convolver;
        ASSERT_TRUE (convolver.prepare (c.rate, c.block, (int) (0.5 * c.rate), 0.4));
        const auto partitioning = convolver.partitioning();
        std::atomic<bool> running { true };
        std::atomic<int> posts { 0 };
        std::thread loader ([&]
        {
            for (int i = 0; running.load(); ++i)
            {
                const auto& h = i % 2 == 0 ? a : b;
                convolver.post (ConvolverResponse::make (h.data(), (int) h.size(), partitioning));
                ++posts;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

        auto x = dsptest::noise (c.block, 0.5f, 42);
        const int blocks = std::max (200, 96000 / c.block);
        int64_t allocations = 0, deallocations = 0;
        {
            AllocationCounter::Scope scope;
            for (int i = 0; i < blocks || posts.load() < 20; ++i)
            {
                convolver.process (x.data(), x.data(), c.block);
                if (i % 50 == 0)
                    convolver.reset();
            }
            allocations = scope.allocations();
            deallocations = scope.deallocations();
        }
        running = false;
        loader.join();
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (deallocations, 0);
    }
}

// A catalogue response prepared for the convolver plays as the framework's convolution played it
// (same first channel, resampling and normalisation), at the catalogue's rate and at another.
TEST (ResponseLoading, CatalogueResponsesSoundAsTheFrameworkPlayedThem)
{
    int size = 0;
    const char* cabinet = irForChannel (1, size);
    double blendRate = 0.0;
    const auto blend = dtBlendIr (0, blendRate);

    for (double sampleRate : { 48000.0, 44100.0 })
    {
        for (bool decoded : { false, true })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << (decoded ? " decoded" : " embedded"));
            using C = juce::dsp::Convolution;
            C framework;
            auto load = decoded ? IrLoad::decoded (juce::AudioBuffer<float> (blend), blendRate) : IrLoad::embedded (cabinet, size);
            if (decoded)
                framework.loadImpulseResponse (juce::AudioBuffer<float> (blend), blendRate, C::Stereo::no, C::Trim::no, C::Normalise::yes);
            else
                framework.loadImpulseResponse (cabinet, (size_t) size, C::Stereo::no, C::Trim::no, 0, C::Normalise::yes);
            framework.prepare ({ sampleRate, 256, 1 });

            PartitionedConvolver ours;
            ASSERT_TRUE (ours.prepare (sampleRate, 256, 24000));
            ours.setResponse (prepareResponse (load, sampleRate, ours.partitioning()));

            const auto x = dsptest::noise (12000, 0.5f, 50);
            auto expected = x;
            for (size_t start = 0; start < x.size(); start += 256)
            {
                float* block[] = { expected.data() + start };
                juce::dsp::AudioBlock<float> audio (block, 1, std::min<size_t> (256, x.size() - start));
                framework.process (juce::dsp::ProcessContextReplacing<float> (audio));
            }
            const auto y = convolveInBlocks (ours, x, { 256 });
            EXPECT_LT (relativeError (y, std::vector<double> (expected.begin(), expected.end())), 1.0e-5);
        }
    }
}

TEST (ResponseLoading, UndecodableBytesLoadNothingAndEmptySamplesPassTheSignal)
{
    const char garbage[] = "RIFF....WAVEfmt not really a wave file";
    EXPECT_EQ (prepareResponse (IrLoad::embedded (garbage, (int) sizeof (garbage)), 48000.0, { 128, 0 }), nullptr);

    auto unit = prepareResponse (IrLoad::decoded (juce::AudioBuffer<float> (1, 0), 48000.0), 48000.0, { 128, 0 });
    ASSERT_NE (unit, nullptr);
    EXPECT_EQ (unit->length(), 1);
}
