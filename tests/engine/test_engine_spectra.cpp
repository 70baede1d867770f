// Each strip soloed in turn on a plucked DI note: the output spectrum follows the strip's design.

#include "EngineRig.h"

using enginetest::EngineRig;

namespace
{
constexpr double rate = 48000.0;
constexpr int fftOrder = 15;
constexpr int fftSize = 1 << fftOrder;

// A plucked note: 1/k harmonics up to 20 kHz, the upper ones dying away faster.
float pluck (double f0, long long i)
{
    const double t = (double) i / rate;
    double x = 0.0;
    for (int k = 1; k * f0 < 20000.0; ++k)
        x += std::sin (2.0 * juce::MathConstants<double>::pi * k * f0 * t + 0.7 * k) * std::exp (-t * (0.5 + k / 30.0)) / k;
    return (float) (0.3 * x);
}

struct Spectrum
{
    std::vector<float> power; // per bin, Hann-windowed
    double binHz = rate / fftSize;

    double energy (double loHz, double hiHz) const
    {
        double sum = 0.0;
        for (size_t b = (size_t) std::ceil (loHz / binHz); b < power.size() && b * binHz < hiHz; ++b)
            sum += power[b];
        return sum;
    }

    double share (double loHz, double hiHz) const { return energy (loHz, hiHz) / energy (0.0, rate / 2); }

    // Strongest magnitude within +-3 % of a frequency.
    double around (double hz) const { return energy (hz * 0.97, hz * 1.03); }
};

// Renders the note through the rig and takes the spectrum of the main output's left channel.
Spectrum renderNote (EngineRig& rig, double f0)
{
    const int n = rig.blockSize;
    std::vector<float> out;
    for (long long start = 0; start < fftSize + 8192; start += n)
    {
        rig.buffer.setSize (rig.totalChannels(), n, false, false, true);
        rig.buffer.clear();
        for (int i = 0; i < n; ++i)
        {
            const float x = pluck (f0, start + i);
            rig.buffer.setSample (0, i, x);
            rig.buffer.setSample (1, i, x);
        }
        rig.proc().processBlock (rig.buffer, rig.midi);
        out.insert (out.end(), rig.buffer.getReadPointer (0), rig.buffer.getReadPointer (0) + n);
    }

    std::vector<float> frame (2 * fftSize, 0.0f);
    juce::dsp::WindowingFunction<float> hann ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    std::copy (out.begin() + 8192, out.begin() + 8192 + fftSize, frame.begin());
    hann.multiplyWithWindowingTable (frame.data(), (size_t) fftSize);
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (frame.data());

    Spectrum s;
    for (int b = 0; b <= fftSize / 2; ++b)
        s.power.push_back (frame[(size_t) b] * frame[(size_t) b]);
    return s;
}

Spectrum soloed (int strip, double f0, const std::vector<std::pair<juce::String, float>>& extra = {})
{
    EngineRig rig (rate, 512);
    rig.set ("grp_hi_on", 1);
    rig.set ("grp_room_on", 1);
    rig.set (juce::String (TundrelProcessor::channels[(size_t) strip].id) + "_solo", 1);
    rig.set (juce::String (TundrelProcessor::channels[(size_t) strip].id) + "_gain", 0);
    for (const auto& [id, value] : extra)
        rig.set (id, value);
    rig.prepare();
    return renderNote (rig, f0);
}
} // namespace

TEST (EngineSpectra, EachStripFollowsItsCabinet)
{
    struct Case
    {
        int strip;
        double loHz, hiHz, minShare;
    };
    const std::vector<Case> cases {
        { 0, 0.0, 200.0, 0.95 },       // SUB: 100 Hz low-pass
        { 1, 0.0, 1000.0, 0.9 },       // LOW 15"
        { 2, 0.0, 1000.0, 0.9 },       // LOW 12"
        { 5, 1500.0, 24000.0, 0.5 },   // TWEETER
        { 8, 100.0, 24000.0, 0.99 },   // HI SOLID: an octave up, nothing left at the played 55 Hz
        { 9, 1000.0, 24000.0, 0.6 },   // HI VALVE
    };

    for (const auto& c : cases)
    {
        const auto spectrum = soloed (c.strip, 55.0);
        EXPECT_GT (spectrum.share (c.loHz, c.hiHz), c.minShare)
            << TundrelProcessor::channels[(size_t) c.strip].label << " share " << spectrum.share (c.loHz, c.hiHz);
    }
}

// With its octave switch on a HI strip carries the doubled fundamental in place of the played one.
TEST (EngineSpectra, OctaveStripsDoubleTheFundamental)
{
    constexpr double f0 = 220.0;
    for (int strip : { 8, 9 })
    {
        const juce::String id (TundrelProcessor::channels[(size_t) strip].id);
        const std::vector<std::pair<juce::String, float>> clean { { id + "_fuzz", 0 }, { id + "_eq_hpf", 20 } };
        auto withOctave = clean;
        withOctave.push_back ({ id + "_oct", 1 });
        auto direct = clean;
        direct.push_back ({ id + "_oct", 0 });

        const auto up = soloed (strip, f0, withOctave);
        const auto plain = soloed (strip, f0, direct);
        const double ratioUp = up.around (2 * f0) / up.around (f0);
        const double ratioPlain = plain.around (2 * f0) / plain.around (f0);
        EXPECT_GT (ratioUp, 10.0 * ratioPlain) << id << " octave " << ratioUp << " direct " << ratioPlain;
        EXPECT_GT (ratioUp, 1.0) << id;
    }
}
