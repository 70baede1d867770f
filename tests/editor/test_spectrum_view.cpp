// The spectrum view's analysis: what the display bins show for known signals.
#include "AllocationCounter.h"
#include "DspTestSignals.h"
#include "editor/Analyzer.h"
#include "plugin/PluginProcessor.h"
#include "test_ui_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace
{
using tdx::Analyzer;

// Each test gets a fresh processor and an Analyzer that analyses the samples fed into that
// processor; tests that change the rate build their own Analyzer after setRate.
struct SpectrumFixture : ::testing::Test
{
    TundrelProcessor processor;
    Analyzer analyzer { processor };

    void setRate (double rate) { processor.setRateAndBufferSizeDetails (rate, 512); }

    void feed (int channel, const std::vector<float>& samples)
    {
        // Samples go into the processor's hand-over for one channel. Channel 0 feeds the output
        // trace and channel 1 the DI trace, as the tests below show.
        processor.engine.analyser().writeAnalyzer (channel, samples.data(), (int) samples.size());
    }

    // One tick with a whole transform's worth of `signal` on both channels.
    void tick (const std::vector<float>& signal)
    {
        feed (0, signal);
        feed (1, signal);
        analyzer.analyse();
    }

    const std::array<float, Analyzer::numBins>& outBins() const { return analyzer.traces[Analyzer::outTrace].bins; }

    int peakBin() const
    {
        const auto& bins = outBins();
        // max_element returns the first of equal maxima, so an all-zero trace gives bin 0.
        return (int) (std::max_element (bins.begin(), bins.end()) - bins.begin());
    }
};

// The display bin whose band holds a frequency.
int binOf (double hz)
{
    // Display bins spread from 20 Hz to 20 kHz on a log scale. 20 Hz gives bin 0 and 20 kHz gives
    // numBins - 1. 632 Hz, about the square root of 1000 times 20 Hz, lands halfway, at (numBins -
    // 1) / 2 rounded.
    return (int) std::lround ((Analyzer::numBins - 1) * std::log (hz / 20.0) / std::log (1000.0));
}

std::vector<float> sine (double hz, double rate, float amplitude = 0.5f)
{
    // Exactly one transform's length of samples, so a single analyse sees a whole block.
    return dsptest::sine (hz, rate, Analyzer::fftSize, amplitude);
}

std::vector<float> silence()
{
    return std::vector<float> (Analyzer::fftSize, 0.0f);
}
} // namespace

TEST_F (SpectrumFixture, SinePeaksInItsDisplayBinAtEveryRate)
{
    // Low display bins are narrower than an FFT bin and interpolate between two: a sine on an FFT
    // bin reads its full amplitude there. Higher ones take the RMS of the FFT bins they span, so
    // a sine reads lower the wider the band.
    struct Case { double rate, hz; bool onFftBin; };
    const Case cases[] {
        { 48000.0, 10 * 48000.0 / Analyzer::fftSize, true },   // 58.6 Hz
        { 192000.0, 6 * 192000.0 / Analyzer::fftSize, true },  // 140.6 Hz
        { 48000.0, 1000.0, false }, { 48000.0, 12000.0, false }, { 44100.0, 440.0, false },
        { 96000.0, 5000.0, false }, { 22050.0, 9000.0, false },
    };

    for (const auto& c : cases)
    {
        setRate (c.rate);
        // A fresh Analyzer per rate, so nothing still decaying from the previous case shows in its
        // bins.
        Analyzer fresh (processor);
        feed (0, sine (c.hz, c.rate));
        fresh.analyse();
        const auto& bins = fresh.traces[Analyzer::outTrace].bins;
        const int peak = (int) (std::max_element (bins.begin(), bins.end()) - bins.begin());
        EXPECT_EQ (peak, binOf (c.hz)) << c.hz << " Hz at " << c.rate;

        // A sine of amplitude 0.5 is about -6 dB, the highest any display bin may read for these
        // tones.
        const float fullScale = Analyzer::displayLevel (20.0f * std::log10 (0.5f));
        // Tones on an FFT bin must hit that level within 0.01. Tones between bins must stay at or
        // below it, yet above the -30 dB mark.
        if (c.onFftBin)
            EXPECT_NEAR (bins[(size_t) peak], fullScale, 0.01f) << c.hz;
        else
            EXPECT_TRUE (bins[(size_t) peak] <= fullScale + 0.001f && bins[(size_t) peak] > Analyzer::displayLevel (-30.0f)) << c.hz;
    }
}

TEST_F (SpectrumFixture, RisesAtOnceAndFallsBySevenTenthsPerTick)
{
    const auto tone = sine (1000.0, 48000.0);
    tick (tone);
    const int peak = peakBin();
    // risen is the level after one tick of the tone; after one silent tick, every bin is exactly
    // fallFactor times its earlier value.
    const float risen = outBins()[(size_t) peak];
    ASSERT_GT (risen, 0.5f);

    auto before = outBins();
    tick (silence());
    for (int k = 0; k < Analyzer::numBins; ++k)
        ASSERT_FLOAT_EQ (outBins()[(size_t) k], Analyzer::fallFactor * before[(size_t) k]) << k;

    // With the 0.7 fall named in the test's title, 13 silent ticks in all leave 0.7^13 ≈ 0.0097 of
    // the peak, under the 1% checked.
    for (int t = 1; t < 13; ++t)
        tick (silence());
    EXPECT_LT (outBins()[(size_t) peak], 0.01f * risen);

    tick (tone);   // a sudden rise shows in full on its first tick
    EXPECT_FLOAT_EQ (outBins()[(size_t) peak], risen);
}

TEST_F (SpectrumFixture, SilenceIsTheFloor)
{
    tick (silence());
    for (float bin : outBins())
        EXPECT_EQ (bin, 0.0f);
    // Silence reads exactly 0 rather than some floor value, and the analyzer stays on.
    EXPECT_TRUE (analyzer.enabled);
}

TEST_F (SpectrumFixture, BinsAtOrAboveNyquistOnlyDecay)
{
    // At 32 kHz the Nyquist limit is 16 kHz. Every bin starts at 1.0, so a bin that only decays
    // reads exactly fallFactor after one tick.
    setRate (32000.0);
    for (auto& trace : analyzer.traces)
        trace.bins.fill (1.0f);

    tick (dsptest::noise (Analyzer::fftSize, 0.5f));

    for (int k = 0; k < Analyzer::numBins; ++k)
    {
        if (Analyzer::binFrequency ((float) k) >= 16000.0f)
            EXPECT_EQ (outBins()[(size_t) k], Analyzer::fallFactor) << k;
        else
            EXPECT_LT (outBins()[(size_t) k], 0.95f) << k;   // new values, not decay
    }
}

TEST_F (SpectrumFixture, UnusableRatesAreTakenAs48k)
{
    // Zero, negative, NaN and infinite rates are all tried. The 1 kHz tone is generated at 48 kHz,
    // so it peaks at binOf (1000) only if the analyzer assumes 48 kHz.
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        setRate (rate);
        Analyzer fresh (processor);
        feed (0, sine (1000.0, 48000.0));
        fresh.analyse();
        const auto& bins = fresh.traces[Analyzer::outTrace].bins;
        EXPECT_EQ (std::max_element (bins.begin(), bins.end()) - bins.begin(), binOf (1000.0)) << rate;
    }
}

TEST_F (SpectrumFixture, SwitchedOffClearsTheBinsAndLeavesTheHandOverAlone)
{
    tick (sine (1000.0, 48000.0));
    // With the switch off, analyse clears every trace and leaves the fed samples in the hand-over.
    uitest::setPlain (processor.apvts, "analyzer", 0.0f);
    feed (0, sine (1000.0, 48000.0));
    analyzer.analyse();

    EXPECT_FALSE (analyzer.enabled);
    for (const auto& trace : analyzer.traces)
        for (float bin : trace.bins)
            ASSERT_EQ (bin, 0.0f);

    std::vector<float> drain (Analyzer::fftSize);
    // readAnalyzer returning fftSize shows that the samples fed after the switch went off were not
    // consumed.
    EXPECT_EQ (processor.readAnalyzer (0, drain.data(), Analyzer::fftSize), Analyzer::fftSize);

    // NaN is treated as off, and 1 turns the analyzer back on at the next analyse.
    uitest::setPlain (processor.apvts, "analyzer", std::numeric_limits<float>::quiet_NaN());
    analyzer.analyse();
    EXPECT_FALSE (analyzer.enabled) << "a NaN switch is off";

    uitest::setPlain (processor.apvts, "analyzer", 1.0f);
    analyzer.analyse();
    EXPECT_TRUE (analyzer.enabled);
}

TEST_F (SpectrumFixture, RingWrapsItsIndexAndBadSamplesDoNotStick)
{
    for (auto& trace : analyzer.traces)
        trace.writeIndex = 0xffffff00u;

    auto tone = sine (1000.0, 48000.0);
    // One NaN and one infinity in the tone must neither move the peak nor leave any bin
    // non-finite.
    tone[100] = std::numeric_limits<float>::quiet_NaN();
    tone[200] = std::numeric_limits<float>::infinity();
    tick (tone);

    EXPECT_LT (analyzer.traces[0].writeIndex, 0xffffff00u);
    EXPECT_EQ (peakBin(), binOf (1000.0));
    for (float bin : outBins())
        ASSERT_TRUE (std::isfinite (bin));
}

TEST_F (SpectrumFixture, TraceIsTheDiChannelOnTraceOne)
{
    // Only channel 1 carries the tone, so the DI trace peaks at 200 Hz while the output trace
    // stays all zero.
    feed (0, silence());
    feed (1, sine (200.0, 48000.0));
    analyzer.analyse();
    const auto& di = analyzer.traces[Analyzer::diTrace].bins;
    EXPECT_EQ (std::max_element (di.begin(), di.end()) - di.begin(), binOf (200.0));
    EXPECT_EQ (*std::max_element (outBins().begin(), outBins().end()), 0.0f);
}

TEST_F (SpectrumFixture, AnalysisTickAllocatesNothing)
{
    // A first analyse runs outside the counted scope, so one-time setup is not counted; the
    // second, with a full transform on both channels, must not allocate.
    analyzer.analyse();
    const auto tone = sine (1000.0, 48000.0);
    feed (0, tone);
    feed (1, tone);

    AllocationCounter::Scope scope;
    analyzer.analyse();
    EXPECT_EQ (scope.allocations(), 0);
}
