// The strip chain as heard through the processor: SUB's filter path, user-strip pass-through,
// MID makeups, and user strips that never burst while their cabinet loads.

#include "EngineRig.h"


using enginetest::EngineRig;
using enginetest::peakOf;

TEST (EngineStrips, SubIsLowPassTrimAndPhaseOnly)
{
    constexpr int n = 256;
    EngineRig rig (48000.0, n);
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
        rig.process (n);
        const float* sub = rig.proc().stripOut.getReadPointer (0);
        for (int i = 0; i < n; ++i)
        {
            const float expected = -trim * reference.processSample (0, enginetest::bassDI (48000.0, start + i));
            ASSERT_NEAR (sub[i], expected, 1.0e-5f) << "block " << b << " sample " << i;
        }
    }
}

TEST (EngineStrips, UserRawProfileWithoutDrivePassesTheSourceAndIgnoresWidth)
{
    constexpr int n = 256;
    EngineRig mono (48000.0, n), stereo (48000.0, n);
    for (auto* rig : { &mono, &stereo })
    {
        rig->set ("usr1_active", 1);
        rig->set ("usr1_phase", 1);
        rig->prepare();
    }
    stereo.set ("usr1_width", 1);

    for (int b = 0; b < 3; ++b)
    {
        mono.process (n);
        stereo.process (n);
        const float* user = mono.proc().stripOut.getReadPointer (10);
        const float* di = mono.proc().inDI.getReadPointer (0);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (user[i], -di[i]);
            ASSERT_EQ (stereo.proc().stripOut.getSample (10, i), user[i]);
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
            EXPECT_FLOAT_EQ (rig.proc().prevAmpFamilyMakeup[k], std::pow (10.0f, c.db[k] / 20.0f)) << "family " << c.family;
    }
}

namespace
{
// Runs a user strip that changes after a warm-up beside one that had its final setting from the
// start, on the same DI in real time, and returns the peaks of the two strips' outputs after the
// change. The HI strips keep the octave feed running in both, so both strips hear the same source.
std::pair<float, float> peaksAfterChange (const std::vector<std::pair<const char*, float>>& before,
                                          const std::vector<std::pair<const char*, float>>& after)
{
    EngineRig changed (48000.0, 256), reference (48000.0, 256);
    for (auto* rig : { &changed, &reference })
        rig->set ("grp_hi_on", 1);
    for (const auto& [id, value] : before)
        changed.set (id, value);
    for (const auto& [id, value] : after)
        reference.set (id, value);
    changed.prepare();
    reference.prepare();

    const int n = changed.blockSize;
    const auto run = [&] (double seconds, bool measure)
    {
        float changedPeak = 0.0f, referencePeak = 0.0f;
        for (int b = 0; b < (int) (seconds * 48000.0 / n); ++b)
        {
            changed.process (n);
            reference.process (n);
            changedPeak = juce::jmax (changedPeak, changed.proc().stripOut.getMagnitude (10, 0, n));
            referencePeak = juce::jmax (referencePeak, reference.proc().stripOut.getMagnitude (10, 0, n));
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
