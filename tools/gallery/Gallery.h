#pragma once

// The component gallery: every editor building block rendered in its main states to PNG files.
// A file in this folder adds shots with one registration:
//
//     static const gallery::Registration knobs {
//         { "knob-input", 84, 110, [] (gallery::Context& c) { return std::make_unique<tdx::Knob> (...); } },
//     };
//
// Each shot gets a fresh Context (its own processor and look-and-feels), builds its component,
// sets it to the state it shows, and is rendered at 1x and 2x onto the editor's background.
#include "editor/Style.h"
#include "plugin/PluginProcessor.h"

#include <memory>
#include <vector>

namespace gallery
{
struct Context
{
    TundrelProcessor processor;
    tdx::EditorLnf editorLnf;
    tdx::ComboLnf comboLnf;
    tdx::FaderLnf faderLnf;
    tdx::KnobLnf knobLnf;
    tdx::PanLnf panLnf;

    // Sets a parameter to a plain value, as the host would.
    void setParameter (const juce::String& id, float value);

    // Keeps an object alive until the shot has been rendered (built after, destroyed before, the
    // look-and-feels above).
    template <typename T, typename... Args>
    T& make (Args&&... args)
    {
        auto object = std::make_shared<T> (std::forward<Args> (args)...);
        owned.push_back (object);
        return *object;
    }

private:
    std::vector<std::shared_ptr<void>> owned;
};

using Build = std::function<std::unique_ptr<juce::Component> (Context&)>;

struct Shot
{
    juce::String name; // also the file name: NAME@1x.png, NAME@2x.png
    int width, height;
    Build build;
};

// Adds shots to the gallery at start-up.
struct Registration
{
    Registration (std::initializer_list<Shot> shots);
};

// Every registered shot, sorted by name.
std::vector<Shot> allShots();

// Lays `children` out in a row with gaps, for shots that show several small parts together.
std::unique_ptr<juce::Component> row (std::vector<std::unique_ptr<juce::Component>> children, int gap = 8);
} // namespace gallery
