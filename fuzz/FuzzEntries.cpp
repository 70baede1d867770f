#include "FuzzEntries.h"

#include "engine/convolution/FftPlans.h"
#include "engine/convolution/FftWisdom.h"
#include "plugin/PluginProcessor.h"
#include "state/SonderliftImport.h"
#include "state/StateRestore.h"
#include "state/StateXml.h"

#include <fftw3.h>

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

// FFTW's planner in one precision.
template <typename Real, typename Complex, typename Plan>
struct Planner
{
    Real* (*allocReal) (size_t);
    Complex* (*allocComplex) (size_t);
    Plan (*plan) (int, Real*, Complex*, unsigned);
    void (*destroy) (Plan);
    void (*release) (void*);
    void (*forget)();

    // What planning asks first: a measured plan from the wisdom alone.
    void planFromWisdom (int size) const
    {
        Real* time = allocReal ((size_t) size);
        Complex* bins = allocComplex ((size_t) size / 2 + 1);
        if (Plan made = plan (size, time, bins, FFTW_MEASURE | FFTW_WISDOM_ONLY))
            destroy (made);
        release (time);
        release (bins);
    }
};

const Planner<float, fftwf_complex, fftwf_plan> singlePlanner { fftwf_alloc_real, fftwf_alloc_complex, fftwf_plan_dft_r2c_1d,
                                                                fftwf_destroy_plan, fftwf_free, fftwf_forget_wisdom };
const Planner<double, fftw_complex, fftw_plan> doublePlanner { fftw_alloc_real, fftw_alloc_complex, fftw_plan_dft_r2c_1d,
                                                               fftw_destroy_plan, fftw_free, fftw_forget_wisdom };

template <typename Sample, typename SomePlanner>
void plansFileOf (const std::string& folder, const std::string& bytes, const SomePlanner& planner)
{
    using Saved = fft::SavedPlansOf<Sample>;
    const std::string placeholder = "@header\n";
    const auto content = bytes.compare (0, placeholder.size(), placeholder) == 0 ? Saved::header() + "\n" + bytes.substr (placeholder.size()) : bytes;
    juce::File (Saved::path (folder)).replaceWithData (content.data(), content.size());

    if (Saved::load (folder))
        for (int size : { 64, 128, 1024 })
            planner.planFromWisdom (size);
    if (Saved::save (folder) && ! fft::wisdom::read (Saved::path (folder), Saved::header()).has_value())
        std::abort();
    planner.forget();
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

void fftPlansFile (const uint8_t* data, size_t size)
{
    // One folder for the run, removed with its files when the process ends normally.
    static const struct Folder
    {
        juce::File file = juce::File::createTempFile ("tundrel-fuzz-plans");
        Folder() { file.createDirectory(); }
        ~Folder() { file.deleteRecursively(); }
    } folder;

    const auto where = folder.file.getFullPathName().toStdString();
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    plansFileOf<float> (where, bytes, singlePlanner);
    plansFileOf<double> (where, bytes, doublePlanner);
}
} // namespace fuzzentry
