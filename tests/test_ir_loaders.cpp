// The impulse-response loaders: which loads a parameter change causes (counted at the one place
// every load goes through), what the records say, and that the convolutions really end up
// holding what the records name, also while another thread processes them.

#include "EngineRig.h"
#include "IrCatalogue.h"
#include "engine/ImpulseResponses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// One block length serves the rig, every scratch buffer and the impulse checks, so an impulse
// answer always grows in steps of 256 samples.
constexpr int blockSize = 256;
// Mono at 48 kHz; IrRig prepares the responses with it, and PreparationSupersedesLoadsStillWaiting
// prepares again with the same spec.
const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) blockSize, 1 };
// The six MID convolutions: slots 3 to 5 are the clean path and the three from irSlotFuzz the
// drive path, both indexed by mic k = 0..2 in recordedResponse. A family change is expected to
// reload exactly these six.
constexpr int midSlots[] { 3, 4, 5, Engine::irSlotFuzz, Engine::irSlotFuzz + 1, Engine::irSlotFuzz + 2 };
// In the same k order as blendLoaded: setting lofx421_voicing to DIST 2 sets blendLoaded[1] in
// NeveStackReloadsOnlyForDist2.
const char* const midVoicingIds[] { "lofx57_voicing", "lofx421_voicing", "lofxtwt_voicing" };

// Builds a user strip's parameter id from the processor's per-slot prefix, e.g. usr (1, "_cab").
juce::String usr (int slot, const char* suffix) { return TundrelProcessor::usrId (slot) + suffix; }

// A rig whose engine has its responses prepared but whose processor is not prepared and has run no
// block; tests that need processing call prepare() themselves.
struct IrRig : enginetest::EngineRig
{
    IrRig() : EngineRig (spec.sampleRate, (int) spec.maximumBlockSize) { proc().engine.prepareImpulseResponses (spec); }

    // A snapshot of the engine's cumulative load counters, one per convolution, to be subtracted
    // later by loadsSince.
    std::array<int, Engine::numIrSlots> counts() const
    {
        std::array<int, Engine::numIrSlots> c {};
        for (int s = 0; s < Engine::numIrSlots; ++s)
            c[(size_t) s] = processor->engine.irLoadsRequested (s);
        return c;
    }

    // Loads requested since `before`, per convolution.
    std::array<int, Engine::numIrSlots> loadsSince (const std::array<int, Engine::numIrSlots>& before) const
    {
        auto now = counts();
        for (size_t s = 0; s < now.size(); ++s)
            now[s] -= before[s];
        return now;
    }

    // Sums the per-convolution differences, e.g. 6 after an amp family change that reloads only
    // the MID convolutions.
    int totalLoadsSince (const std::array<int, Engine::numIrSlots>& before) const
    {
        int sum = 0;
        for (int n : loadsSince (before))
            sum += n;
        return sum;
    }
};

// Decoded samples of what a lookup (irForChannel, dtIrData, ...) returns.
template <typename Lookup>
std::vector<float> decoded (Lookup&& lookup)
{
    // The lookup writes the byte count into size and returns the WAV bytes; a null pointer gives
    // an empty vector, which recordedResponse callers read as "no response named".
    int size = 0;
    const char* data = lookup (size);
    return data != nullptr ? ir_analysis::parseWav (data, (size_t) size).samples : std::vector<float> {};
}

// Copies channel 0 of the DIST 2 average for a mic slot; a slot with no captures gives an empty
// buffer (slot 3 in Dist2CabinetIsTheMeanOfTheSixCaptures), so an empty vector.
std::vector<float> blendOf (int micSlot)
{
    double rate = 0.0;
    const auto buffer = dtBlendIr (micSlot, rate);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// The response the records say a MID or user convolution holds (empty when they name none).
std::vector<float> recordedResponse (const TundrelProcessor& p, int irSlot)
{
    if (irSlot >= Engine::irSlotUser)
    {
        // User convolutions come two slots per strip, so irSlotUser + 2 maps to strip 1; only the
        // even slot of each pair is checked by expectEveryRecordHolds.
        const int k = (irSlot - Engine::irSlotUser) / 2;
        const int profile = p.engine.userIrCab[k].load(), type = p.engine.userIrType[k].load();
        // Type 2 is the DIST 2 average: profile 4 (MID 57) maps to mic slot 0, matching
        // UserStripLoadsOnlyWhatItsProfileAndDriveNeed. Otherwise type 1 picks the drive variant
        // and type 0 the clean cabinet.
        if (type == 2)
            return blendOf (profile - 4);
        return decoded ([&] (int& size) { return userCabIrData (profile, type == 1, size); });
    }

    // The MID record depends on the amp family first: any nonzero family puts the same capture for
    // mic k on both the clean and the drive path.
    const int family = p.engine.currentAmpFamily.load();
    const bool drivePath = irSlot >= Engine::irSlotFuzz;
    const int k = drivePath ? irSlot - Engine::irSlotFuzz : irSlot - 3;
    if (family != 0)
        return decoded ([&] (int& size) { return dtIrData (family, k, size); });
    // With family 0 the clean path holds the fixed strip's own response, irForChannel (3 + k), and
    // the drive path either the DIST 2 average or user profile 4 + k's drive variant.
    if (! drivePath)
        return decoded ([&] (int& size) { return irForChannel (3 + k, size); });
    if (p.engine.blendLoaded[k].load())
        return blendOf (k);
    return decoded ([&] (int& size) { return userCabIrData (4 + k, true, size); });
}

// The block of silence produces nothing to check; it only gives the convolution a process call in
// which to install a response its loader has finished.
void processSilence (IrConvolution& c, juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
    c.process (buffer.getWritePointer (0), buffer.getNumSamples());
}

// The convolution's answer to a unit impulse, from a cleared state.
std::vector<float> impulseAnswer (IrConvolution& c, size_t length)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    // Reset first so the tail of earlier audio cannot leak into the answer. The impulse goes only
    // into the first block, and whole blocks are collected until the length is reached, e.g. 4096
    // samples take 16 blocks of 256 and 300 samples take two, trimmed to 300.
    c.reset();
    std::vector<float> out;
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

// Normalised correlation over the common prefix: b = 2a gives ab = 2aa and bb = 4aa, so 2aa / sqrt
// (4aa^2) = 1, which is why the level does not matter. An all-zero side gives 0 and an inverted
// copy gives -1.
double similarity (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// Whether the convolution plays `expected` (shape only: it normalises the level), giving its
// background loader time to swap a new response in.
::testing::AssertionResult plays (IrConvolution& c, const std::vector<float>& expected)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    double best = 0.0;
    // Up to 300 tries with 10 ms between them, so a response has roughly three seconds to arrive;
    // the best score so far is kept and 0.9999 counts as a match.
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
void settle (TundrelProcessor& p)
{
    juce::AudioBuffer<float> buffer (1, blockSize);
    // 40 rounds of 10 ms; slot 0 is skipped because SUB has no response
    // (PreparationLoadsEveryStripAndTheRecordsHold).
    for (int round = 0; round < 40; ++round)
    {
        for (int irSlot = 1; irSlot < Engine::numIrSlots; ++irSlot)
            processSilence (p.engine.convolutionAt (irSlot), buffer);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

void expectEveryRecordHolds (TundrelProcessor& p)
{
    settle (p);
    for (int irSlot : midSlots)
        EXPECT_TRUE (plays (p.engine.convolutionAt (irSlot), recordedResponse (p, irSlot))) << "convolution " << irSlot;
    for (int k = 0; k < TundrelProcessor::numUserStrips; ++k)
    {
        // Only strips whose record names a response are checked; a strip recorded as RAW or never
        // loaded gives an empty expectation.
        const int irSlot = Engine::irSlotUser + 2 * k;
        const auto expected = recordedResponse (p, irSlot);
        if (! expected.empty())
        {
            EXPECT_TRUE (plays (p.engine.convolutionAt (irSlot), expected)) << "user strip " << k;
        }
    }
}
} // namespace

TEST (IrLoaders, ConstructionLoadsNothing)
{
    enginetest::EngineRig rig;
    // Before any preparation the family reads -1 and the makeups unity, and no load has been
    // requested anywhere.
    EXPECT_EQ (rig.proc().engine.currentAmpFamily.load(), -1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (rig.proc().engine.ampFamilyMakeup[k].load(), 1.0f);
    for (int s = 0; s < Engine::numIrSlots; ++s)
        EXPECT_EQ (rig.proc().engine.irLoadsRequested (s), 0);
}

TEST (IrLoaders, PreparationLoadsEveryStripAndTheRecordsHold)
{
    IrRig rig;
    auto& p = rig.proc();
    EXPECT_EQ (p.engine.currentAmpFamily.load(), 0);
    for (int strip = 1; strip < TundrelProcessor::numFixedStrips; ++strip)
    {
        EXPECT_EQ (p.engine.irLoadsRequested (strip), 1) << strip;
        // Fixed strips from 1 upward each load once at preparation and must play exactly their
        // channel's response.
        EXPECT_TRUE (plays (p.engine.conv[(size_t) strip], decoded ([&] (int& size) { return irForChannel (strip, size); }))) << strip;
    }
    EXPECT_EQ (p.engine.irLoadsRequested (0), 0) << "SUB has no response";
    for (int k = 0; k < TundrelProcessor::numUserStrips; ++k)
        EXPECT_EQ (p.engine.userIrCab[k].load(), -1) << "inactive user strips load nothing";
    expectEveryRecordHolds (p);
}

TEST (IrLoaders, AmpFamiliesAndTheirMakeups)
{
    IrRig rig;
    auto& p = rig.proc();
    for (int family : { 3, 6, 9, 0, 12, 1 })
    {
        SCOPED_TRACE (family);
        rig.set ("amp_family", (float) family);
        rig.refresh();
        // Families above 6 fall back to 0, so 9 and 12 give NEVE STACK and its makeups; each
        // makeup is 10^(dB/20) from the engine's table.
        const int effective = family <= 6 ? family : 0;
        EXPECT_EQ (p.engine.currentAmpFamily.load(), effective);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ (p.engine.ampFamilyMakeup[k].load(), std::pow (10.0f, Engine::ampFamilyMakeupDb[effective][k] / 20.0f));
    }
}

TEST (IrLoaders, AmpFamilyNineRefreshesAsNeveStack)
{
    IrRig rig;
    auto& p = rig.proc();
    rig.set ("amp_family", 2.0f);
    rig.refresh();
    ASSERT_EQ (p.engine.currentAmpFamily.load(), 2);

    // From family 2, the fallback to 0 must reload each of the six MID convolutions once and
    // nothing else, which a total of exactly 6 confirms.
    const auto before = rig.counts();
    rig.set ("amp_family", 9.0f);
    rig.refresh();
    EXPECT_EQ (p.engine.currentAmpFamily.load(), 0);
    for (int irSlot : midSlots)
        EXPECT_EQ (rig.loadsSince (before)[(size_t) irSlot], 1) << irSlot;
    EXPECT_EQ (rig.totalLoadsSince (before), 6);
}

TEST (IrLoaders, NeveStackReloadsOnlyForDist2)
{
    IrRig rig;
    auto& p = rig.proc();
    auto before = rig.counts();

    // Starting from family 0, a voicing change that keeps the drive cabinet requests no load.
    rig.set ("lofx421_voicing", 1.0f); // FUZZ -> DIST 1: same drive cabinet
    rig.refresh();
    EXPECT_EQ (rig.totalLoadsSince (before), 0);

    rig.set ("lofx421_voicing", 2.0f); // -> DIST 2: the three MID strips reload
    rig.refresh();
    const auto loads = rig.loadsSince (before);
    for (int irSlot : midSlots)
        EXPECT_EQ (loads[(size_t) irSlot], 1) << irSlot;
    EXPECT_EQ (rig.totalLoadsSince (before), 6);
    // Only the MID strip whose voicing reached DIST 2 switches its drive path to the average.
    EXPECT_FALSE (p.engine.blendLoaded[0].load());
    EXPECT_TRUE (p.engine.blendLoaded[1].load());
    EXPECT_FALSE (p.engine.blendLoaded[2].load());

    before = rig.counts();
    rig.set ("lofx57_gain", -3.0f);
    rig.refresh();
    EXPECT_EQ (rig.totalLoadsSince (before), 0) << "an unrelated change reloads nothing";

    expectEveryRecordHolds (p);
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

        // The expected blend is the per-sample mean of families 1 to 6 for this mic, over the
        // blend's 4096 samples at 48 kHz, within 1e-6.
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

// With a DT family loaded the MID records ignore voicings (see recordedResponse), so cycling every
// voicing through DIST 2 and back must request nothing.
TEST (IrLoaders, DtFamilyIgnoresVoicings)
{
    IrRig rig;
    rig.set ("amp_family", 4.0f);
    rig.refresh();
    const auto before = rig.counts();
    for (int voicing : { 2, 1, 0, 2 })
        for (const char* id : midVoicingIds)
        {
            rig.set (id, (float) voicing);
            rig.refresh();
        }
    EXPECT_EQ (rig.totalLoadsSince (before), 0);
}

TEST (IrLoaders, UserStripLoadsOnlyWhatItsProfileAndDriveNeed)
{
    IrRig rig;
    auto& p = rig.proc();
    // Strip 1's convolution sits at irSlotUser + 2; the other strips' slots are checked untouched
    // at the end.
    const int userSlot = Engine::irSlotUser + 2 * 1;
    const auto loadsOfSlot = [&] { return p.engine.irLoadsRequested (userSlot); };

    rig.set (usr (1, "_cab"), 4.0f); // MID 57 while inactive: nothing
    rig.set (usr (1, "_drive"), 1.0f);
    rig.refresh();
    // While the strip is inactive its profile and drive are not acted on, and its record stays at
    // -1.
    EXPECT_EQ (loadsOfSlot(), 0);
    EXPECT_EQ (p.engine.userIrCab[1].load(), -1);

    rig.set (usr (1, "_active"), 1.0f); // switched active: loads
    rig.refresh();
    EXPECT_EQ (loadsOfSlot(), 1);
    EXPECT_EQ (p.engine.userIrCab[1].load(), 4);
    EXPECT_EQ (p.engine.userIrType[1].load(), 1);

    struct Step { const char* suffix; float value; int loads; int type; };
    const Step steps[] { { "_drive", 2.0f, 0, 1 },  // FUZZ -> DIST 1: same variant
                         { "_width", 1.0f, 0, 1 },  // width changes no response
                         { "_drive", 3.0f, 1, 2 },  // DIST 2: the average
                         { "_drive", 0.0f, 1, 0 },  // OFF: clean cabinet
                         { "_cab", 9.0f, 1, 0 } };  // ROOM NEAR
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.suffix) + " " + juce::String (s.value));
        const int before = loadsOfSlot();
        rig.set (usr (1, s.suffix), s.value);
        rig.refresh();
        EXPECT_EQ (loadsOfSlot() - before, s.loads);
        EXPECT_EQ (p.engine.userIrType[1].load(), s.type);
        if (s.type == 2)
        {
            // While the type is 2, strip 1's convolution must be playing the average of the six 57
            // captures.
            EXPECT_TRUE (plays (p.engine.userConv[2], blendOf (0))) << "average of the six 57 captures";
        }
    }
    for (int other : { 0, 2, 3 })
        EXPECT_EQ (p.engine.irLoadsRequested (Engine::irSlotUser + 2 * other), 0);
    expectEveryRecordHolds (p);
}

TEST (IrLoaders, RecordsChangeOnlyWithARealLoad)
{
    IrRig rig;
    auto& p = rig.proc();
    // Calls the loader directly to see how the records follow loads: strip 0 starts on profile 5
    // with type 1.
    p.engine.loadUserIr (0, 5, 1);
    ASSERT_EQ (p.engine.userIrCab[0].load(), 5);
    const int before = p.engine.irLoadsRequested (Engine::irSlotUser);

    p.engine.loadUserIr (0, 2, 2); // an average of a profile without DT captures is empty: nothing loads
    EXPECT_EQ (p.engine.irLoadsRequested (Engine::irSlotUser), before);
    EXPECT_EQ (p.engine.userIrCab[0].load(), 5);
    EXPECT_EQ (p.engine.userIrType[0].load(), 1);

    p.engine.loadUserIr (0, 0, 0); // RAW needs no response: recorded, nothing loaded
    EXPECT_EQ (p.engine.irLoadsRequested (Engine::irSlotUser), before);
    EXPECT_EQ (p.engine.userIrCab[0].load(), 0);
}

// Runs the refresh through the processor's asynchronous update instead of refresh(); 7 loads are
// the six MID convolutions plus strip 2's one.
TEST (IrLoaders, TheAsynchronousRefreshLoads)
{
    IrRig rig;
    auto& p = rig.proc();
    const auto before = rig.counts();
    rig.set ("amp_family", 5.0f);
    rig.set (usr (2, "_active"), 1.0f);
    rig.set (usr (2, "_cab"), 7.0f);
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (p.engine.currentAmpFamily.load(), 5);
    EXPECT_EQ (p.engine.userIrCab[2].load(), 7);
    EXPECT_EQ (rig.totalLoadsSince (before), 7);
}

TEST (IrLoaders, PreparationSupersedesLoadsStillWaiting)
{
    IrRig rig;
    auto& p = rig.proc();
    rig.set ("amp_family", 3.0f);
    rig.refresh(); // queued for the audio thread, which has not run
    rig.set ("amp_family", 0.0f);
    p.engine.prepareImpulseResponses (spec); // loads family 0 itself; the queued family 3 must not follow
    EXPECT_EQ (p.engine.currentAmpFamily.load(), 0);
    expectEveryRecordHolds (p);
}

namespace
{
void waitForAnotherBlock (const std::atomic<int>& blocks)
{
    const int seen = blocks.load();
    for (int wait = 0; wait < 5000 && blocks.load() == seen; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// The message thread flips the amp family, the MID voicings and the user strips' profiles,
// drives and switches hundreds of times while `processOneBlock` runs on an audio thread; then
// every convolution must play what its record names.
void stressRefreshes (IrRig& rig, const std::function<void()>& processOneBlock)
{
    auto& p = rig.proc();
    // Every user strip starts active so their convolutions have responses to fight over.
    for (int k = 0; k < TundrelProcessor::numUserStrips; ++k)
        rig.set (usr (k, "_active"), 1.0f);
    rig.refresh();

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // This thread stands in for the audio thread and counts blocks so the loop below can wait for
    // progress.
    std::thread audio ([&]
    {
        while (running.load())
        {
            processOneBlock();
            blocks.fetch_add (1);
        }
    });

    juce::Random random (1234);
    for (int i = 0; i < 600; ++i)
    {
        const int k = random.nextInt (TundrelProcessor::numUserStrips);
        switch (random.nextInt (6))
        {
            // Families 0 to 7 include 7, which falls back to 0; cabinets 0 to 10, drives 0 to 3,
            // and a one-in-four chance of switching a strip off. Case 5 changes nothing.
            case 0: rig.set ("amp_family", (float) random.nextInt (8)); break;
            case 1: rig.set (midVoicingIds[random.nextInt (3)], (float) random.nextInt (3)); break;
            case 2: rig.set (usr (k, "_cab"), (float) random.nextInt (11)); break;
            case 3: rig.set (usr (k, "_drive"), (float) random.nextInt (4)); break;
            case 4: rig.set (usr (k, "_active"), random.nextInt (4) == 0 ? 0.0f : 1.0f); break;
            default: break;
        }
        // Refreshing only about one iteration in three lets several changes pile up into one
        // refresh.
        if (random.nextInt (3) == 0)
            p.handleUpdateNowIfNeeded();
        if (random.nextInt (8) == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2000)));
        if (i % 20 == 19) // keeps the blocks interleaved with the refreshes on a slow machine too
            waitForAnotherBlock (blocks);
    }
    // A last refresh makes the records reflect the final settings before the audio thread stops.
    p.handleUpdateNowIfNeeded();

    running.store (false);
    audio.join();
    // More than 10 blocks shows the audio thread really ran during the changes; the records are
    // checked after the join, with no other thread processing.
    EXPECT_GT (blocks.load(), 10);

    expectEveryRecordHolds (p);
}
} // namespace

TEST (IrLoaders, StressedRefreshesLeaveEveryConvolutionHoldingItsRecord)
{
    IrRig rig;
    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::Random noise (7);
    // Each block feeds fresh noise straight through every convolution from slot 1 on, skipping
    // SUB's slot 0.
    stressRefreshes (rig, [&]
    {
        auto& p = rig.proc();
        for (int irSlot = 1; irSlot < Engine::numIrSlots; ++irSlot)
        {
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, noise.nextFloat() - 0.5f);
            p.engine.convolutionAt (irSlot).process (buffer.getWritePointer (0), blockSize);
        }
    });
}

TEST (IrLoaders, StressedRefreshesDuringTheProcessorsOwnBlocks)
{
    IrRig rig;
    // Fully prepared, so each block goes through the processor's own processing while the
    // refreshes land.
    rig.prepare();
    stressRefreshes (rig, [&] { rig.process (blockSize); });
}
