/*
 * Upgrades a saved PARAMS element in place. It runs each migration step, in order, from the stored
 * version up to the current one. Every step edits PARAM children through a single ParamWriter,
 * which maps each id to its first PARAM and appends a new PARAM when the id is missing. Most steps
 * write fixed values for groups of parameters, such as strip basics, flat EQs, ducking off or
 * character table rows. The first two rebase existing fader values. Because steps run in order, a
 * later step's write to the same id overrides an earlier one.
 */
#include "state/Migration.h"

#include "engine/Character.h"
#include "engine/StripLayout.h"
#include "state/StateXml.h"

#include <functional>
#include <unordered_map>

namespace
{
using strips::ChannelSpec;

const juce::String paramTag { "PARAM" };

// Writes PARAM children of a state element by id. Each write goes to the first PARAM with
// that id in document order, or to a new one appended at the end of the root.
class ParamWriter
{
public:
    // Indexing happens at construction. After children are removed, reindex must be called again,
    // because the map holds raw pointers to the children.
    explicit ParamWriter (juce::XmlElement& rootToEdit) : root (rootToEdit) { reindex(); }

    // emplace never overwrites an existing key, so with duplicate ids the map keeps the first
    // PARAM in document order.
    void reindex()
    {
        firstById.clear();
        for (auto* param : root.getChildWithTagNameIterator (paramTag))
            firstById.emplace (param->getStringAttribute ("id"), param);
    }

    juce::XmlElement* find (const juce::String& id) const
    {
        const auto found = firstById.find (id);
        return found != firstById.end() ? found->second : nullptr;
    }

    // A missing id gets a new PARAM appended and recorded in the map, so a second set of the same
    // id edits that PARAM instead of adding another.
    void set (const juce::String& id, double value)
    {
        auto* param = find (id);
        if (param == nullptr)
        {
            param = root.createNewChildElement (paramTag);
            param->setAttribute ("id", id);
            firstById.emplace (id, param);
        }
        param->setAttribute ("value", value);
    }

    // Unlike set, this walks every PARAM, so each duplicate with the id is changed, not just the
    // first.
    void forEachWithId (const juce::String& id, const std::function<void (juce::XmlElement&)>& change)
    {
        for (auto* param : root.getChildWithTagNameIterator (paramTag))
            if (param->getStringAttribute ("id") == id)
                change (*param);
    }

    juce::XmlElement& getRoot() { return root; }

private:
    juce::XmlElement& root;
    // The pointers stay valid only while those children stay in root.
    std::unordered_map<juce::String, juce::XmlElement*> firstById;
};

std::optional<double> readValue (const juce::XmlElement& param)
{
    return statexml::numberAttribute (param, "value");
}

// A PARAM without a readable value counts as 0.
double valueOf (const juce::XmlElement& param)
{
    return readValue (param).value_or (0.0);
}

double clampFader (double db)
{
    return juce::jlimit (-60.0, 12.0, db);
}

juce::String paramId (const juce::String& prefix, const char* suffix)
{
    return prefix + suffix;
}

// Zeroes every macro, copies row driveSlot of the voicing's character table into the character
// parameters, and clears the custom flag. Both voicing and driveSlot must be valid table indices.
void setCharacter (ParamWriter& params, const juce::String& prefix, int voicing, int driveSlot)
{
    for (const auto& macro : character::MACROS)
        params.set (strips::macroId (prefix.toStdString(), macro.label), 0.0);

    for (int k = 0; k < character::NUM_PARAMS; ++k)
        params.set (strips::characterParamId (prefix.toStdString(), character::PARAM_SPECS[k].id),
                    (double) character::VOICINGS[voicing].rows[driveSlot][k]);

    params.set (paramId (prefix, strips::ids::custom), 0.0);
}

void setStripBasics (ParamWriter& params, const juce::String& prefix, double gainDb, bool muted)
{
    params.set (paramId (prefix, strips::ids::gain), gainDb);
    params.set (paramId (prefix, strips::ids::mute), muted ? 1.0 : 0.0);
    params.set (paramId (prefix, strips::ids::solo), 0.0);
    params.set (paramId (prefix, strips::ids::pan), 0.0);
    params.set (paramId (prefix, strips::ids::phase), 0.0);
}

void setFlatEq (ParamWriter& params, const juce::String& prefix, double bellFreq)
{
    params.set (paramId (prefix, strips::ids::eqHpf), 20.0);
    params.set (paramId (prefix, strips::ids::eqLpf), 20000.0);
    params.set (paramId (prefix, strips::ids::eqFreq), bellFreq);
    params.set (paramId (prefix, strips::ids::eqGain), 0.0);
}

// Writes the ducking-off defaults: source 0 and band mode 0, with fixed threshold, timing, depth
// and band limits.
void setDuckingOff (ParamWriter& params, const juce::String& prefix)
{
    params.set (paramId (prefix, strips::ids::scSrc), 0.0);
    params.set (paramId (prefix, strips::ids::scThresh), -32.0);
    params.set (paramId (prefix, strips::ids::scAtt), 5.0);
    params.set (paramId (prefix, strips::ids::scRel), 140.0);
    params.set (paramId (prefix, strips::ids::scDepth), 8.0);
    params.set (paramId (prefix, strips::ids::scBand), 0.0);
    params.set (paramId (prefix, strips::ids::scLo), 200.0);
    params.set (paramId (prefix, strips::ids::scHi), 2000.0);
}

void setRawEqFlat (ParamWriter& params)
{
    setFlatEq (params, "di", 800.0);
}

// Calls visit (strip index, row) for every fixed strip.
template <typename Visit>
void forEachChannel (Visit&& visit)
{
    for (int strip = 0; strip < strips::numFixedStrips; ++strip)
        visit (strip, strips::channels[(size_t) strip]);
}

// A drive counts as on when its PARAM is missing, its value is unreadable, or its value is above
// 0.5. An on drive's gain is raised by the offset and clamped. For example, lofx57 at -3 becomes
// 8.2, and lofx421 at 0 becomes 16.1, which clamps to 12. A missing gain PARAM is left missing.
void rebaseVersion1DriveLevels (ParamWriter& params)
{
    for (const auto& [strip, offset] : version1DriveOffsets)
    {
        const auto* drive = params.find (paramId (strip, strips::ids::fuzz));
        const auto level = drive != nullptr ? readValue (*drive) : std::nullopt;
        const bool driveOn = ! level.has_value() || *level > 0.5;
        auto* gain = params.find (paramId (strip, strips::ids::gain));

        if (driveOn && gain != nullptr)
            gain->setAttribute ("value", clampFader (valueOf (*gain) + offset));
    }
}

// Subtracts each strip's offset from every gain PARAM with that id. For example, lowcln1 at -4
// becomes -4 - (-7) = 3. A gain at or below -59.9 stays where it is.
void rebaseFaders (ParamWriter& params)
{
    // Fader offsets that older versions left to the strip trims.
    static constexpr std::pair<const char*, double> comps[] = {
        { "sub", -5.0 },       { "lowcln1", -7.0 }, { "lowcln2", -10.2 },   { "lofx57", 1.9 },
        { "lofx421", 3.2 },    { "lofxtwt", -7.8 }, { "roomnear", -20.5 }, { "roomfar", -14.4 },
    };

    params.forEachWithId ("sub_pan", [] (juce::XmlElement& pan) { pan.setAttribute ("value", 0.0); });

    for (const auto& [strip, db] : comps)
    {
        // Structured bindings cannot be captured directly by a C++17 lambda, so db is copied into
        // an init-capture.
        params.forEachWithId (paramId (strip, strips::ids::gain), [db = db] (juce::XmlElement& gain) {
            const auto value = valueOf (gain);
            if (value > -59.9)
                gain.setAttribute ("value", clampFader (value - db));
        });
    }
}

// Applies to strips that have a drive but no octave. Each gets voicing 0 and voicing 0's character
// row for its drive slot.
void resetMidCharacter (ParamWriter& params)
{
    forEachChannel ([&] (int strip, const ChannelSpec& row) {
        if (! row.hasDrive || row.hasOct)
            return;
        params.set (paramId (row.id, strips::ids::voicing), 0.0);
        setCharacter (params, row.id, 0, strips::driveSlotOf (strip));
    });
}

// Applies to strips that have both a drive and an octave. Each is reset to its default gain,
// muted, with its drive on, voicing 1 and voicing 1's character row.
void resetHiDrives (ParamWriter& params)
{
    forEachChannel ([&] (int strip, const ChannelSpec& row) {
        if (! row.hasDrive || ! row.hasOct)
            return;
        setStripBasics (params, row.id, row.defaultGainDb, true);
        params.set (paramId (row.id, strips::ids::fuzz), 1.0);
        params.set (paramId (row.id, strips::ids::voicing), 1.0);
        setCharacter (params, row.id, 1, strips::driveSlotOf (strip));
    });
}

void powerAllGroups (ParamWriter& params)
{
    for (const auto& group : strips::groups)
        params.set (juce::String (strips::groupPowerId (group)), 1.0);
}

// The PARAMs are collected first and removed afterwards, so the child iterator is not walked while
// the list changes. reindex then drops any map pointers to the deleted children.
void enableOctavesAndDropObsolete (ParamWriter& params)
{
    forEachChannel ([&] (int, const ChannelSpec& row) {
        if (row.hasOct)
            params.set (paramId (row.id, strips::ids::oct), 1.0);
    });

    auto& root = params.getRoot();
    std::vector<juce::XmlElement*> obsolete;
    for (auto* child : root.getChildWithTagNameIterator (paramTag))
        if (child->getStringAttribute ("id").endsWith (strips::ids::legacyDuck))
            obsolete.push_back (child);
    for (auto* child : obsolete)
        root.removeChildElement (child, true);
    params.reindex();

    // The element offers its attributes only by index, which walks the list each time.
    juce::NamedValueSet attributes;
    // Removing attributes while iterating the copy leaves the loop unaffected by changes to root.
    attributes.setFromXmlAttributes (root);
    for (const auto& attribute : attributes)
        if (attribute.name.toString().startsWith ("frost_"))
            root.removeAttribute (attribute.name);
}

void flattenEqsAndLimiters (ParamWriter& params)
{
    forEachChannel ([&] (int, const ChannelSpec& row) { setFlatEq (params, row.id, row.bellFreqDefault); });
    // flattenEqsAndLimiters writes fixed EQ values for every fixed strip and for the "di" strip,
    // and turns off the input and output limiters.
    setRawEqFlat (params);
    params.set ("in_limit_on", 0.0);
    params.set ("out_limit_on", 0.0);
}

void resetRawGateDuckingAndUserStrips (ParamWriter& params)
{
    setRawEqFlat (params);
    params.set ("gate_on", 0.0);
    params.set ("gate_thresh", -60.0);

    forEachChannel ([&] (int, const ChannelSpec& row) { setDuckingOff (params, row.id); });
    params.set (strips::groupPowerId (strips::customGroup), 1.0);

    // Each user strip is reset to a blank: user-only switches off, unity gain, unmuted, flat EQ,
    // no ducking, and voicing 0's first character row.
    for (int slot = 0; slot < strips::numUserStrips; ++slot)
    {
        const auto prefix = juce::String (strips::usrId (slot));
        for (const char* suffix : strips::ids::userOnly)
            params.set (paramId (prefix, suffix), 0.0);
        setStripBasics (params, prefix, 0.0, false);
        setFlatEq (params, prefix, 800.0);
        setDuckingOff (params, prefix);
        setCharacter (params, prefix, 0, 0);
    }
}

void resetAmpFamily (ParamWriter& params)
{
    params.set ("amp_family", 0.0);
}

// The state version a step's writes first appeared in is its index + 1.
using MigrationStep = void (*) (ParamWriter&);
// Upgrading from version v runs the entries from index v - 1 to the end. For example, a version 7
// state runs flattenEqsAndLimiters, resetRawGateDuckingAndUserStrips and resetAmpFamily.
constexpr MigrationStep migrationSteps[] = {
    rebaseVersion1DriveLevels,
    rebaseFaders,
    resetMidCharacter,
    resetHiDrives,
    powerAllGroups,
    enableOctavesAndDropObsolete,
    flattenEqsAndLimiters,
    resetRawGateDuckingAndUserStrips,
    resetAmpFamily,
};
// Nine steps cover versions 1 to 9. Adding a version means adding a step and raising
// currentStateVersion together.
static_assert (std::size (migrationSteps) == currentStateVersion - 1);
} // namespace

void migrateState (juce::XmlElement& xml)
{
    // Anything unreadable or below 2 counts as version 1.
    const auto stored = statexml::numberAttribute (xml, "stateVersion").value_or (1.0);
    if (stored >= currentStateVersion)
        return;

    // Values below 1 are treated as 1, and the cast truncates. For example, a stored 8.5 runs the
    // steps from version 8, which are indices 7 and 8.
    const auto version = (int) juce::jmax (1.0, stored);

    ParamWriter params (xml);
    for (int step = version; step < currentStateVersion; ++step)
        migrationSteps[step - 1] (params);

    // Stamping the current version keeps a second migrateState call on the same element from doing
    // anything.
    xml.setAttribute ("stateVersion", currentStateVersion);
}
