/*
 * Checks the undo engine attached to a processor's parameters and state properties. Parameter
 * gestures that finish on the message thread with a net change become undo steps. Batches and
 * joins merge several writes into one step. Undo is refused while any gesture or batch is open.
 * The history is capped by record count, but the newest hundred steps are always kept. Each test
 * builds a fresh processor and engine, then drives them through the parameters' own gesture and
 * write calls.
 */
#include "editor/UndoEngine.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace
{
using Batch = tdx::UndoEngine::ScopedBatch;

// Members are built in declaration order, so the processor exists before the engine takes a
// reference to it.
struct UndoFixture : ::testing::Test
{
    TundrelProcessor processor;
    tdx::UndoEngine engine { processor };

    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Undoes until the engine refuses and returns the count. It ends with the redo history full
    // and the undo history empty.
    int undoAll()
    {
        int steps = 0;
        while (engine.undo())
            ++steps;
        return steps;
    }
};

// begin and end run on the test thread. The Elsewhere variants run the same call on a short-lived
// thread that is joined at once, so the order of steps stays fixed.
enum class Op { begin, set, end, beginElsewhere, endElsewhere };
struct Step { Op op; float value = 0.0f; };

struct GestureCase
{
    const char* label;
    const char* paramId;
    // The start value is written without a gesture, so it sets the baseline without recording a
    // step.
    float startValue;          // written outside any gesture before the script
    std::vector<Step> script;
    int expectedUndoSteps;
    // A gesture left open makes the test end it and skip the undo count.
    int expectedOpenGestures;  // after the script
};

void PrintTo (const GestureCase& c, std::ostream* os) { *os << c.label; }

const float nan = std::numeric_limits<float>::quiet_NaN();

// Examples: "no net change" goes 0.3 → 0.5 → 0.3, so start equals end and nothing is recorded. In
// "second start", the inner begin does not reset the baseline, so the one step undoes to 0.2. In
// the thread cases, any gesture that is not both begun and ended on the message thread records
// nothing.
const GestureCase gestureCases[] = {
    { "no net change", "lofx57_mac_drive", 0.3f,
      { { Op::begin }, { Op::set, 0.5f }, { Op::set, 0.3f }, { Op::end } }, 0, 0 },
    { "change", "lofx57_mac_drive", 0.3f,
      { { Op::begin }, { Op::set, 0.7f }, { Op::end } }, 1, 0 },
    { "second start keeps the first start value", "lofx57_mac_drive", 0.2f,
      { { Op::begin }, { Op::set, 0.6f }, { Op::begin }, { Op::set, 0.8f }, { Op::end }, { Op::end } }, 1, 0 },
    { "end without start", "lofx57_mac_drive", 0.2f,
      { { Op::set, 0.6f }, { Op::end } }, 0, 0 },
    { "writes outside gestures", "lofx57_mac_drive", 0.2f,
      { { Op::set, 0.6f }, { Op::set, 0.9f } }, 0, 0 },
    { "NaN at the end", "sub_solo", 0.0f,
      { { Op::begin }, { Op::set, nan }, { Op::end } }, 0, 0 },
    { "NaN at the start", "sub_solo", nan,
      { { Op::begin }, { Op::set, 1.0f }, { Op::end } }, 0, 0 },
    { "gesture on another thread", "lofx57_mac_drive", 0.2f,
      { { Op::beginElsewhere }, { Op::set, 0.6f }, { Op::endElsewhere } }, 0, 0 },
    { "end on another thread leaves the gesture open", "lofx57_mac_drive", 0.2f,
      { { Op::begin }, { Op::set, 0.6f }, { Op::endElsewhere } }, 0, 1 },
};

class GestureTable : public UndoFixture, public ::testing::WithParamInterface<GestureCase> {};

TEST_P (GestureTable, RecordsOnlyFinishedChangesOnTheMessageThread)
{
    const auto& c = GetParam();
    auto& p = param (c.paramId);
    p.setValueNotifyingHost (c.startValue);
    // The value is read back after the write instead of using c.startValue, so the check compares
    // against what the parameter actually holds.
    const float initial = p.getValue();

    for (const auto& step : c.script)
    {
        switch (step.op)
        {
            case Op::begin: p.beginChangeGesture(); break;
            case Op::end:   p.endChangeGesture(); break;
            case Op::set:   p.setValueNotifyingHost (step.value); break;
            // join() returns only after the other thread has finished, so the engine sees the call
            // before the next scripted step.
            case Op::beginElsewhere: std::thread ([&] { p.beginChangeGesture(); }).join(); break;
            case Op::endElsewhere:   std::thread ([&] { p.endChangeGesture(); }).join(); break;
        }
    }

    EXPECT_EQ (engine.getNumOpenGestures(), c.expectedOpenGestures) << c.label;
    if (c.expectedOpenGestures > 0)
    {
        // With a gesture still open, the engine must refuse to undo. Ending it on the test thread
        // must then leave the engine idle with no gesture or batch pending.
        EXPECT_FALSE (engine.undo()) << "undo must be refused while a gesture is open";
        p.endChangeGesture();
        EXPECT_TRUE (engine.isIdle());
        return;
    }

    EXPECT_EQ (undoAll(), c.expectedUndoSteps) << c.label;
    if (c.expectedUndoSteps > 0)
    {
        // Undoing every step must bring the parameter back to its pre-script value.
        EXPECT_FLOAT_EQ (p.getValue(), initial) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P (Undo, GestureTable, ::testing::ValuesIn (gestureCases));

TEST_F (UndoFixture, UndoRefusedWhileHeldThenOneStepAfterRelease)
{
    auto& gain = param ("lofx57_gain");
    const float before = gain.getValue();

    gain.beginChangeGesture();
    gain.setValueNotifyingHost (0.9f);
    // Undo is refused mid-gesture, and that refusal must neither end nor split the gesture,
    // because 0.9 and 0.8 together form a single step.
    EXPECT_FALSE (engine.undo());
    gain.setValueNotifyingHost (0.8f);
    gain.endChangeGesture();

    ASSERT_TRUE (engine.undo());
    EXPECT_FLOAT_EQ (gain.getValue(), before);
    EXPECT_FALSE (engine.undo());
    ASSERT_TRUE (engine.redo());
    // 0.8 is compared within 1e-3 rather than exactly, since the value goes through the
    // parameter's own conversion on the way back.
    EXPECT_NEAR (gain.getValue(), 0.8f, 1e-3f);
    // After undo and redo the engine is idle, so neither write opened a gesture that would have
    // become a new step.
    EXPECT_TRUE (engine.isIdle()) << "undo and redo write without being recorded";
}

TEST_F (UndoFixture, OverlappingGesturesFormOneStep)
{
    auto& a = param ("sub_eq_hpf");
    auto& b = param ("sub_eq_lpf");
    const float beforeA = a.getValue(), beforeB = b.getValue();

    // The gesture on a ends while b's is still open. Because the engine groups all writes until no
    // gesture remains open, the two gestures make one step.
    a.beginChangeGesture();
    a.setValueNotifyingHost (0.4f);
    b.beginChangeGesture();
    b.setValueNotifyingHost (0.2f);
    a.endChangeGesture();
    b.endChangeGesture();

    EXPECT_EQ (undoAll(), 1);
    EXPECT_FLOAT_EQ (a.getValue(), beforeA);
    EXPECT_FLOAT_EQ (b.getValue(), beforeB);
}

TEST_F (UndoFixture, BatchOfGesturesAndPropertyIsOneStep)
{
    // This write happens before the batch opens, so it is its own step and must survive undoing
    // the batch.
    tdx::writeAsGesture (param ("usr2_gain"), 0.25f); // an earlier, separate step
    auto& active = param ("usr1_active");
    auto& cab = param ("usr1_cab");
    auto& group = param ("grp_usr_on");
    // The group is reset outside any gesture, so its value of 0 becomes the baseline without being
    // recorded.
    group.setValueNotifyingHost (0.0f);

    {
        // Everything from here until the batch goes out of scope — three gestures and a property
        // edit — forms one step.
        Batch batch (&engine, Batch::Mode::openStep);
        tdx::writeAsGesture (active, 1.0f);
        tdx::writeAsGesture (cab, 0.5f);
        tdx::writeAsGesture (group, 1.0f);
        engine.performProp ("usr1_name", "Fat Bass");
        // An open batch blocks undo just as an open gesture does.
        EXPECT_FALSE (engine.undo()) << "refused while the batch is open";
    }
    EXPECT_TRUE (engine.isIdle());

    ASSERT_TRUE (engine.undo());
    EXPECT_EQ (active.getValue(), 0.0f);
    EXPECT_EQ (cab.getValue(), 0.0f);
    EXPECT_EQ (group.getValue(), 0.0f);
    // Undoing the property edit puts back the property's earlier value, which here is empty.
    EXPECT_EQ (processor.getStateProperty ("usr1_name").toString(), "");
    EXPECT_NEAR (param ("usr2_gain").getValue(), 0.25f, 1e-3f) << "the earlier step stays";

    ASSERT_TRUE (engine.redo());
    EXPECT_EQ (active.getValue(), 1.0f);
    EXPECT_EQ (group.getValue(), 1.0f);
    EXPECT_EQ (processor.getStateProperty ("usr1_name").toString(), "Fat Bass");
}

TEST_F (UndoFixture, JoinedWritesLandInTheClicksStep)
{
    auto& mute = param ("sub_mute");
    auto& group = param ("grp_sub_on");

    // writeAsGesture wraps the write in a begin/end pair, so it is a finished step on its own.
    tdx::writeAsGesture (mute, 1.0f); // the click: a complete gesture of its own
    {
        // joinStep appends the group write to the most recent step instead of starting a new one,
        // so one undo reverts both the mute and the group.
        Batch join (&engine, Batch::Mode::joinStep);
        tdx::writeAsGesture (group, 0.0f);
    }
    {
        // A batch with no engine is accepted and does nothing when it is destroyed.
        Batch none (nullptr, Batch::Mode::openStep); // no engine: writes ungrouped, nothing breaks
    }

    EXPECT_EQ (undoAll(), 1);
    EXPECT_EQ (mute.getValue(), 0.0f);
    EXPECT_EQ (group.getValue(), 1.0f);
}

TEST_F (UndoFixture, HistoryKeepsFourHundredRecordsButAlwaysTheNewestHundredSteps)
{
    auto& drive = param ("lofx57_mac_drive");
    // Writes alternate between 0 and 1, so each differs from the value before it and records one
    // step each. All 150 fit within the cap.
    for (int i = 0; i < 150; ++i)
        tdx::writeAsGesture (drive, (float) (i % 2));
    EXPECT_EQ (undoAll(), 150);

    // 520 single-record steps exceed the 400-record cap, so only the newest 400 remain.
    for (int i = 0; i < 520; ++i)
        tdx::writeAsGesture (drive, (float) ((i + 1) % 2));
    EXPECT_EQ (undoAll(), 400);

    // big steps: 120 steps of 8 records (9600 units) still keep the newest 100 steps
    auto& other = param ("lofx57_mac_bite");
    for (int i = 0; i < 120; ++i)
    {
        Batch batch (&engine, Batch::Mode::openStep);
        for (int k = 0; k < 8; ++k)
            tdx::writeAsGesture ((k % 2) ? drive : other, 0.05f + 0.1f * (float) k);
    }
    EXPECT_EQ (undoAll(), 100);
}

TEST_F (UndoFixture, PropertyStepActsOnTheTreeInPlaceAtUndoTime)
{
    engine.performProp ("usrOrder", "1,0,2,3");
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "1,0,2,3");

    // a host restore replaces the whole tree
    auto restored = processor.apvts.copyState().createCopy();
    restored.setProperty ("usrOrder", "3,2,1,0", nullptr);
    processor.apvts.replaceState (restored);
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "3,2,1,0");

    // The undo writes the old value into whatever tree is current now, overwriting the restored
    // "3,2,1,0". The value before performProp was "0,1,2,3".
    ASSERT_TRUE (engine.undo());
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "0,1,2,3");
    ASSERT_TRUE (engine.redo());
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "1,0,2,3");
}

TEST_F (UndoFixture, PropertyEditJoinsAnOpenGesture)
{
    auto& gain = param ("usr3_gain");
    gain.beginChangeGesture();
    gain.setValueNotifyingHost (0.1f);
    // A property edit made while a gesture is open joins that gesture's step, so one undo reverts
    // both the gain and the name.
    engine.performProp ("usr3_name", "Grit");
    gain.endChangeGesture();

    EXPECT_EQ (undoAll(), 1);
    EXPECT_EQ (processor.getStateProperty ("usr3_name").toString(), "");
}

} // namespace
