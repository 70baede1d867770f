#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

#include "engine/EngineParameters.h"
#include "engine/StripLayout.h"
#include "engine/ir/BlockingWorker.h"
#include "engine/ir/ImpulseResponses.h"
#include "engine/ir/IrConvolution.h"

// Decides which response each cabinet and room convolution holds and hands it over: the fixed
// strips', the amp family's on the MID strips (clean and driven paths) and each active user
// strip's for its profile and drive. It reads the parameters' raw values, loads only what a
// change needs and keeps a record of what it loaded.
//
// Threads: preparation (host's thread, nothing processing) and the refresh (message thread) are
// serialised by a lock the audio thread never takes. The audio thread reads the records, and
// offline it may wait on `installUserCabinetOffline` for a response it must not load itself.
class ImpulseResponseLoader
{
public:
    static constexpr int numFixedStrips = strips::numFixedStrips, numUserStrips = strips::numUserStrips;
    static constexpr int numMidStrips = 3;

    // The convolutions it feeds; the engine owns and plays them.
    struct Convolutions
    {
        std::array<IrConvolution, numFixedStrips>& conv;
        std::array<IrConvolution, numMidStrips>& fuzzConv;          // the MID strips' driven paths
        std::array<IrConvolution, 2 * numUserStrips>& userConv;     // two per user strip, the first plays

        // The 21 convolutions numbered as one: conv 0..9, fuzzConv 10..12, userConv 13..20.
        static constexpr int irSlotFuzz = numFixedStrips, irSlotUser = irSlotFuzz + numMidStrips;
        static constexpr int numIrSlots = irSlotUser + 2 * numUserStrips;
        IrConvolution& at (int irSlot) const noexcept;
        // How each convolution is prepared: the longest response it may hold (the fixed strips
        // only ever hold their own kind, a user strip any), and its stagger, which sets apart the
        // blocks in which convolutions of the same kind do their coarse work.
        static double longestSecondsOf (int irSlot) noexcept;
        static double staggerOf (int irSlot) noexcept;
    };

    // What has been loaded; the loader alone writes it, any thread may read it.
    struct Records
    {
        std::atomic<int> currentAmpFamily { -1 };
        std::atomic<float> ampFamilyMakeup[numMidStrips] { { 1.0f }, { 1.0f }, { 1.0f } };
        std::atomic<bool> blendLoaded[numMidStrips] { { false }, { false }, { false } };
        std::atomic<int> userIrCab[numUserStrips] { { -1 }, { -1 }, { -1 }, { -1 } };
        std::atomic<int> userIrType[numUserStrips] { { 0 }, { 0 }, { 0 }, { 0 } };
        std::atomic<int> userIrLength[numUserStrips] {};   // the loaded response as the convolution plays it
        std::array<std::atomic<int>, Convolutions::numIrSlots> irLoadCounts {};
    };

    // The MID strips' makeup in dB under amp family 0..6, per mic slot.
    static const float ampFamilyMakeupDb[strips::numAmpFamilies][numMidStrips];

    ImpulseResponseLoader (const EngineParameters& parametersToRead, Convolutions convolutionsToFeed);

    // Host's thread while nothing processes: loads the fixed strips' responses, the amp family's
    // and the active user strips', and prepares every convolution for the rate and block size.
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Message thread, after listened parameters changed: loads what the changes need.
    void refresh();

    void loadAmpFamily (int family);
    void loadUserIr (int slot, int profile, int type);

    // Audio thread, offline only: has the user strip's wanted response loaded and built on the
    // loader's own thread and waits for it. Allocates nothing on the calling thread.
    void installUserCabinetOffline (int slot) noexcept { offlineLoader.runAndWait (slot); }

    const Records& records() const noexcept { return loaded; }
    // Whether a response handed to the convolution still waits for the audio thread (a snapshot).
    bool isWaiting (int irSlot) const noexcept { return feeds.at (irSlot).isWaiting(); }
    // Whether the user strip's convolution has been handed `profile`'s response and is not still
    // building it. Any thread.
    bool userCabinetDelivered (int slot, int profile) const noexcept;
    // Audio thread: whether the user strip's convolution plays a response of the loaded one's
    // length (a response handed over is built in the background, the old one plays meanwhile).
    bool playsLoadedLength (int slot) const noexcept;

private:
    const EngineParameters& params;
    Convolutions feeds;
    Records loaded;
    double sampleRate = 48000.0;
    juce::CriticalSection irLoadLock; // preparation against the refresh; never the audio thread
    bool irLoadsDirect = false;       // while preparing: nothing processes, loads go straight in
    BlockingWorker offlineLoader { [this] (int slot) { installUserCabinetNow (slot); } };

    void requestIrLoad (int irSlot, IrLoad&& load);
    void refreshAmpFamily();
    void refreshUserIRs();
    void installUserCabinetNow (int slot);
    int ampFamilyChoice() const;
    int midVoicing (int micSlot) const;
    void userIrWanted (int slot, int& profile, int& type) const;

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseLoader)
};
