// The reported latency is true for the whole sound: while the octave feed makes it L, every path
// that does not pass the octave shifter comes out exactly L samples late, so after the host's
// compensation the dry strips, the RAW DI, the ducking and the direct outs line up with the
// octave strips.

#include "EngineRig.h"

using enginetest::EngineRig;
using enginetest::Settings;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int total = 48000;
constexpr int impulseAt = 300;

float mainInput (int i)
{
    if (i == impulseAt)
        return 0.8f;
    if (i < 4800)
        return 0.0f;
    const double t = (i - 4800) / rate;
    return (float) (0.5 * std::exp (-4.0 * t) * std::sin (juce::MathConstants<double>::twoPi * 82.4 * t));
}

float sidechainInput (int i)
{
    return i >= 9600 && i < 19200 ? (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / rate)) : 0.0f;
}

// Every output channel (main, then the ten direct outs) over the whole render.
using Render = std::vector<std::vector<float>>;

struct Rendered
{
    Render channels;
    int latency = 0;
};

// Renders the input through a rig with every direct out and the sidechain enabled. With warmUp
// it first runs silence in real time, so that a user strip's cabinet is in place and the A/B
// fade has settled before the render.
Rendered render (const Settings& settings, bool warmUp, bool abAudition = false)
{
    EngineRig rig (rate, block);
    auto layout = rig.proc().getBusesLayout();
    for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (rig.proc().setBusesLayout (layout));
    enginetest::apply (rig, settings);
    rig.prepare();
    rig.proc().setAbAudition (abAudition);

    juce::AudioBuffer<float> io (rig.totalChannels(), block);
    juce::MidiBuffer midi;
    auto& proc = rig.proc();
    const int sidechainFirst = proc.getChannelIndexInProcessBlockBuffer (true, 1, 0);

    for (int b = 0; warmUp && b < (int) (0.4 * rate / block); ++b)
    {
        io.clear();
        proc.processBlock (io, midi);
        std::this_thread::sleep_for (std::chrono::microseconds ((long long) (1.0e6 * block / rate)));
    }

    Rendered out;
    out.latency = proc.getLatencySamples();
    out.channels.resize ((size_t) proc.getTotalNumOutputChannels());
    for (int start = 0; start < total; start += block)
    {
        io.clear();
        for (int i = 0; i < block; ++i)
        {
            io.setSample (0, i, mainInput (start + i));
            io.setSample (1, i, mainInput (start + i));
            io.setSample (sidechainFirst, i, sidechainInput (start + i));
            io.setSample (sidechainFirst + 1, i, sidechainInput (start + i));
        }
        proc.processBlock (io, midi);
        for (size_t c = 0; c < out.channels.size(); ++c)
            out.channels[c].insert (out.channels[c].end(), io.getReadPointer ((int) c), io.getReadPointer ((int) c) + block);
    }
    return out;
}

int firstSound (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > 1.0e-6f)
            return (int) i;
    return -1;
}
} // namespace

TEST (EngineAlignment, EveryPathWithoutTheOctaveShifterIsDelayedByTheReportedLatency)
{
    struct Case
    {
        const char* name;
        Settings settings;
        bool warmUp = false;
        bool abAudition = false;
    };
    const std::vector<Case> cases {
        { "SUB", { { "sub_solo", 1 } } },
        { "LOW", { { "lowcln1_solo", 1 } } },
        { "MID driven", { { "lofx57_solo", 1 }, { "lofx57_fuzz", 1 } } },
        { "ROOM fed by the close strips", { { "roomnear_solo", 1 }, { "roomnear_gain", -6 } } },
        { "HI on the DI", { { "hioct_solo", 1 }, { "hioct_oct", 0 } } },
        { "user strip on a cabinet, driven", { { "usr1_active", 1 }, { "usr1_solo", 1 }, { "usr1_cab", 2 }, { "usr1_drive", 1 } }, true },
        { "RAW", { { "di_solo", 1 } } },
        { "RAW through the gate", { { "di_solo", 1 }, { "gate_on", 1 }, { "gate_thresh", -50 } } },
        { "LOW ducked by the RAW DI", { { "lowcln1_solo", 1 }, { "di_solo", 1 }, { "lowcln1_sc_src", 14 }, { "lowcln1_sc_thresh", -60 } } },
        { "SUB ducked by the external sidechain", { { "sub_solo", 1 }, { "sub_sc_src", 15 }, { "sub_sc_thresh", -60 } } },
        { "A/B audition", { { "sub_solo", 1 } }, true, true },
    };

    // The HI strips ask for the octave feed (or not) without sounding: the soloed strip is heard alone.
    const Settings common { { "grp_hi_on", 1 }, { "grp_room_on", 1 }, { "di_mute", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto settings = common;
        settings.insert (settings.end(), c.settings.begin(), c.settings.end());
        auto withOctave = settings, without = settings;
        withOctave.push_back ({ "hih_oct", 1 });
        without.insert (without.end(), { { "hih_oct", 0 }, { "hioct_oct", 0 } });

        const auto late = render (withOctave, c.warmUp, c.abAudition);
        const auto plain = render (without, c.warmUp, c.abAudition);
        ASSERT_EQ (plain.latency, 0);
        ASSERT_EQ (late.latency, 1536);
        const int l = late.latency;

        bool anySound = false;
        for (size_t ch = 0; ch < plain.channels.size(); ++ch)
        {
            const auto& p = plain.channels[ch];
            const auto& q = late.channels[ch];
            const int onset = firstSound (p);
            anySound = anySound || onset >= 0;
            EXPECT_EQ (firstSound (q), onset < 0 || onset + l >= total ? -1 : onset + l) << "channel " << ch;

            float worst = 0.0f, peak = 0.0f;
            for (int i = 0; i + l < total; ++i)
            {
                worst = std::max (worst, std::abs (q[(size_t) (i + l)] - p[(size_t) i]));
                peak = std::max (peak, std::abs (p[(size_t) i]));
            }
            // Up to rounding: a convolution's coarse partitions round differently where the signal
            // falls in them, and a drive's tone stage after a cabinet lifts that to about 3e-5
            // here. A path a sample off differs by the order of its signal.
            EXPECT_LE (worst, 1.0e-4f * std::max (peak, 1.0f)) << "channel " << ch;
        }
        EXPECT_TRUE (anySound);
    }
}

namespace
{
// A bass line: a plucked note every half second, each a fast attack and a decaying tone rich in
// harmonics, on six pitches from low E up.
float bassLine (int i)
{
    constexpr double pitches[] = { 41.2, 55.0, 73.4, 98.0, 146.8, 110.0 };
    constexpr int noteLength = 24000, attackAt = 2000;
    const int within = i % noteLength - attackAt;
    if (within < 0)
        return 0.0f;
    const double f0 = pitches[(size_t) (i / noteLength) % std::size (pitches)];
    const double t = within / rate;
    double tone = 0.0;
    for (int h = 1; h <= 12; ++h)
        tone += std::sin (juce::MathConstants<double>::twoPi * f0 * h * t) / h;
    return (float) (0.3 * std::min (1.0, t / 0.002) * std::exp (-3.0 * t) * tone);
}

// The 5 ms envelope, taken every `hop` samples, less its mean.
std::vector<double> envelopeOf (const std::vector<float>& x, int hop)
{
    std::vector<double> envelope;
    double follower = 0.0, sum = 0.0;
    const double coefficient = 1.0 - std::exp (-1.0 / (0.005 * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        follower += (std::abs (x[i]) - follower) * coefficient;
        if (i % (size_t) hop == 0)
        {
            envelope.push_back (follower);
            sum += follower;
        }
    }
    for (auto& e : envelope)
        e -= sum / (double) envelope.size();
    return envelope;
}

// The lag (in samples, a multiple of hop) at which b's envelope best matches a's, within +-maxLag:
// positive when b follows a.
int envelopeLag (const std::vector<float>& a, const std::vector<float>& b, int maxLag, int hop)
{
    const auto ea = envelopeOf (a, hop), eb = envelopeOf (b, hop);
    int best = 0;
    double bestScore = -1.0e300;
    for (int lag = -maxLag / hop; lag <= maxLag / hop; ++lag)
    {
        double score = 0.0;
        for (int i = std::max (0, -lag); i < (int) ea.size() && i + lag < (int) eb.size(); ++i)
            score += ea[(size_t) i] * eb[(size_t) (i + lag)];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best * hop;
}
} // namespace

// HI SOLID's direct out over the bass line, with its drive off and its equaliser open, while the
// octave feed is in use.
std::vector<float> hiSolidOut (const Settings& settings)
{
    EngineRig rig (rate, block);
    rig.enableDirectOuts ({ 7 });
    enginetest::apply (rig, { { "grp_hi_on", 1 }, { "hih_gain", -60 }, { "hioct_fuzz", 0 }, { "hioct_eq_hpf", 20 },
                              { "hioct_eq_lpf", 20000 }, { "hioct_eq_gain", 0 } });
    enginetest::apply (rig, settings);
    rig.prepare();
    auto& proc = rig.proc();
    EXPECT_EQ (proc.getLatencySamples(), 1536);

    std::vector<float> out;
    juce::AudioBuffer<float> io (rig.totalChannels(), block);
    juce::MidiBuffer midi;
    for (int start = 0; start < 3 * total; start += block)
    {
        io.clear();
        for (int i = 0; i < block; ++i)
        {
            io.setSample (0, i, bassLine (start + i));
            io.setSample (1, i, io.getSample (0, i));
        }
        proc.processBlock (io, midi);
        const auto hi = proc.getBusBuffer (io, false, 7);
        out.insert (out.end(), hi.getReadPointer (0), hi.getReadPointer (0) + block);
    }
    return out;
}

// The strip played once on the octave feed and once on the DI (HI VALVE, silent at its fader
// floor, keeps the feed in use). A grain shifter's delay moves within its grain, so the envelopes
// are compared over notes of six pitches; unaligned, the octave strip follows by about the latency.
TEST (EngineAlignment, OctaveStripsLineUpWithTheDryStrips)
{
    const auto octave = hiSolidOut ({});
    const auto direct = hiSolidOut ({ { "hioct_oct", 0 } });
    EXPECT_LE (std::abs (envelopeLag (direct, octave, 3000, 16)), 240);
}

// The delay follows the report when the octave feed comes and goes, fading across instead of
// jumping from one point of the signal to another. The RAW strip shows it unfiltered.
TEST (EngineAlignment, ALatencyChangeFadesTheDryPaths)
{
    EngineRig rig (rate, block);
    enginetest::apply (rig, { { "di_mute", 0 }, { "di_solo", 1 }, { "grp_hi_on", 1 }, { "hioct_oct", 0 }, { "hih_oct", 0 } });
    rig.prepare();
    auto& proc = rig.proc();

    std::vector<float> out;
    juce::AudioBuffer<float> io (rig.totalChannels(), block);
    juce::MidiBuffer midi;
    const auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const float x = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 42.0 * (double) (out.size() + (size_t) i) / rate);
                io.setSample (0, i, x);
                io.setSample (1, i, x);
            }
            proc.processBlock (io, midi);
            out.insert (out.end(), io.getReadPointer (0), io.getReadPointer (0) + block);
        }
    };
    const auto largestStep = [&] (size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            step = std::max (step, std::abs (out[i] - out[i - 1]));
        return step;
    };

    run (40);
    const float steady = largestStep (out.size() / 2, out.size());
    for (float oct : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (oct > 0.5f ? "octave feed on" : "octave feed off");
        rig.set ("hih_oct", oct);
        rig.refresh();
        EXPECT_EQ (proc.getLatencySamples(), oct > 0.5f ? 1536 : 0);
        const size_t changeAt = out.size();
        run (20);
        EXPECT_LE (largestStep (changeAt - 1, out.size()), 1.5f * steady);
    }
}
