#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

class EditorSurface;

namespace tdx
{

// Writes a parameter as one complete host gesture (begin, set, end): the form
// every editor write takes, and the one the undo engine records.
void writeAsGesture (juce::AudioProcessorParameter&, float normalisedValue);

// The editor's undo history. Listens to the gestures of every processor
// parameter: a gesture that ends with a different value becomes one undoable
// record. Values changed outside a gesture (automation, presets, state loads)
// are never recorded. Message thread only.
class UndoEngine : public juce::AudioProcessorParameter::Listener
{
public:
    explicit UndoEngine (EditorSurface&);
    ~UndoEngine() override;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;

    // Sets a state-tree property as an undoable edit; joins an open gesture or batch.
    void performProp (const juce::Identifier& property, const juce::var& value);

    // True while no gesture and no batch is open: only then may the user undo or redo.
    bool isIdle() const noexcept { return activeGestures == 0 && batchDepth == 0; }

    // Both refuse (return false) while a gesture or batch is open or nothing is left.
    bool undo();
    bool redo();

    int getNumOpenGestures() const noexcept { return activeGestures; }

    // Groups several writes into one undo step for as long as it lives.
    // openStep: a new step begins unless a gesture or batch is already open.
    // joinStep: the writes land in the step begun by the click that caused them.
    // A null engine groups nothing, so callers holding an optional engine need no test.
    class ScopedBatch
    {
    public:
        enum class Mode { openStep, joinStep };
        ScopedBatch (UndoEngine* engine, Mode mode);
        ~ScopedBatch();

    private:
        UndoEngine* engine;
        JUCE_DECLARE_NON_COPYABLE (ScopedBatch)
    };

private:
    class ParamSet;
    class PropSet;

    juce::AudioProcessorParameter* parameterAt (int index) const;
    void writeRecordedValue (int index, float normalisedValue);
    void gestureStarted (int index, juce::AudioProcessorParameter&);
    void gestureEnded (int index, juce::AudioProcessorParameter&);

    EditorSurface& processor;
    juce::UndoManager manager { 30000, 30 };
    std::map<int, float> gestureStart;
    int activeGestures = 0;
    int batchDepth = 0;
    bool applying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoEngine)
};

} // namespace tdx
