// The impulse-response loaders: which loads a parameter change causes (counted at the one place
// every load goes through), what the records say, and that the convolutions really end up
// holding what the records name, also while another thread processes them.

#include "EngineRig.h"
#include "IrCatalogue.h"
#include "engine/ir/ImpulseResponseLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace
{
using Slots = ImpulseResponseLoader::Convolutions;
using Records = ImpulseResponseLoader::Records;
// The document names its aliases Slots and Records. At the numbered lines, the convolutions form
// one index space: fixed strips from 0, then the three drive convolutions from irSlotFuzz, then
// two per user strip from irSlotUser.
constexpr int numUserStrips = strips::numUserStrips;
constexpr int blockSize = 256;
const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) blockSize, 1 };
// These are the three MID strips (fixed strips 3 to 5) and their three drive convolutions.
constexpr int midSlots[] { 3, 4, 5, Slots::irSlotFuzz, Slots::irSlotFuzz + 1, Slots::irSlotFuzz + 2 };
const char* const midVoicingIds[] { "lofx57_voicing", "lofx421_voicing", "lofxtwt_voicing" };

juce::String usr (int slot, const char* suffix) { return TundrelProcessor::usrId (slot) + suffix; }

using LoadCounts = std::array<int, Slots::numIrSlots>;

LoadCounts countsOf (const Records& records)
{
    LoadCounts c {};
    for (size_t s = 0; s < c.size(); ++s)
        c[s] = records.irLoadCounts[s].load();
    return c;
}

// Loads requested since `before`, per convolution.
LoadCounts loadsSince (const Records& records, const LoadCounts& before)
{
    auto now = countsOf (records);
    for (size_t s = 0; s < now.size(); ++s)
        now[s] -= before[s];
    return now;
}

int totalLoadsSince (const Records& records, const LoadCounts& before)
{
    int sum = 0;
    for (int n : loadsSince (records, before))
        sum += n;
    return sum;
}

// The loader on its own: the raw values of the parameters it reads, which a test sets like a
// host, and the convolutions it feeds.
struct LoaderRig
{
    std::atomic<float> ampFamily { 0.0f };
    std::atomic<float> voicing[3] {};
    std::atomic<float> active[numUserStrips] {}, cab[numUserStrips] {}, drive[numUserStrips] {};
    EngineParameters params;
    std::array<IrConvolution, strips::numFixedStrips> conv;
    std::array<IrConvolution, 3> fuzzConv;
    std::array<IrConvolution, 2 * numUserStrips> userConv;
    // The loader is declared after params and the three convolution arrays, so it is constructed
    // after the members it is handed.
    ImpulseResponseLoader loader { params, { conv, fuzzConv, userConv } };

    // Passing false skips prepare, so a test can see the state straight after construction.
    explicit LoaderRig (bool prepared = true)
    {
        params.ampFamilyParam.bind (&ampFamily, 0.0f);
        for (int k = 0; k < 3; ++k)
            params.driveSlotParams[k].voicing.bind (&voicing[k], 0.0f);
        for (int k = 0; k < numUserStrips; ++k)
        {
            params.usrActiveParam[k].bind (&active[k], 0.0f);
            params.usrCabParam[k].bind (&cab[k], 0.0f);
            params.usrDriveParam[k].bind (&drive[k], 0.0f);
        }
        if (prepared)
            loader.prepare (spec);
    }

    const Records& records() const { return loader.records(); }
    // This is built afresh on each call from the same arrays, so it always refers to the rig's own
    // convolutions.
    Slots convolutions() { return { conv, fuzzConv, userConv }; }
    LoadCounts counts() const { return countsOf (records()); }

    // Sets a raw value as the host would, then runs the refresh that follows a change.
    void change (std::atomic<float>& value, float plainValue)
    {
        value.store (plainValue);
        // Storing without refresh, as some tests do, changes the raw value but triggers no load.
        loader.refresh();
    }
};

// Decoded samples of what a lookup (irForChannel, dtIrData, ...) returns.
template <typename Lookup>
std::vector<float> decoded (Lookup&& lookup)
{
    int size = 0;
    const char* data = lookup (size);
    // A null lookup yields an empty vector. recordedResponse and expectEveryRecordHolds treat
    // empty as "nothing recorded".
    return data != nullptr ? ir_analysis::parseWav (data, (size_t) size).samples : std::vector<float> {};
}

std::vector<float> blendOf (int micSlot)
{
    double rate = 0.0;
    const auto buffer = dtBlendIr (micSlot, rate);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// The response the records say a MID or user convolution holds (empty when they name none).
std::vector<float> recordedResponse (const Records& records, int irSlot)
{
    if (irSlot >= Slots::irSlotUser)
    {
        // User convolutions come in pairs per strip, so strip k owns irSlotUser + 2k and the slot
        // after it. Both map to the same k here.
        const int k = (irSlot - Slots::irSlotUser) / 2;
        const int profile = records.userIrCab[k].load(), type = records.userIrType[k].load();
        // Type 2 is the average of the DT captures. Profile 4 maps to mic 0, as the user-strip
        // test shows by checking DIST 2 on profile 4 against blendOf(0).
        if (type == 2)
            return blendOf (profile - 4);
        return decoded ([&] (int& size) { return userCabIrData (profile, type == 1, size); });
    }

    const int family = records.currentAmpFamily.load();
    const bool drivePath = irSlot >= Slots::irSlotFuzz;
    const int k = drivePath ? irSlot - Slots::irSlotFuzz : irSlot - 3;
    // A DT family overrides the MID voicings: both MID and drive slots play capture k of that
    // family.
    if (family != 0)
        return decoded ([&] (int& size) { return dtIrData (family, k, size); });
    if (! drivePath)
        return decoded ([&] (int& size) { return irForChannel (3 + k, size); });
    // On the NeveStack family, only a drive slot whose blend is recorded plays the average.
    // Otherwise it plays its fixed drive cabinet.
    if (records.blendLoaded[k].load())
        return blendOf (k);
    return decoded ([&] (int& size) { return midDriveIrData (k, size); });
}

void processSilence (IrConvolution& c, juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
    c.process (buffer.getWritePointer (0), buffer.getNumSamples());
}

// The convolution's answer to a unit impulse, from a cleared state.
std::vector<float> impulseAnswer (IrConvolution& c, size_t length)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    c.reset();
    std::vector<float> out;
    // Only the first block carries the impulse. Blocks are appended until the length is reached
    // and the excess is trimmed. For example, a 24000-sample room takes 94 blocks, 24064 samples,
    // cut back to 24000.
    while (out.size() < length)
    {
        buffer.clear();
        if (out.empty())
            buffer.setSample (0, 0, 1.0f);
        c.process (buffer.getWritePointer (0), blockSize);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    out.resize (length);
    return out;
}

double similarity (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    // This is the cosine of the angle between the two responses over their common length, so it is
    // independent of scale. An all-zero side gives 0, which can never pass.
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// Whether the convolution plays `expected` (shape only: it normalises the level), giving its
// background loader time to swap a new response in.
::testing::AssertionResult plays (IrConvolution& c, const std::vector<float>& expected)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    double best = 0.0;
    // Up to 300 attempts with 10 ms sleeps give a background swap about three seconds. The best
    // score is kept across attempts, so one good answer is enough.
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        processSilence (c, buffer); // installs a response prepared meanwhile
        best = std::max (best, similarity (impulseAnswer (c, expected.size()), expected));
        if (best > 0.9999)
            return ::testing::AssertionSuccess();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return ::testing::AssertionFailure() << "best similarity " << best;
}

// Lets every response already handed to the convolutions be prepared by their loader threads
// and swapped in, so a check cannot pass on a response that is about to be replaced.
void settle (const Slots& convolutions)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    for (int round = 0; round < 40; ++round)
    {
        // Slot 0 is skipped because SUB has no response.
        for (int irSlot = 1; irSlot < Slots::numIrSlots; ++irSlot)
            processSilence (convolutions.at (irSlot), buffer);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

void expectEveryRecordHolds (const Records& records, const Slots& convolutions)
{
    settle (convolutions);
    // The MID records are checked directly. The user records are checked only where they name a
    // response, since inactive or RAW strips expect nothing.
    for (int irSlot : midSlots)
        EXPECT_TRUE (plays (convolutions.at (irSlot), recordedResponse (records, irSlot))) << "convolution " << irSlot;
    for (int k = 0; k < numUserStrips; ++k)
    {
        const int irSlot = Slots::irSlotUser + 2 * k;
        const auto expected = recordedResponse (records, irSlot);
        if (! expected.empty())
        {
            EXPECT_TRUE (plays (convolutions.at (irSlot), expected)) << "user strip " << k;
        }
    }
}
} // namespace

TEST (IrLoaders, ConstructionLoadsNothing)
{
    LoaderRig rig (false);
    // Before prepare, the family record is -1, which matches no family, and all three makeups are
    // unity gain.
    EXPECT_EQ (rig.records().currentAmpFamily.load(), -1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (rig.records().ampFamilyMakeup[k].load(), 1.0f);
    for (int loads : rig.counts())
        EXPECT_EQ (loads, 0);
}

TEST (IrLoaders, PreparationLoadsEveryStripAndTheRecordsHold)
{
    LoaderRig rig;
    EXPECT_EQ (rig.records().currentAmpFamily.load(), 0);
    for (int strip = 1; strip < strips::numFixedStrips; ++strip)
    {
        // Each of strips 1 to 8 loads exactly once during prepare.
        EXPECT_EQ (rig.counts()[(size_t) strip], 1) << strip;
        EXPECT_TRUE (plays (rig.conv[(size_t) strip], decoded ([&] (int& size) { return irForChannel (strip, size); }))) << strip;
    }
    EXPECT_EQ (rig.counts()[0], 0) << "SUB has no response";
    for (int k = 0; k < numUserStrips; ++k)
        EXPECT_EQ (rig.records().userIrCab[k].load(), -1) << "inactive user strips load nothing";
    expectEveryRecordHolds (rig.records(), rig.convolutions());
}

TEST (IrLoaders, AmpFamiliesAndTheirMakeups)
{
    LoaderRig rig;
    for (int family : { 3, 6, 9, 0, 12, 1 })
    {
        SCOPED_TRACE (family);
        rig.change (rig.ampFamily, (float) family);
        // Families above 6 fall back to 0. Of the values tried, 9 and 12 become 0 and the rest
        // stay as set.
        const int effective = family <= 6 ? family : 0;
        EXPECT_EQ (rig.records().currentAmpFamily.load(), effective);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ (rig.records().ampFamilyMakeup[k].load(),
                             std::pow (10.0f, ImpulseResponseLoader::ampFamilyMakeupDb[effective][k] / 20.0f));
    }
}

TEST (IrLoaders, AmpFamilyNineRefreshesAsNeveStack)
{
    LoaderRig rig;
    rig.change (rig.ampFamily, 2.0f);
    ASSERT_EQ (rig.records().currentAmpFamily.load(), 2);

    const auto before = rig.counts();
    rig.change (rig.ampFamily, 9.0f);
    EXPECT_EQ (rig.records().currentAmpFamily.load(), 0);
    for (int irSlot : midSlots)
        EXPECT_EQ (loadsSince (rig.records(), before)[(size_t) irSlot], 1) << irSlot;
    // A total of exactly 6 means the six MID convolutions each reloaded once and nothing else
    // loaded.
    EXPECT_EQ (totalLoadsSince (rig.records(), before), 6);
}

TEST (IrLoaders, NeveStackReloadsOnlyForDist2)
{
    LoaderRig rig;
    auto before = rig.counts();

    rig.change (rig.voicing[1], 1.0f); // FUZZ -> DIST 1: same drive cabinet
    EXPECT_EQ (totalLoadsSince (rig.records(), before), 0);

    rig.change (rig.voicing[1], 2.0f); // -> DIST 2: the three MID strips reload
    const auto loads = loadsSince (rig.records(), before);
    for (int irSlot : midSlots)
        EXPECT_EQ (loads[(size_t) irSlot], 1) << irSlot;
    EXPECT_EQ (totalLoadsSince (rig.records(), before), 6);
    // Only the changed voicing, index 1, records a loaded blend, even though all six MID
    // convolutions reloaded.
    EXPECT_FALSE (rig.records().blendLoaded[0].load());
    EXPECT_TRUE (rig.records().blendLoaded[1].load());
    EXPECT_FALSE (rig.records().blendLoaded[2].load());

    before = rig.counts();
    rig.change (rig.drive[0], 2.0f);
    EXPECT_EQ (totalLoadsSince (rig.records(), before), 0) << "a change elsewhere reloads nothing";

    expectEveryRecordHolds (rig.records(), rig.convolutions());
}

TEST (IrLoaders, Dist2CabinetIsTheMeanOfTheSixCaptures)
{
    for (int mic = 0; mic < 3; ++mic)
    {
        SCOPED_TRACE (mic);
        double rate = 0.0;
        const auto blend = dtBlendIr (mic, rate);
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (blend.getNumChannels(), 1);
        ASSERT_EQ (blend.getNumSamples(), 4096);

        // The reference mean is accumulated in double, dividing each capture by 6 as it is added,
        // and each blended sample must match within 1e-6.
        std::vector<double> mean (4096, 0.0);
        for (int family = 1; family <= 6; ++family)
        {
            const auto samples = decoded ([&] (int& size) { return dtIrData (family, mic, size); });
            for (size_t i = 0; i < mean.size(); ++i)
                mean[i] += samples[i] / 6.0;
        }
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (blend.getSample (0, i), mean[(size_t) i], 1.0e-6) << i;
    }

    double rate = 0.0;
    EXPECT_EQ (dtBlendIr (3, rate).getNumSamples(), 0) << "no such mic slot: empty";
}

TEST (IrLoaders, DtFamilyIgnoresVoicings)
{
    LoaderRig rig;
    rig.change (rig.ampFamily, 4.0f);
    const auto before = rig.counts();
    // Every voicing on every MID slot is changed four times while family 4 is active, and none of
    // it loads anything.
    for (int voicing : { 2, 1, 0, 2 })
        for (auto& mic : rig.voicing)
            rig.change (mic, (float) voicing);
    EXPECT_EQ (totalLoadsSince (rig.records(), before), 0);
}

TEST (IrLoaders, UserStripLoadsOnlyWhatItsProfileAndDriveNeed)
{
    LoaderRig rig;
    // This is user strip 1's first convolution. rig.userConv[2] in the loop below is the same
    // convolution.
    const int userSlot = Slots::irSlotUser + 2 * 1;
    const auto loadsOfSlot = [&] { return rig.counts()[(size_t) userSlot]; };

    // store without refresh, then a change on the same strip, shows that even a refresh sees
    // nothing to load while the strip is inactive.
    rig.cab[1].store (4.0f); // MID 57 while inactive: nothing
    rig.change (rig.drive[1], 1.0f);
    EXPECT_EQ (loadsOfSlot(), 0);
    EXPECT_EQ (rig.records().userIrCab[1].load(), -1);

    rig.change (rig.active[1], 1.0f); // switched active: loads
    EXPECT_EQ (loadsOfSlot(), 1);
    EXPECT_EQ (rig.records().userIrCab[1].load(), 4);
    // Drive 1 gives type 1, the drive variant. Drive 2 keeps that type, drive 3 gives the average
    // (type 2) and drive 0 the clean cabinet (type 0).
    EXPECT_EQ (rig.records().userIrType[1].load(), 1);

    struct Step { const char* name; std::atomic<float>& value; float to; int loads; int type; };
    const Step steps[] { { "FUZZ -> DIST 1: same variant", rig.drive[1], 2.0f, 0, 1 },
                         { "another strip's profile", rig.cab[2], 5.0f, 0, 1 },
                         { "DIST 2: the average", rig.drive[1], 3.0f, 1, 2 },
                         { "OFF: clean cabinet", rig.drive[1], 0.0f, 1, 0 },
                         { "ROOM NEAR", rig.cab[1], 9.0f, 1, 0 } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        const int before = loadsOfSlot();
        rig.change (s.value, s.to);
        EXPECT_EQ (loadsOfSlot() - before, s.loads);
        EXPECT_EQ (rig.records().userIrType[1].load(), s.type);
        if (s.type == 2)
        {
            EXPECT_TRUE (plays (rig.userConv[2], blendOf (0))) << "average of the six 57 captures";
        }
    }
    for (int other : { 0, 2, 3 })
        EXPECT_EQ (rig.counts()[(size_t) (Slots::irSlotUser + 2 * other)], 0);
    expectEveryRecordHolds (rig.records(), rig.convolutions());
}

TEST (IrLoaders, RecordsChangeOnlyWithARealLoad)
{
    LoaderRig rig;
    const auto loadsOfSlot = [&] { return rig.counts()[(size_t) Slots::irSlotUser]; };
    // The arguments are strip, profile and type, matching the user records userIrCab and
    // userIrType.
    rig.loader.loadUserIr (0, 5, 1);
    ASSERT_EQ (rig.records().userIrCab[0].load(), 5);
    const int before = loadsOfSlot();

    // Profile 2 is not one of the profiles 4 to 6 that map to a mic, so the average would be empty
    // and the records keep profile 5, type 1.
    rig.loader.loadUserIr (0, 2, 2); // an average of a profile without DT captures is empty: nothing loads
    EXPECT_EQ (loadsOfSlot(), before);
    EXPECT_EQ (rig.records().userIrCab[0].load(), 5);
    EXPECT_EQ (rig.records().userIrType[0].load(), 1);

    rig.loader.loadUserIr (0, 0, 0); // RAW needs no response: recorded, nothing loaded
    EXPECT_EQ (loadsOfSlot(), before);
    EXPECT_EQ (rig.records().userIrCab[0].load(), 0);
}

TEST (IrLoaders, PreparationSupersedesLoadsStillWaiting)
{
    LoaderRig rig;
    rig.change (rig.ampFamily, 3.0f); // queued for the audio thread, which has not run
    rig.ampFamily.store (0.0f);
    rig.loader.prepare (spec); // loads family 0 itself; the queued family 3 must not follow
    EXPECT_EQ (rig.records().currentAmpFamily.load(), 0);
    expectEveryRecordHolds (rig.records(), rig.convolutions());
}

// The processor's refresh after listened parameters changed, run as the host's message thread
// runs it.
TEST (IrLoaders, TheAsynchronousRefreshLoads)
{
    enginetest::EngineRig rig (spec.sampleRate, blockSize);
    rig.prepare();
    auto& p = rig.proc();
    const auto& records = p.engine.impulseResponses().records();
    const auto before = countsOf (records);
    rig.set ("amp_family", 5.0f);
    rig.set (usr (2, "_active"), 1.0f);
    rig.set (usr (2, "_cab"), 7.0f);
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (records.currentAmpFamily.load(), 5);
    EXPECT_EQ (records.userIrCab[2].load(), 7);
    // Family 5 reloads the six MID convolutions, and switching strip 2 active on profile 7 adds
    // one user load, giving 7.
    EXPECT_EQ (totalLoadsSince (records, before), 7);
}

namespace
{
void waitForAnotherBlock (const std::atomic<int>& blocks)
{
    const int seen = blocks.load();
    // The wait is at most about 5 s. A timeout does not fail, because the final EXPECT on the
    // block count covers a stalled audio thread.
    for (int wait = 0; wait < 5000 && blocks.load() == seen; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// The message thread flips the amp family, the MID voicings and the user strips' profiles,
// drives and switches hundreds of times (`set` writes one, `refresh` runs what follows changes)
// while `processOneBlock` runs on an audio thread.
struct StressChanges
{
    std::function<void (const juce::String& id, float value)> set;
    std::function<void()> refresh;
};

void stressRefreshes (const StressChanges& changes, const std::function<void()>& processOneBlock)
{
    // Every user strip starts active, so the random changes to their profiles and drives lead to
    // real loads.
    for (int k = 0; k < numUserStrips; ++k)
        changes.set (usr (k, "_active"), 1.0f);
    changes.refresh();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        while (running.load())
        {
            processOneBlock();
            blocks.fetch_add (1);
        }
    });

    // The fixed seed makes the sequence of changes, refreshes and sleeps the same on every run.
    juce::Random random (1234);
    for (int i = 0; i < 600; ++i)
    {
        const int k = random.nextInt (numUserStrips);
        switch (random.nextInt (6))
        {
            // nextInt(8) includes 7, which the loader treats as family 0. nextInt(11) covers
            // profiles 0 to 10, and drive takes 0 to 3.
            case 0: changes.set ("amp_family", (float) random.nextInt (8)); break;
            case 1: changes.set (midVoicingIds[random.nextInt (3)], (float) random.nextInt (3)); break;
            case 2: changes.set (usr (k, "_cab"), (float) random.nextInt (11)); break;
            case 3: changes.set (usr (k, "_drive"), (float) random.nextInt (4)); break;
            // A strip is switched off one time in four.
            case 4: changes.set (usr (k, "_active"), random.nextInt (4) == 0 ? 0.0f : 1.0f); break;
            default: break;
        }
        // Refreshing on about one step in three lets several changes pile up before the loader
        // sees them.
        if (random.nextInt (3) == 0)
            changes.refresh();
        if (random.nextInt (8) == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2000)));
        if (i % 20 == 19) // keeps the blocks interleaved with the refreshes on a slow machine too
            waitForAnotherBlock (blocks);
    }
    // The final refresh applies whatever the last steps set, so the records match the final
    // values.
    changes.refresh();

    running.store (false);
    audio.join();
    // More than 10 blocks shows that the audio thread actually ran alongside the refreshes.
    EXPECT_GT (blocks.load(), 10);
}
} // namespace

// Every convolution must end up playing what its record names.
TEST (IrLoaders, StressedRefreshesLeaveEveryConvolutionHoldingItsRecord)
{
    LoaderRig rig;
    std::map<juce::String, std::atomic<float>*> raw { { "amp_family", &rig.ampFamily } };
    for (int k = 0; k < 3; ++k)
        raw[midVoicingIds[k]] = &rig.voicing[k];
    for (int k = 0; k < numUserStrips; ++k)
    {
        raw[usr (k, "_active")] = &rig.active[k];
        raw[usr (k, "_cab")] = &rig.cab[k];
        raw[usr (k, "_drive")] = &rig.drive[k];
    }

    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::Random noise (7);
    // raw.at throws on an unknown id, so every id that stressRefreshes sets must be mapped above.
    stressRefreshes ({ [&] (const juce::String& id, float value) { raw.at (id)->store (value); }, [&] { rig.loader.refresh(); } },
                     [&]
                     {
                         // Each block pushes fresh noise through every convolution except SUB's,
                         // so any convolution can be swapping in a response while it processes.
                         for (int irSlot = 1; irSlot < Slots::numIrSlots; ++irSlot)
                         {
                             for (int i = 0; i < blockSize; ++i)
                                 buffer.setSample (0, i, noise.nextFloat() - 0.5f);
                             rig.convolutions().at (irSlot).process (buffer.getWritePointer (0), blockSize);
                         }
                     });
    expectEveryRecordHolds (rig.records(), rig.convolutions());
}

// Heard from outside: once the strips have had time to take their responses and settle, a
// processor sounds like a fresh one prepared with its parameters (same input, every output).
void expectSoundsLikeAFreshProcessor (enginetest::EngineRig& played)
{
    enginetest::EngineRig fresh (played.sampleRate, played.blockSize);
    juce::MemoryBlock state;
    played.proc().getStateInformation (state);
    // Copying the state makes the fresh processor start from the same parameter values that the
    // stressed one ended with.
    fresh.proc().setStateInformation (state.getData(), (int) state.getSize());
    fresh.prepare();
    // Aligning the positions means anything that depends on the playback position matches between
    // the two processors.
    fresh.position = played.position;

    // The settling time is 2 s. At 48 kHz with 256-sample blocks that is 375 blocks for each
    // processor.
    const int settleBlocks = (int) (2.0 * played.sampleRate / blockSize);
    for (int b = 0; b < settleBlocks; ++b)
    {
        played.process (blockSize);
        fresh.process (blockSize);
    }
    float worst = 0.0f, peak = 0.0f;
    for (int b = 0; b < 8; ++b)
    {
        const auto& heard = played.process (blockSize);
        const auto& expected = fresh.process (blockSize);
        for (int ch = 0; ch < heard.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                worst = std::max (worst, std::abs (heard.getSample (ch, i) - expected.getSample (ch, i)));
                peak = std::max (peak, std::abs (expected.getSample (ch, i)));
            }
    }
    // The output peak must exceed 0.01 so silence cannot pass. The worst sample difference over
    // the 8 compared blocks must stay under 0.1 % of that peak.
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (worst, 1.0e-3f * peak);
}

// Every strip sounds, the MID strips through their drive cabinets, so every convolution is heard.
TEST (IrLoaders, StressedRefreshesDuringTheProcessorsOwnBlocks)
{
    enginetest::EngineRig rig (spec.sampleRate, blockSize);
    enginetest::apply (rig, enginetest::fullRig());
    rig.set (strips::groupPowerId (strips::hiGroup), 0.0f);
    rig.prepare();
    // Here the changes go through the processor's own parameters and its asynchronous update,
    // while the audio thread runs the processor's full blocks.
    stressRefreshes ({ [&] (const juce::String& id, float value) { rig.set (id, value); }, [&] { rig.proc().handleUpdateNowIfNeeded(); } },
                     [&] { rig.process (blockSize); });
    expectSoundsLikeAFreshProcessor (rig);
}
