#include "FuzzEntries.h"

#include "PluginProcessor.h"
#include "state/SonderliftImport.h"
#include "state/StateRestore.h"
#include "state/StateXml.h"

#include <cstdlib>

namespace fuzzentry
{
namespace
{
// One processor for the whole run: building 430 parameters per input would drown the search.
// Neither it nor the framework is torn down: libFuzzer ends the process without returning, and
// static destruction would run after the framework's own singletons are gone.
TundrelProcessor& processor()
{
    // Held through one pointer that stays in use, so leak checkers see it as still reachable.
    struct Run
    {
        juce::ScopedJuceInitialiser_GUI framework;
        TundrelProcessor instance;
    };
    static auto* run = new Run();
    return run->instance;
}

void abortUnlessParametersAreSane (TundrelProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const auto value = param->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            std::abort();
    }
}

juce::String textOf (const uint8_t* data, size_t size)
{
    return juce::String::createStringFromData (data, (int) size);
}
} // namespace

void stateBlob (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);
    abortUnlessParametersAreSane (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (statexml::parseStateBlob (saved.getData(), (int) saved.getSize()) == nullptr)
        std::abort();
}

void userPresetFile (const uint8_t* data, size_t size)
{
    static const juce::TemporaryFile preset (".xml");
    const auto& file = preset.getFile();
    file.replaceWithData (data, size);

    auto& p = processor();
    p.loadUserPresetFile (file);
    abortUnlessParametersAreSane (p);
}

void sonderliftPreset (const uint8_t* data, size_t size)
{
    const auto xml = statexml::parseState (textOf (data, size));
    if (xml == nullptr)
        return;

    juce::String note;
    const auto values = sonderliftimport::translate (*xml, note);
    if (! values.has_value())
        return;
    if (note.isEmpty())
        std::abort();

    auto& p = processor();
    applyPresetValues (p.apvts, *values);
    abortUnlessParametersAreSane (p);
}
} // namespace fuzzentry
