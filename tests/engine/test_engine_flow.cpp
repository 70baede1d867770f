// Block flow: who sounds, who runs, what is reset, the octave feed, pan law, ramps and direct outs.

#include "EngineRig.h"

#include <algorithm>
#include <set>

using enginetest::EngineRig;
using enginetest::peakOf;
using enginetest::rmsOf;

namespace
{
const std::set<int> defaultLive { 0, 1, 2, 3, 4, 5 }; // the HI and ROOM groups start off

std::set<int> with (std::set<int> s, std::initializer_list<int> add, std::initializer_list<int> remove = {})
{
    s.insert (add);
    for (int r : remove)
        s.erase (r);
    return s;
}

struct GainCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> params;
    int hear;
    std::set<int> live;
    bool rawLive;
};
// MID 57 centred with its direct out (bus 4) enabled: at -20 dB in `rig`, at 0 dB in `reference`,
// which hears the same DI and shows the strip's signal before its fader.
struct MidFader
{
    static constexpr int n = 128;
    EngineRig rig { 48000.0, n }, reference { 48000.0, n };

    MidFader()
    {
        for (auto* r : { &rig, &reference })
            r->enableDirectOuts ({ 4 });
        rig.set ("lofx57_gain", -20);
        rig.prepare();
        reference.prepare();
    }

    // Processes a block of `samples` and returns MID 57's left direct-out gain per sample (NaN
    // where its signal is too small to tell).
    std::vector<float> directGainsOfBlock (int samples = n)
    {
        auto& out = rig.process (samples);
        const auto x = reference.stripSignal (3, reference.process (samples));
        const auto direct = rig.proc().getBusBuffer (out, false, 4);
        std::vector<float> g;
        for (int i = 0; i < samples; ++i)
        {
            EXPECT_EQ (direct.getSample (0, i), direct.getSample (1, i));
            g.push_back (std::abs (x[(size_t) i]) > 1.0e-4f ? direct.getSample (0, i) / x[(size_t) i] : std::nanf (""));
        }
        return g;
    }
};
} // namespace

TEST (EngineFlow, SoloPowerGroupAndHearDecideWhoSounds)
{
    const std::vector<GainCase> cases {
        { "defaults", {}, -1, defaultLive, false },
        { "solo MID 57", { { "lofx57_solo", 1 } }, -1, { 3 }, false },
        { "solo a powered-off strip", { { "lofx57_solo", 1 }, { "lofx57_mute", 1 } }, -1, {}, false },
        { "inactive user solo is no solo", { { "usr1_solo", 1 } }, -1, defaultLive, false },
        { "hear MID 57 silences RAW", { { "di_mute", 0 } }, 3, { 3 }, false },
        { "hear none", { { "di_mute", 0 } }, -2, defaultLive, true },
        { "hear out of range", { { "di_mute", 0 } }, 14, {}, false },
        { "LOW group off", { { "grp_low_on", 0 } }, -1, with (defaultLive, {}, { 1, 2 }), false },
        { "HI group on", { { "grp_hi_on", 1 } }, -1, with (defaultLive, { 8, 9 }), false },
        { "ROOM group on, rooms at the fader floor", { { "grp_room_on", 1 } }, -1, defaultLive, false },
        { "RAW solo", { { "di_mute", 0 }, { "di_solo", 1 } }, -1, {}, true },
        { "RAW group off", { { "di_mute", 0 }, { "grp_di_on", 0 } }, -1, defaultLive, false },
        { "fader floor is silence", { { "lofx57_gain", -60 } }, -1, with (defaultLive, {}, { 3 }), false },
        { "room fader up in an off group", { { "roomnear_gain", -12 } }, -1, defaultLive, false },
        { "room fader up", { { "grp_room_on", 1 }, { "roomnear_gain", -12 } }, -1, with (defaultLive, { 6 }), false },
        { "user strip active", { { "usr1_active", 1 } }, -1, with (defaultLive, { 10 }), false },
        { "user strip powered off", { { "usr1_active", 1 }, { "usr1_mute", 1 } }, -1, defaultLive, false },
        { "CUSTOM group off", { { "usr1_active", 1 }, { "grp_usr_on", 0 } }, -1, defaultLive, false },
        { "active user solo", { { "usr2_active", 1 }, { "usr2_solo", 1 } }, -1, { 11 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        for (const auto& [id, value] : c.params)
            rig.set (id, value);
        rig.prepare();
        rig.proc().engine.hearChannel = c.hear;
        for (int b = 0; b < 6; ++b) // past the octave feed's start-up
            rig.process (512);

        for (int s = 0; s < TundrelProcessor::numStrips; ++s)
            EXPECT_EQ (rig.level (s) > 0.0f, c.live.count (s) == 1) << "strip " << s;

        EXPECT_EQ (rig.proc().engine.diLevel.load() > 0.0f, c.rawLive);
    }
}

// A strip that comes back after sleeping sounds exactly like a freshly prepared one: its objects
// were reset when it woke, and only then. Its direct out shows it, the fader rising from 0 over
// the first block.
TEST (EngineFlow, WakingStripResetsOnce)
{
    constexpr int n = 256;
    constexpr int strip = 1; // LOW 15": convolution and EQ with all three sections in circuit
    const int bus = EngineRig::directOutBusOf (strip);

    EngineRig sleeper (48000.0, n);
    sleeper.enableDirectOuts ({ bus });
    sleeper.prepare();
    for (int b = 0; b < 8; ++b)
        sleeper.process (n);

    sleeper.set ("lowcln1_mute", 1);
    sleeper.process (n); // ramps out
    sleeper.process (n);
    EXPECT_TRUE (sleeper.proc().engine.isStripIdle (strip));
    for (int b = 0; b < 6; ++b)
        sleeper.process (n);
    sleeper.set ("lowcln1_mute", 0);

    EngineRig fresh (48000.0, n);
    fresh.enableDirectOuts ({ bus });
    fresh.prepare();
    fresh.position = sleeper.position;

    for (int b = 0; b < 4; ++b)
    {
        const auto woken = sleeper.stripSignal (strip, sleeper.process (n));
        const auto reference = fresh.stripSignal (strip, fresh.process (n));
        EXPECT_FALSE (sleeper.proc().engine.isStripIdle (strip));

        for (int i = 0; i < n; ++i)
        {
            const float fader = b == 0 ? (float) (i + 1) / (float) n : 1.0f;
            ASSERT_NEAR (woken[(size_t) i], fader * reference[(size_t) i], 1.0e-5f) << "block " << b << " sample " << i;
        }
    }
}

// Muted close strips sleep while the rooms are silent; once a room sounds they run again and
// feed it exactly as heard close strips would: its direct out matches a fresh rig's whose close
// strips were never muted.
TEST (EngineFlow, RoomsKeepCloseStripsRunning)
{
    constexpr int n = 256;
    constexpr int roomNear = 6;
    const int bus = EngineRig::directOutBusOf (roomNear);
    EngineRig rig (48000.0, n);
    rig.enableDirectOuts ({ bus });
    for (int s = 0; s < 6; ++s)
        rig.set (juce::String (TundrelProcessor::channels[(size_t) s].id) + "_mute", 1);
    rig.set ("grp_room_on", 1);
    rig.prepare();
    rig.process (n);
    rig.process (n);

    auto& engine = rig.proc().engine;
    for (int s = 0; s < 6; ++s)
        EXPECT_TRUE (engine.isStripIdle (s)) << "close strip " << s << " ran";

    EngineRig heard (48000.0, n);
    heard.enableDirectOuts ({ bus });
    heard.set ("grp_room_on", 1);
    heard.set ("roomnear_gain", -12);
    heard.prepare();
    heard.position = rig.position;

    rig.set ("roomnear_gain", -12);
    for (int b = 0; b < 3; ++b)
    {
        const auto fed = rig.stripSignal (roomNear, rig.process (n));
        const auto reference = heard.stripSignal (roomNear, heard.process (n));
        for (int s = 0; s < 6; ++s)
            EXPECT_FALSE (engine.isStripIdle (s)) << "close strip " << s << " skipped";
        if (b == 0)
            continue; // the room's fader rises from the floor
        EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.0f);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (fed[(size_t) i], reference[(size_t) i], 1.0e-5f) << "block " << b << " sample " << i;
    }

    EXPECT_GT (rig.level (roomNear), 0.0f);
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ (rig.level (s), 0.0f) << "a powered-off strip feeds the rooms but is not heard";
}

namespace
{
// Both rooms' signals, one after the other, from their direct outs over a few blocks; with one
// close strip's phase inverted when `flipped` names one.
std::vector<float> roomsHeard (int flipped)
{
    constexpr int n = 256, roomNear = 6, roomFar = 7;
    EngineRig rig (48000.0, n);
    rig.enableDirectOuts ({ EngineRig::directOutBusOf (roomNear), EngineRig::directOutBusOf (roomFar) });
    rig.set ("grp_room_on", 1);
    rig.set ("roomnear_gain", -12);
    rig.set ("roomfar_gain", -12);
    if (flipped >= 0)
        rig.set (juce::String (TundrelProcessor::channels[(size_t) flipped].id) + "_phase", 1);
    rig.prepare();

    std::vector<float> heard;
    for (int b = 0; b < 8; ++b)
    {
        const auto& out = rig.process (n);
        for (int room : { roomNear, roomFar })
        {
            const auto x = rig.stripSignal (room, out);
            heard.insert (heard.end(), x.begin(), x.end());
        }
    }
    return heard;
}
} // namespace

// The rooms hear the sum of the close strips after their phase switches. The room path is linear,
// so inverting strip s takes twice s's share out of what the rooms play: each share must be
// there, and the six shares together must be all the rooms play.
TEST (EngineFlow, RoomsHearTheSumOfEveryCloseStrip)
{
    const auto rooms = roomsHeard (-1);
    const float roomsLevel = rmsOf (rooms);
    ASSERT_GT (roomsLevel, 0.0f);

    std::vector<float> sharesTwice (rooms.size(), 0.0f);
    for (int s = 0; s < 6; ++s)
    {
        const auto flipped = roomsHeard (s);
        std::vector<float> share (rooms.size());
        for (size_t i = 0; i < rooms.size(); ++i)
        {
            share[i] = rooms[i] - flipped[i];
            sharesTwice[i] += share[i];
        }
        EXPECT_GT (rmsOf (share), 1.0e-3f * roomsLevel) << TundrelProcessor::channels[(size_t) s].id << " does not feed the rooms";
    }

    for (size_t i = 0; i < rooms.size(); ++i)
        ASSERT_NEAR (sharesTwice[i], 2.0f * rooms[i], 1.0e-4f * roomsLevel) << "sample " << i;
}

TEST (EngineFlow, OctaveShifterIdlesWithoutAudibleUsers)
{
    constexpr int n = 512;
    EngineRig rig (48000.0, n);
    rig.set ("grp_hi_on", 1);
    rig.set ("hih_mute", 1); // HI SOLID is the only live octave user
    rig.prepare();
    rig.process (n);
    rig.process (n);
    const auto& engine = rig.proc().engine;
    EXPECT_FALSE (engine.isOctaveShifterIdle());

    rig.set ("hioct_oct", 0);
    rig.process (n);
    EXPECT_TRUE (engine.isOctaveShifterIdle()) << "idles in the same block";

    rig.set ("hioct_oct", 1);
    rig.process (n);
    EXPECT_FALSE (engine.isOctaveShifterIdle());

    rig.set ("hioct_gain", -60); // audible users only: a silent strip never needs it
    rig.process (n);
    EXPECT_FALSE (engine.isOctaveShifterIdle()) << "still ramping out";
    rig.process (n);
    EXPECT_TRUE (engine.isOctaveShifterIdle());

    rig.set ("usr1_active", 1);
    rig.set ("usr1_cab", 8); // HI VALVE takes the octave feed
    rig.process (n);
    EXPECT_FALSE (engine.isOctaveShifterIdle());
}

// A restarted shifter holds nothing of what it heard before it idled: HI OCT (without its drive),
// woken with it, sounds the same whether the DI before the pause was loud or silent.
TEST (EngineFlow, OctaveShifterRestartsCleared)
{
    constexpr int n = 512;
    EngineRig heardBefore (48000.0, n), silentBefore (48000.0, n);
    const int bus = EngineRig::directOutBusOf (8);
    for (auto* rig : { &heardBefore, &silentBefore })
    {
        rig->enableDirectOuts ({ bus });
        rig->set ("grp_hi_on", 1);
        rig->set ("hih_mute", 1);
        rig->set ("hioct_fuzz", 0);
        rig->prepare();
    }
    for (int b = 0; b < 4; ++b)
    {
        heardBefore.process (n);
        silentBefore.process (n, 0.0f);
    }

    for (auto* rig : { &heardBefore, &silentBefore })
    {
        rig->set ("hioct_mute", 1);
        rig->process (n, 0.0f);
        rig->process (n, 0.0f);
        EXPECT_TRUE (rig->proc().engine.isOctaveShifterIdle());
        rig->set ("hioct_mute", 0);
    }

    const int channel = heardBefore.proc().getChannelIndexInProcessBlockBuffer (false, bus, 0);
    float peak = 0.0f;
    for (int b = 0; b < 6; ++b) // through the shifter's latency and beyond
    {
        const auto& heard = heardBefore.process (n);
        const auto& silent = silentBefore.process (n);
        peak = std::max (peak, heard.getMagnitude (channel, 0, n));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (heard.getSample (channel, i), silent.getSample (channel, i), 1.0e-6f) << "block " << b << " sample " << i;
    }
    EXPECT_GT (peak, 0.01f);
}

TEST (EngineFlow, PanLawSubAndMonoOutput)
{
    constexpr int n = 512;
    struct Case
    {
        const char* soloed;
        float pan;
        bool mono;
        float expectLeft, expectRight; // output / strip output
    };
    const float centre = 0.70710677f;
    const std::vector<Case> cases {
        { "lofx57", -1.0f, false, 1.0f, 0.0f },
        { "lofx57", 1.0f, false, 0.0f, 1.0f },
        { "lofx57", 0.0f, false, centre, centre },
        { "sub", -1.0f, false, centre, centre },
        { "lofx57", -1.0f, true, centre, 0.0f },
        { "usr1", 1.0f, true, centre, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.soloed) + " pan " + juce::String (c.pan) + (c.mono ? " mono" : " stereo"));
        EngineRig rig (48000.0, n, c.mono);
        const juce::String id (c.soloed);
        rig.set (id + "_solo", 1);
        rig.set (id + "_pan", c.pan);
        if (id == "usr1")
            rig.set ("usr1_active", 1);
        rig.prepare();
        rig.process (n);
        const auto& out = rig.process (n);

        // The strip's signal: the left output with the strip alone, panned hard left, on stereo
        // outputs (SUB stays centred).
        EngineRig reference (48000.0, n);
        reference.set (id + "_solo", 1);
        reference.set (id + "_pan", -1.0f);
        if (id == "usr1")
            reference.set ("usr1_active", 1);
        reference.prepare();
        reference.process (n);
        const auto& alone = reference.process (n);
        const float referenceLeft = id == "sub" ? centre : 1.0f;
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = alone.getSample (0, i) / referenceLeft;
        ASSERT_GT (peakOf (x.data(), n), 0.01f);

        for (int i = 0; i < n; i += 37)
        {
            ASSERT_NEAR (out.getSample (0, i), c.expectLeft * x[(size_t) i], 1.0e-5f);
            if (! c.mono)
            {
                ASSERT_NEAR (out.getSample (1, i), c.expectRight * x[(size_t) i], 1.0e-5f);
            }
        }
    }
}

// The direct out of MID 57 shows the fader gain sample by sample.
TEST (EngineFlow, FaderRampSpansOneBlockAndFirstBlockStartsAtTarget)
{
    MidFader mid;
    const float centre = 0.70710677f;
    const float low = centre * std::pow (10.0f, -1.0f);

    for (float g : mid.directGainsOfBlock())
        if (! std::isnan (g))
        {
            ASSERT_NEAR (g, low, 1.0e-5f) << "first block starts at its target";
        }

    mid.rig.set ("lofx57_gain", 0);
    const auto ramp = mid.directGainsOfBlock();
    for (int i = 0; i < MidFader::n; ++i)
        if (! std::isnan (ramp[(size_t) i]))
        {
            ASSERT_NEAR (ramp[(size_t) i], low + (centre - low) * (float) (i + 1) / (float) MidFader::n, 1.0e-5f) << i;
        }

    for (float g : mid.directGainsOfBlock())
        if (! std::isnan (g))
        {
            ASSERT_NEAR (g, centre, 1.0e-5f);
        }
}

// Each direct out carries what the main output carries with its strip soloed.
TEST (EngineFlow, EachDirectOutCarriesItsOwnStrip)
{
    constexpr int n = 256;
    const auto setUp = [] (EngineRig& rig)
    {
        rig.set ("grp_hi_on", 1);
        rig.set ("grp_room_on", 1);
        rig.set ("roomnear_gain", -6);
        rig.set ("roomfar_gain", -9);
        for (int s = 1; s < 10; ++s)
            rig.set (juce::String (TundrelProcessor::channels[(size_t) s].id) + "_pan", -0.9f + 0.2f * (float) s);
        rig.prepare();
        for (int b = 0; b < 8; ++b) // past the latency of the octave feed, which delays the dry strips
            rig.process (n);
    };
    EngineRig all (48000.0, n);
    EngineRig none (48000.0, n);
    all.enableDirectOuts ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    setUp (all);
    setUp (none);

    auto& outAll = all.process (n);
    const auto& outNone = none.process (n);

    for (int bus = 1; bus <= 10; ++bus)
    {
        const int strip = TundrelProcessor::displayOrder[(size_t) bus - 1];
        EngineRig alone (48000.0, n);
        alone.set (juce::String (TundrelProcessor::channels[(size_t) strip].id) + "_solo", 1);
        setUp (alone);
        const auto& soloed = alone.process (n);
        const auto direct = all.proc().getBusBuffer (outAll, false, bus);
        ASSERT_GT (soloed.getMagnitude (0, n), 0.0f) << "strip " << strip;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (direct.getSample (ch, i), soloed.getSample (ch, i), 1.0e-6f) << "bus " << bus << " channel " << ch;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (outAll.getSample (ch, i), outNone.getSample (ch, i)) << "the mix does not depend on the direct outs";
}

TEST (EngineFlow, EmptyBlockTakesNewGainsAndZeroesMeters)
{
    MidFader mid;
    auto& rig = mid.rig;
    mid.directGainsOfBlock();
    mid.directGainsOfBlock();
    EXPECT_GT (rig.level (3), 0.0f);

    rig.set ("lofx57_gain", 0);
    mid.directGainsOfBlock (0);
    for (int s = 0; s < TundrelProcessor::numStrips; ++s)
        EXPECT_EQ (rig.level (s), 0.0f);
    EXPECT_TRUE (std::isfinite (rig.proc().engine.loadMeasurer.getLoadAsProportion()));

    for (float g : mid.directGainsOfBlock())
        if (! std::isnan (g))
        {
            ASSERT_NEAR (g, 0.70710677f, 1.0e-5f) << "no ramp after the empty block";
        }
}

// A host block longer than announced renders as pieces of the prepared size, exactly like a
// host that sends those pieces itself.
TEST (EngineFlow, OversizedBlockRendersInPreparedPieces)
{
    constexpr int prepared = 64;
    EngineRig big (48000.0, prepared);
    EngineRig small (48000.0, prepared);
    for (auto* rig : { &big, &small })
    {
        rig->set ("grp_hi_on", 1);
        rig->set ("grp_room_on", 1);
        rig->set ("roomfar_gain", -6);
        rig->set ("lofx57_fuzz", 1);
        rig->prepare();
    }

    std::vector<float> bigOut, smallOut;
    for (int b = 0; b < 8; ++b)
    {
        const auto& out = big.process (10 * prepared);
        bigOut.insert (bigOut.end(), out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
        EXPECT_EQ (big.proc().engine.lastBlockSize.load(), 10 * prepared);
    }
    for (int b = 0; b < 80; ++b)
    {
        const auto& out = small.process (prepared);
        smallOut.insert (smallOut.end(), out.getReadPointer (0), out.getReadPointer (0) + prepared);
    }

    ASSERT_EQ (bigOut.size(), smallOut.size());
    EXPECT_GT (peakOf (bigOut.data(), (int) bigOut.size()), 0.01f);
    for (size_t i = 0; i < bigOut.size(); ++i)
        ASSERT_NEAR (bigOut[i], smallOut[i], 1.0e-6f) << i;
}

TEST (EngineFlow, PreparationWithoutRateOrBlockSizeUsesSafeDefaults)
{
    TundrelProcessor proc;
    proc.prepareToPlay (0.0, 0);
    EXPECT_EQ (proc.engine.preparedSampleRate(), 48000.0);
    EXPECT_EQ (proc.engine.preparedBlockSize(), 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear(); // a new buffer holds whatever the heap held
    juce::MidiBuffer midi;
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, enginetest::bassDI (48000.0, i));
    proc.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TEST (EngineFlow, ReportedLatencyFollowsTheOctaveFeed)
{
    struct Case
    {
        double rate;
        std::vector<std::pair<const char*, float>> params;
        int latency;
    };
    const std::vector<Case> cases {
        { 48000.0, {}, 1536 },
        { 44100.0, {}, 1411 },
        { 48000.0, { { "grp_hi_on", 0 } }, 0 },
        { 48000.0, { { "hioct_oct", 0 }, { "hih_oct", 0 } }, 0 },
        { 48000.0, { { "hioct_oct", 0 }, { "hih_mute", 1 } }, 0 },
        { 48000.0, { { "hioct_gain", -60 }, { "hih_gain", -60 } }, 1536 },
        { 48000.0, { { "grp_hi_on", 0 }, { "usr1_active", 1 }, { "usr1_cab", 8 }, { "usr1_gain", -60 } }, 1536 },
        { 48000.0, { { "grp_hi_on", 0 }, { "usr1_active", 1 }, { "usr1_cab", 8 }, { "grp_usr_on", 0 } }, 0 },
        { 48000.0, { { "grp_hi_on", 0 }, { "usr1_active", 1 }, { "usr1_cab", 4 } }, 0 },
    };

    for (const auto& c : cases)
    {
        EngineRig rig (c.rate, 256);
        rig.prepare();
        EXPECT_EQ (rig.proc().getLatencySamples(), 0) << "the HI group starts off";
        rig.set ("grp_hi_on", 1);
        rig.refresh();
        EXPECT_EQ (rig.proc().getLatencySamples(), c.rate == 48000.0 ? 1536 : 1411);
        for (const auto& [id, value] : c.params)
            rig.set (id, value);
        rig.refresh();
        EXPECT_EQ (rig.proc().getLatencySamples(), c.latency) << c.params.size() << " changes at " << c.rate;
    }
}

TEST (EngineFlow, TrimsAreTheTablesLinearGains)
{
    EXPECT_FLOAT_EQ (engine::dbToGain (TundrelProcessor::channels[0].trimDb), 0.7498942f);
    EXPECT_FLOAT_EQ (engine::dbToGain (TundrelProcessor::channels[8].trimDb), 14.288942f);
    EXPECT_FLOAT_EQ (engine::dbToGain (TundrelProcessor::channels[9].trimDb), 7.943283f);
}
