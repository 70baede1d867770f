/*
 * Builds the factory preset list once, on the first call, and returns that same vector on every
 * later call. Each preset is a name, a category and an ordered list of id/value pairs. Presets
 * that share settings assemble their list with concat, which joins shared fragments such as panSet
 * and midDrivesOn with preset-specific values. addDucking then appends sidechain routes to that
 * list: MID strips keyed from hioct, and LOW strips keyed from lofx57.
 */
#include "state/FactoryPresets.h"

namespace
{
// Joins the parts in the order given and keeps duplicate ids as separate entries. Values are
// applied in list order, so when an id appears twice, its later entry is the one that sticks.
PresetValues concat (std::initializer_list<PresetValues> parts)
{
    PresetValues values;
    for (const auto& part : parts)
        values.insert (values.end(), part.begin(), part.end());
    return values;
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    // An immediately invoked lambda initialises the function-local static, so the build runs only
    // once.
    static const std::vector<FactoryPreset> presets = [] {
        const PresetValues panSet { { "lofx57_pan", -0.3f }, { "lofx421_pan", 0.3f }, { "hioct_pan", -0.6f }, { "hih_pan", 0.85f } };
        const PresetValues midDrivesOn { { "lofx57_fuzz", 1.0f }, { "lofx421_fuzz", 1.0f }, { "lofxtwt_fuzz", 1.0f } };

        // The MID strips duck under the HI SOLID strip in the upper mids, the LOW strips under
        // MID 57 in the low mids.
        const auto addDucking = [] (PresetValues values, float midDepth, float lowDepth) {
            // Captures the preset's list by reference and appends five entries per strip: the
            // keying source, band mode on, the band's low and high limits, and the depth.
            const auto duck = [&values] (const char* strip, const char* source, float lo, float hi, float depth) {
                const juce::String prefix (strip);
                // The choice is the source's index among the strip's sidechain labels.
                // duckSourceChoice gives 0 when either strip is unknown or the source is not
                // offered.
                values.push_back ({ prefix + "_sc_src", (float) duckSourceChoice (strip, source) });
                values.push_back ({ prefix + "_sc_band", 1.0f });
                values.push_back ({ prefix + "_sc_lo", lo });
                values.push_back ({ prefix + "_sc_hi", hi });
                values.push_back ({ prefix + "_sc_depth", depth });
            };

            // For example, addDucking(..., 5.0f, 4.0f) appends 25 entries. The three MID strips
            // get depth 5 over 1000 to 3000, and the two LOW strips get depth 4 over 200 to 800.
            for (const char* strip : { "lofx57", "lofx421", "lofxtwt" })
                duck (strip, "hioct", 1000.0f, 3000.0f, midDepth);
            for (const char* strip : { "lowcln1", "lowcln2" })
                duck (strip, "lofx57", 200.0f, 800.0f, lowDepth);
            return values;
        };

        // "Init" lists nothing, so applying it leaves every parameter at its default. Each preset
        // is applied over the defaults.
        return std::vector<FactoryPreset> {
            { "Init", "DI-forward", {} },
            { "DI Forward", "DI-forward",
              { { "di_mute", 0.0f }, { "sub_gain", -2.0f }, { "lowcln1_gain", -4.0f }, { "lowcln2_gain", -8.0f },
                { "lofx57_mute", 1.0f }, { "lofx421_mute", 1.0f }, { "lofxtwt_mute", 1.0f }, { "glue", 0.15f } } },
            { "Subby", "Stack",
              { { "glue", 0.44f }, { "sub_gain", 2.0f }, { "lowcln1_gain", 1.0f }, { "lowcln2_gain", 0.2f },
                { "lofx57_mute", 1.0f }, { "lofx421_mute", 1.0f }, { "lofxtwt_mute", 1.0f } } },
            { "Clean Stack", "Stack",
              { { "glue", 0.49f }, { "lofx57_gain", -12.9f }, { "lofx421_gain", -17.2f }, { "lofxtwt_gain", -12.2f },
                { "lofx57_pan", -0.3f }, { "lofx421_pan", 0.3f }, { "grp_room_on", 1.0f }, { "roomnear_gain", -10.5f } } },
            { "Full Rig", "Stack",
              addDucking (concat ({ { { "glue", 0.3f } },
                                    midDrivesOn,
                                    { { "grp_hi_on", 1.0f }, { "hih_gain", -2.0f }, { "grp_room_on", 1.0f },
                                      { "roomnear_gain", -14.0f }, { "roomfar_gain", -16.0f } },
                                    panSet }),
                          5.0f, 4.0f) },
            { "Dirt", "Dirt",
              addDucking (concat ({ { { "in_gain", 2.0f }, { "glue", 0.3f } },
                                    midDrivesOn,
                                    { { "lofx57_gain", 2.0f }, { "lofx421_gain", 2.0f }, { "lofxtwt_gain", 1.0f },
                                      { "sub_gain", -1.0f }, { "lowcln1_gain", -3.0f }, { "lowcln2_gain", -6.0f } },
                                    panSet }),
                          4.0f, 5.0f) },
            { "Dirt Duck", "Dirt",
              addDucking (concat ({ { { "in_gain", 4.0f }, { "glue", 0.64f } },
                                    midDrivesOn,
                                    { { "grp_hi_on", 1.0f }, { "hih_gain", -3.0f } },
                                    panSet }),
                          8.0f, 6.0f) },
            { "Hysterical", "Dirt",
              addDucking (concat ({ { { "in_gain", 8.0f }, { "glue", 0.79f } },
                                    midDrivesOn,
                                    { { "lofx57_gain", 4.3f }, { "lofx421_gain", 4.9f }, { "lofxtwt_gain", 6.2f },
                                      { "lowcln1_gain", -2.0f }, { "lowcln2_gain", -3.8f } },
                                    panSet }),
                          4.0f, 3.0f) },
            { "Dist 2", "Dirt",
              addDucking (concat ({ { { "in_gain", 3.0f }, { "glue", 0.5f } },
                                    midDrivesOn,
                                    { { "lofx57_voicing", 2.0f }, { "lofx421_voicing", 2.0f }, { "lofxtwt_voicing", 2.0f } },
                                    panSet }),
                          5.0f, 4.0f) },
        };
    }();

    return presets;
}
