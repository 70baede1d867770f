/*
 * Recognises a Sonderlift preset and turns its values into this plug-in's preset values, together
 * with a note describing the translation. translate reads each PARAM into an id-to-value map and
 * rejects XML that fails isSonderliftPreset. It then runs Translation's steps in a fixed order:
 * version 1 drive staging, strips, the SUB blend, and globals. Translation reads from source and
 * appends its output to produced. blendSubIntoLows edits the LOW gains that translateStrips
 * produced, so it must run after it.
 */
#include "state/SonderliftImport.h"

#include "state/Migration.h"
#include "state/StateXml.h"

namespace
{
struct SonderliftStrip
{
    const char* id;
    double unityOld; // the fader value that meant unity in Sonderlift
    double unityNew; // where that lands here
};

// A gain translates as old - unityOld + unityNew, then clamps. For example, lofx57 at 7.2 becomes
// 0, and lowcln2 at -3 becomes 2. The room strips keep their values.
constexpr SonderliftStrip sonderliftStrips[] = {
    { "sub", 0.0, 0.0 },          { "lowcln1", -2.0, 0.0 },    { "lowcln2", -5.0, 0.0 },
    { "lofx57", 7.2, 0.0 },       { "lofx421", 8.1, 0.0 },     { "lofxtwt", -2.6, 0.0 },
    { "roomnear", -60.0, -60.0 }, { "roomfar", -60.0, -60.0 },
};

// A room fader above this sounds, so the import powers the ROOM group for it.
constexpr double roomInUseDb = -50.0;
// Added to the source's out gain before clamping to -24 to 24.
constexpr double outGainStagingDb = 5.5;
constexpr double glueStaging = 5.0 / 21.0;

const char* const noteTranslated =
    "Close, not identical: faders/pan/drive translated into the premium staging (strip deltas re-based, "
    "OUT +5.5 dB, GLUE tracked); the old SUB blend maps to the true SUB plus a half-strength LOW 15\"/12\" "
    "nudge (the blend's mids live there now); duck toggles became MID 57-keyed SC routes";
const char* const noteRawDuckDropped = "; the RAW duck was dropped (RAW is a duck source now)";
const char* const noteDefaults = ". New premium layers (per-strip EQ, HI, rooms/AMP voicings) sit at their architecture defaults.";

using SourceValues = std::map<juce::String, double>;

double clampFader (double db)
{
    return juce::jlimit (-60.0, 12.0, db);
}

// Limits a finite value to the float range so narrowing stays defined; NaN passes unchanged.
float toFloat (double value)
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) (std::isfinite (value) ? juce::jlimit (-largest, largest, value) : value);
}

// A value that does not read as a number is kept as NaN: whatever is made of it ends at its
// parameter's default, as in states and presets.
SourceValues readSourceValues (const juce::XmlElement& xml)
{
    // operator[] overwrites earlier entries, so when an id repeats, its last PARAM wins. A PARAM
    // that lacks either attribute is skipped.
    SourceValues values;
    for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
        if (param->hasAttribute ("id") && param->hasAttribute ("value"))
            values[param->getStringAttribute ("id")] = statexml::numberAttribute (*param, "value")
                                                           .value_or (std::numeric_limits<double>::quiet_NaN());
    return values;
}

// Absent or unreadable counts as version 1.
double versionOf (const juce::XmlElement& xml)
{
    return statexml::numberAttribute (xml, "stateVersion").value_or (1.0);
}

// A switch read from the source: on above 0.5; an unreadable one stays unreadable.
double switchValue (double value)
{
    return std::isnan (value) ? value : (value > 0.5 ? 1.0 : 0.0);
}

// The XML counts as Sonderlift only if it is a PARAMS element below version 3, holds none of the
// ids listed in the loop, and has sub_gain or in_gain.
bool isSonderliftPreset (const juce::XmlElement& xml, const SourceValues& values)
{
    if (! xml.hasTagName ("PARAMS") || versionOf (xml) >= 3 || values.empty())
        return false;

    for (const char* ownId : { "amp_family", "sub_eq_hpf", "hioct_gain" })
        if (values.count (ownId) > 0)
            return false;

    return values.count ("sub_gain") > 0 || values.count ("in_gain") > 0;
}

class Translation
{
public:
    explicit Translation (SourceValues sourceValues) : source (std::move (sourceValues)) {}

    // The fallback is used only when the id is absent. An id that is present but unreadable
    // returns NaN.
    double lookup (const juce::String& id, double fallback) const
    {
        const auto found = source.find (id);
        return found != source.end() ? found->second : fallback;
    }

    // Version 1 kept the MID drive's makeup in the faders, as the migration of our own states knows.
    void stageVersion1Drives()
    {
        // A missing drive counts as on, and the normalised switch is written back to source for
        // translateStrips. For example, lofx421 with gain 0 and no drive gets drive 1 and gain
        // 16.1, which clamps to 12. A NaN drive is not 1.0, so its gain is left alone.
        for (const auto& [strip, offset] : version1DriveOffsets)
        {
            const juce::String prefix (strip);
            const auto drive = switchValue (lookup (prefix + "_fuzz", 1.0));
            source[prefix + "_fuzz"] = drive;
            if (drive == 1.0)
                source[prefix + "_gain"] = clampFader (lookup (prefix + "_gain", 0.0) + offset);
        }
    }

    void translateStrips()
    {
        for (const auto& strip : sonderliftStrips)
        {
            const juce::String prefix (strip.id);
            const auto gain = clampFader (lookup (prefix + "_gain", strip.unityOld) - strip.unityOld + strip.unityNew);
            const auto mute = switchValue (lookup (prefix + "_mute", 0.0));
            const bool muted = mute > 0.5;

            produce (prefix + "_gain", gain);
            produce (prefix + "_mute", mute);
            for (const char* suffix : { "_solo", "_pan", "_phase" })
                produce (prefix + suffix, lookup (prefix + suffix, 0.0));

            // Only the lofx strips carry a drive. Outside version 1 staging, a missing drive
            // translates as off.
            if (prefix.startsWith ("lofx"))
                produce (prefix + "_fuzz", lookup (prefix + "_fuzz", 0.0));

            // A room that is unmuted with a translated gain above -50 makes translateGlobals power
            // the ROOM group.
            if (prefix.startsWith ("room") && ! muted && gain > roomInUseDb)
                roomUsed = true;

            // A duck toggle becomes a sidechain route keyed from lofx57. lofx57 itself is skipped,
            // and no "_duck" value is produced.
            if (prefix != "lofx57" && lookup (prefix + "_duck", 0.0) > 0.5)
                produce (prefix + "_sc_src", duckSourceChoice (strip.id, "lofx57"));
        }
    }

    // Sonderlift's SUB blend carried low mids that now live in the LOW strips.
    void blendSubIntoLows (double subOld)
    {
        // subOld is the source's sub_gain before translation. Half of it is added to both LOW
        // gains. For example, subOld 4 raises lowcln1 from 0 to 2, and subOld -6 lowers it to -3.
        // A SUB within ±0.05 of zero, or a muted SUB, changes nothing.
        const bool subSounding = std::abs (subOld) > 0.05 && lookup ("sub_mute", 0.0) < 0.5;
        if (! subSounding)
            return;

        for (auto& [id, value] : produced)
            if (id == "lowcln1_gain" || id == "lowcln2_gain")
                value = clampFader (value + 0.5 * subOld);
    }

    void translateGlobals()
    {
        produce ("in_gain", juce::jlimit (-24.0, 24.0, lookup ("in_gain", 0.0)));
        produce ("out_gain", juce::jlimit (-24.0, 24.0, lookup ("out_gain", 0.0) + outGainStagingDb));
        produce ("glue", juce::jlimit (0.0, 1.0, lookup ("glue", 0.0) + glueStaging));
        produce ("di_gain", clampFader (lookup ("di_gain", 0.0)));
        // A missing di_mute produces 1.
        produce ("di_mute", lookup ("di_mute", 1.0));
        produce ("di_solo", lookup ("di_solo", 0.0));
        produce ("di_phase", lookup ("di_phase", 0.0));
        if (roomUsed)
            produce ("grp_room_on", 1.0);
    }

    juce::String note() const
    {
        // The RAW-duck sentence is added only when the source had di_duck on.
        return juce::String (noteTranslated) + (lookup ("di_duck", 0.0) > 0.5 ? noteRawDuckDropped : "") + noteDefaults;
    }

    // Entries keep the order they were produced in. toFloat limits finite values to the float
    // range, and NaN passes through to the preset values.
    PresetValues result() const
    {
        PresetValues values;
        for (const auto& [id, value] : produced)
            values.emplace_back (id, toFloat (value));
        return values;
    }

private:
    void produce (const juce::String& id, double value) { produced.emplace_back (id, value); }

    SourceValues source;
    std::vector<std::pair<juce::String, double>> produced;
    bool roomUsed = false;
};
} // namespace

namespace sonderliftimport
{
juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quellcraft")
        .getChildFile ("Sonderlift")
        .getChildFile ("Presets");
}

// note is written only when a translation is returned. When the XML is rejected, the caller's
// string is left as it was.
std::optional<PresetValues> translate (const juce::XmlElement& xml, juce::String& note)
{
    auto sourceValues = readSourceValues (xml);
    if (! isSonderliftPreset (xml, sourceValues))
        return std::nullopt;

    Translation translation (std::move (sourceValues));
    if (versionOf (xml) < 2)
        translation.stageVersion1Drives();

    // Read before the strips are translated so blendSubIntoLows gets the untranslated SUB gain.
    // Version 1 staging does not touch sub_gain.
    const auto subOld = translation.lookup ("sub_gain", 0.0);
    translation.translateStrips();
    translation.blendSubIntoLows (subOld);
    translation.translateGlobals();

    note = translation.note();
    return translation.result();
}
} // namespace sonderliftimport
