#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "engine/FftPlans.h"
#include "engine/PartitionedConvolver.h"
#include "engine/ResponseLoading.h"
#include "engine/SpectralKernels.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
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

// y = x * h over the length of x, in double precision.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double sum = 0.0;
        for (size_t k = 0; k <= n && k < h.size(); ++k)
            sum += (double) h[k] * (double) x[n - k];
        y[n] = sum;
    }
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
} // namespace

// Estimated, as the analyser plans its 8192 points, then measured, as the convolver plans (in
// that order: FFTW's estimates take measured plans where it knows them).
TEST (FftPlans, EverySizeTheConvolverUsesRoundTripsWithoutAllocating)
{
    for (const auto planning : { fft::Planning::estimated, fft::Planning::measured })
    {
        for (int size = 64; size <= 16384; size *= 2)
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
// Long responses at small blocks also take the far level (a second, coarser partition).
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

    for (int block : { 64, 100, 512 })
    {
        SCOPED_TRACE (block);
        auto convolver = playing (oldResponse, block, 24000); // with a far level below 512
        const int swapAt = 60 * block; // mid-segment, with both levels' histories built up
        std::vector<float> y (x);
        for (int start = 0; start < (int) y.size(); start += block)
        {
            if (start == swapAt)
                convolver->post (ConvolverResponse::make (newResponse.data(), (int) newResponse.size(), convolver->partitioning()));
            const int n = std::min (block, (int) y.size() - start);
            convolver->process (y.data() + start, y.data() + start, n);
        }
        EXPECT_EQ (convolver->currentLength(), 24000);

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
// the audio thread neither allocates nor frees, at every block size.
TEST (RealTimeSafety, ConvolverSwapsResponsesWithoutAllocatingOnTheAudioThread)
{
    const auto a = response (4096, 40), b = response (24000, 41);
    for (int block : { 1, 17, 64, 128, 512, 4096 })
    {
        SCOPED_TRACE (block);
        PartitionedConvolver convolver;
        ASSERT_TRUE (convolver.prepare (rate, block, 24000));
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

        auto x = dsptest::noise (block, 0.5f, 42);
        const int blocks = std::max (200, 96000 / block);
        int64_t allocations = 0, deallocations = 0;
        {
            AllocationCounter::Scope scope;
            for (int i = 0; i < blocks || posts.load() < 20; ++i)
            {
                convolver.process (x.data(), x.data(), block);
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
