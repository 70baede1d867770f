// The strip chain as heard through the processor: SUB's filter path, user-strip pass-through,
// MID makeups, and user strips that never burst while their cabinet loads.

#include "EngineRig.h"
#include "IrAnalysis.h"
#include "engine/ir/ImpulseResponseLoader.h"
#include "engine/ir/ImpulseResponses.h"

#include <array>
#include <numeric>


using enginetest::EngineRig;
using enginetest::peakOf;

TEST (EngineStrips, SubIsLowPassTrimAndPhaseOnly)
{
    constexpr int n = 256;
    EngineRig rig (48000.0, n);
    rig.enableDirectOuts ({ EngineRig::directOutBusOf (0) });
    rig.set ("sub_solo", 1);
    rig.set ("sub_phase", 1);
    rig.prepare();

    juce::dsp::LinkwitzRileyFilter<float> reference;
    reference.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    reference.setCutoffFrequency (100.0f);
    reference.prepare ({ 48000.0, (juce::uint32) n, 1 });
    const float trim = std::pow (10.0f, -2.5f / 20.0f);

    for (int b = 0; b < 4; ++b)
    {
        const long long start = rig.position;
        const auto sub = rig.stripSignal (0, rig.process (n));
        for (int i = 0; i < n; ++i)
        {
            const float expected = -trim * reference.processSample (0, enginetest::bassDI (48000.0, start + i));
            ASSERT_NEAR (sub[(size_t) i], expected, 1.0e-5f) << "block " << b << " sample " << i;
        }
    }
}

// Heard alone and panned hard left, the strip is the main output's left channel.
TEST (EngineStrips, UserRawProfileWithoutDrivePassesTheSourceAndIgnoresWidth)
{
    constexpr int n = 256;
    EngineRig mono (48000.0, n), stereo (48000.0, n);
    for (auto* rig : { &mono, &stereo })
    {
        enginetest::apply (*rig, { { "usr1_active", 1 }, { "usr1_phase", 1 }, { "usr1_solo", 1 }, { "usr1_pan", -1 } });
        rig->prepare();
    }
    stereo.set ("usr1_width", 1);

    for (int b = 0; b < 3; ++b)
    {
        const long long start = mono.position;
        const auto& user = mono.process (n);
        const auto& wide = stereo.process (n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (user.getSample (0, i), -enginetest::bassDI (48000.0, start + i)) << "block " << b << " sample " << i;
            ASSERT_EQ (wide.getSample (0, i), user.getSample (0, i));
        }
    }
}

TEST (EngineStrips, MidMakeupFollowsTheAmpFamily)
{
    struct Case
    {
        int family;
        float db[3];
    };
    const std::vector<Case> cases {
        { 0, { 0.0f, 0.0f, 0.0f } },
        { 3, { 11.46f, -4.51f, 0.62f } },
        { 12, { 0.0f, 0.0f, 0.0f } }, // out of range prepares as NEVE STACK
    };

    for (const auto& c : cases)
    {
        EngineRig rig (48000.0, 128);
        rig.set ("amp_family", (float) c.family);
        rig.prepare();
        rig.process (128);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ (rig.proc().engine.impulseResponses().records().ampFamilyMakeup[k].load(), std::pow (10.0f, c.db[k] / 20.0f)) << "family " << c.family;
    }
}

namespace
{
// A MID strip's response as its convolution plays it, up to a level common to all: every
// response goes in scaled to the same energy.
std::vector<float> unitEnergyResponse (const char* wavBytes, int size)
{
    const auto wav = ir_analysis::parseWav (wavBytes, (size_t) size);
    if (! wav.valid || wav.samples.empty())
    {
        ADD_FAILURE() << "response does not decode";
        return { 1.0f };
    }
    EXPECT_EQ (wav.sampleRate, 48000u) << "the check convolves at the response's own rate";
    auto response = wav.samples;
    const float energy = std::inner_product (response.begin(), response.end(), response.begin(), 0.0f);
    for (auto& v : response)
        v /= std::sqrt (energy);
    return response;
}

// The RMS of the 48 kHz DI through `response` over `length` samples up to `end`.
float levelThrough (const std::vector<float>& response, long long end, int length)
{
    const long long first = juce::jmax (0LL, end - length - (long long) response.size());
    std::vector<float> di ((size_t) (end - first));
    for (size_t i = 0; i < di.size(); ++i)
        di[i] = enginetest::bassDI (48000.0, first + (long long) i);

    std::vector<float> y ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const long long t = end - length + i - first;
        double sum = 0.0;
        for (long long k = 0; k < (long long) response.size() && k <= t; ++k)
            sum += (double) response[(size_t) k] * di[(size_t) (t - k)];
        y[(size_t) i] = (float) sum;
    }
    return enginetest::rmsOf (y);
}
} // namespace

// The convolution plays every response at one energy, so beyond the response's shape a MID
// strip's level under an amp family is the family's makeup. Each strip's level over the DI
// through its unit-energy response, against the same under NEVE STACK (no makeup), must be it.
TEST (EngineStrips, MidStripsCarryTheAmpFamilyMakeup)
{
    constexpr int n = 512, firstMid = 3, numMids = 3;
    constexpr int window = 9600; // whole periods of every partial of the DI, so any delay measures alike
    constexpr long long warmUp = 48000;

    // Each MID strip's level from its direct out over the DI's level through its response.
    const auto gainsUnder = [&] (int family)
    {
        EngineRig rig (48000.0, n);
        rig.enableDirectOuts ({ EngineRig::directOutBusOf (firstMid), EngineRig::directOutBusOf (firstMid + 1),
                                EngineRig::directOutBusOf (firstMid + 2) });
        rig.set ("amp_family", (float) family);
        for (int k = 0; k < numMids; ++k)
        {
            const juce::String id (TundrelProcessor::channels[(size_t) (firstMid + k)].id);
            rig.set (id + "_eq_hpf", 20.0f); // the EQ out of circuit
            rig.set (id + "_eq_lpf", 20000.0f);
        }
        rig.prepare();

        std::array<std::vector<float>, numMids> heard;
        while (rig.position < warmUp + window)
        {
            const auto& out = rig.process (n);
            for (int k = 0; k < numMids; ++k)
            {
                const auto x = rig.stripSignal (firstMid + k, out);
                heard[(size_t) k].insert (heard[(size_t) k].end(), x.begin(), x.end());
            }
        }

        std::array<float, numMids> gains {};
        for (int k = 0; k < numMids; ++k)
        {
            int size = 0;
            const char* bytes = family == 0 ? irForChannel (firstMid + k, size) : dtIrData (family, k, size);
            const std::vector<float> last (heard[(size_t) k].end() - window, heard[(size_t) k].end());
            gains[(size_t) k] = enginetest::rmsOf (last) / levelThrough (unitEnergyResponse (bytes, size), rig.position, window);
        }
        return gains;
    };

    const auto unmadeUp = gainsUnder (0);
    for (int family = 1; family < strips::numAmpFamilies; ++family)
    {
        const auto gains = gainsUnder (family);
        for (int k = 0; k < numMids; ++k)
            EXPECT_NEAR (juce::Decibels::gainToDecibels (gains[(size_t) k] / unmadeUp[(size_t) k]),
                         ImpulseResponseLoader::ampFamilyMakeupDb[family][k], 0.01f)
                << strips::ampFamilies[(size_t) family].label << ", " << TundrelProcessor::channels[(size_t) (firstMid + k)].id;
    }
}

namespace
{
// Runs a user strip that changes after a warm-up beside one that had its final setting from the
// start, each heard alone, on the same DI in real time, and returns the peaks of the two main
// outputs after the change.
std::pair<float, float> peaksAfterChange (const std::vector<std::pair<const char*, float>>& before,
                                          const std::vector<std::pair<const char*, float>>& after)
{
    EngineRig changed (48000.0, 256), reference (48000.0, 256);
    for (auto* rig : { &changed, &reference })
        enginetest::apply (*rig, { { "grp_hi_on", 1 }, { "usr1_solo", 1 } });
    for (const auto& [id, value] : before)
        changed.set (id, value);
    for (const auto& [id, value] : after)
        reference.set (id, value);
    changed.prepare();
    reference.prepare();

    const int n = changed.blockSize;
    // The strip fades out on its old profile during the first two blocks after the change.
    const auto run = [&] (double seconds, bool measure)
    {
        float changedPeak = 0.0f, referencePeak = 0.0f;
        for (int b = 0; b < (int) (seconds * 48000.0 / n); ++b)
        {
            const float changedNow = changed.process (n).getMagnitude (0, n);
            const float referenceNow = reference.process (n).getMagnitude (0, n);
            if (b >= 2)
                changedPeak = juce::jmax (changedPeak, changedNow);
            referencePeak = juce::jmax (referencePeak, referenceNow);
            std::this_thread::sleep_for (std::chrono::microseconds ((long long) (1.0e6 * n / 48000.0)));
        }
        return measure ? std::make_pair (changedPeak, referencePeak) : std::make_pair (0.0f, 0.0f);
    };

    run (0.3, false);
    for (const auto& [id, value] : after)
        changed.set (id, value);
    changed.refresh();
    return run (1.0, true);
}
} // namespace

// Without care the strip would play its source through the convolution's unit-impulse
// placeholder, or through the previous profile's cabinet, with the new profile's trim.
TEST (EngineStrips, UserStripNeverBurstsWhileItsCabinetLoads)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> before, after;
    };
    const std::vector<Case> cases {
        { "switched on", { { "usr1_cab", 7 } }, { { "usr1_cab", 7 }, { "usr1_active", 1 } } },
        { "HI VALVE to HI SOLID", { { "usr1_cab", 8 }, { "usr1_active", 1 } }, { { "usr1_cab", 7 }, { "usr1_active", 1 } } },
        { "MID 421 to ROOM FAR", { { "usr1_cab", 5 }, { "usr1_active", 1 } }, { { "usr1_cab", 10 }, { "usr1_active", 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto [changed, steady] = peaksAfterChange (c.before, c.after);
        EXPECT_GT (steady, 0.01f);
        EXPECT_LE (changed, 1.02f * steady);
    }
}

namespace
{
enum class Pace { offline, realTime };

// Renders USER 1 heard alone on the main output: 0.3 s with `before`, then the change to `after`
// and 1 s more. Offline the message thread never runs, as in a bounce faster than it; in real
// time the listened-parameter refresh runs at the change and blocks are paced.
std::vector<float> userStripRender (const enginetest::Settings& before, const enginetest::Settings& after, Pace pace)
{
    constexpr int n = 256;
    EngineRig rig (48000.0, n);
    enginetest::apply (rig, { { "usr1_solo", 1 }, { "grp_hi_on", 1 } });
    enginetest::apply (rig, before);
    rig.proc().setNonRealtime (pace == Pace::offline);
    rig.prepare();

    std::vector<float> out;
    const auto run = [&] (double seconds)
    {
        for (int b = 0; b < (int) (seconds * 48000.0 / n); ++b)
        {
            const auto& buffer = rig.process (n);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            if (pace != Pace::offline)
                std::this_thread::sleep_for (std::chrono::microseconds ((long long) (1.0e6 * n / 48000.0)));
        }
    };

    run (0.3);
    enginetest::apply (rig, after);
    if (pace != Pace::offline)
        rig.refresh();
    run (1.0);
    return out;
}

constexpr size_t changeAt = 56 * 256; // 0.3 s in whole blocks

// The first sample after the change from which the strip sounds again after its silence.
size_t reopening (const std::vector<float>& x)
{
    size_t i = changeAt;
    while (i < x.size() && x[i] != 0.0f)
        ++i;
    while (i < x.size() && x[i] == 0.0f)
        ++i;
    return i;
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}
} // namespace

// The wait after a profile change is counted in audio, not in time, and a render that need not
// keep time (here many times faster than real time) waits for the response itself: offline and in
// real time the strip comes back at the same sample, one response length and 100 ms after its
// fade-out, and plays the same from there. A sounding strip fades out instead of cutting to silence.
TEST (EngineStrips, UserStripWaitsTheSameAudioOfflineAndInRealTime)
{
    struct Case
    {
        const char* name;
        enginetest::Settings before, after;
        int responseLength; // of the profile changed to
        bool sounding;      // before the change
    };
    const std::vector<Case> cases {
        { "switched on", { { "usr1_cab", 7 } }, { { "usr1_active", 1 } }, 4096, false },
        { "HI VALVE to HI SOLID", { { "usr1_cab", 8 }, { "usr1_active", 1 } }, { { "usr1_cab", 7 } }, 4096, true },
        { "MID 421 to ROOM FAR", { { "usr1_cab", 5 }, { "usr1_active", 1 } }, { { "usr1_cab", 10 } }, 24000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto offline = userStripRender (c.before, c.after, Pace::offline);
        const auto realTime = userStripRender (c.before, c.after, Pace::realTime);

        const size_t fadeOut = c.sounding ? 3 * 256 : 256; // whole blocks from the change
        const size_t wait = 4800 + (size_t) c.responseLength;
        const size_t opens = reopening (offline);
        EXPECT_GE (opens, changeAt + wait);
        EXPECT_LE (opens, changeAt + fadeOut + wait + 2 * 256);
        EXPECT_EQ (reopening (realTime), opens);

        float worst = 0.0f, peak = 0.0f;
        for (size_t i = opens; i < offline.size(); ++i)
        {
            worst = std::max (worst, std::abs (offline[i] - realTime[i]));
            peak = std::max (peak, std::abs (realTime[i]));
        }
        EXPECT_GT (peak, 0.01f);
        EXPECT_LE (worst, 1.0e-4f * peak);

        if (c.sounding)
        {
            EXPECT_LE (largestStep (offline, changeAt - 1, opens), 1.5f * largestStep (offline, changeAt / 2, changeAt));
        }
    }
}
