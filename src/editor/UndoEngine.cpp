#include "editor/UndoEngine.h"
#include "editor/EditorSurface.h"

#include <cmath>

namespace tdx
{

void writeAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

// One recorded parameter change. The value is already in place when the
// record is made, so the manager's first perform is skipped.
class UndoEngine::ParamSet : public juce::UndoableAction
{
public:
    ParamSet (UndoEngine& e, int i, float b, float a) : engine (e), index (i), before (b), after (a) {}

    bool perform() override
    {
        if (skipFirstPerform)
            skipFirstPerform = false;
        else
            engine.writeRecordedValue (index, after);
        return true;
    }

    bool undo() override
    {
        engine.writeRecordedValue (index, before);
        return true;
    }

private:
    UndoEngine& engine;
    const int index;
    const float before, after;
    bool skipFirstPerform = true;
};

// One recorded state-tree property edit. It goes through the processor on
// every perform and undo: a host restore or preset load replaces the tree, so
// a tree handle kept from recording time could be stale.
class UndoEngine::PropSet : public juce::UndoableAction
{
public:
    PropSet (EditorSurface& p, const juce::Identifier& id, const juce::var& newVal)
        : processor (p), property (id), oldValue (p.getStateProperty (id)), newValue (newVal) {}

    bool perform() override
    {
        processor.setStateProperty (property, newValue);
        return true;
    }

    bool undo() override
    {
        processor.setStateProperty (property, oldValue);
        return true;
    }

private:
    EditorSurface& processor;
    const juce::Identifier property;
    const juce::var oldValue, newValue;
};

UndoEngine::UndoEngine (EditorSurface& p) : processor (p)
{
    // ~400 records of 10 units, never fewer than the newest 100 steps
    manager.setMaxNumberOfStoredUnits (4000, 100);

    for (auto* parameter : processor.parameterTree().processor.getParameters())
        parameter->addListener (this);
}

UndoEngine::~UndoEngine()
{
    for (auto* parameter : processor.parameterTree().processor.getParameters())
        parameter->removeListener (this);
}

juce::AudioProcessorParameter* UndoEngine::parameterAt (int index) const
{
    const auto& parameters = processor.parameterTree().processor.getParameters();
    if ((unsigned) index >= (unsigned) parameters.size())
        return nullptr;
    return parameters.getUnchecked (index);
}

void UndoEngine::parameterGestureChanged (int index, bool starting)
{
    if (applying || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (auto* parameter = parameterAt (index))
    {
        if (starting)
            gestureStarted (index, *parameter);
        else
            gestureEnded (index, *parameter);
    }
}

void UndoEngine::gestureStarted (int index, juce::AudioProcessorParameter& parameter)
{
    if (gestureStart.count (index) != 0)
        return; // a second start of an open gesture keeps the first start value

    if (isIdle())
        manager.beginNewTransaction();

    ++activeGestures;
    gestureStart[index] = parameter.getValue();
}

void UndoEngine::gestureEnded (int index, juce::AudioProcessorParameter& parameter)
{
    const auto found = gestureStart.find (index);
    if (found == gestureStart.end())
        return;

    const float before = found->second;
    const float after = parameter.getValue();
    gestureStart.erase (found);
    activeGestures = juce::jmax (0, activeGestures - 1);

    // A NaN or infinite value would be written back by undo: never record it.
    if (before == after || ! std::isfinite (before) || ! std::isfinite (after))
        return;

    // joins the step begun at the gesture's start or by an enclosing batch
    manager.perform (new ParamSet (*this, index, before, after));
}

void UndoEngine::writeRecordedValue (int index, float normalisedValue)
{
    auto* parameter = parameterAt (index);
    if (parameter == nullptr)
        return; // still reports success, so the manager keeps its history

    const juce::ScopedValueSetter<bool> marking (applying, true);
    tdx::writeAsGesture (*parameter, normalisedValue);
}

void UndoEngine::performProp (const juce::Identifier& property, const juce::var& value)
{
    if (isIdle())
        manager.beginNewTransaction();

    manager.perform (new PropSet (processor, property, value));
}

bool UndoEngine::undo()
{
    return isIdle() && manager.undo();
}

bool UndoEngine::redo()
{
    return isIdle() && manager.redo();
}

UndoEngine::ScopedBatch::ScopedBatch (UndoEngine* e, Mode mode) : engine (e)
{
    if (engine == nullptr)
        return;

    if (mode == Mode::openStep && engine->isIdle())
        engine->manager.beginNewTransaction();

    ++engine->batchDepth;
}

UndoEngine::ScopedBatch::~ScopedBatch()
{
    if (engine != nullptr)
        engine->batchDepth = juce::jmax (0, engine->batchDepth - 1);
}

} // namespace tdx
