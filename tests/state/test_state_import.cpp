/*
 * Tests how sonderliftimport::translate turns a sonderlift PARAMS document into id/value pairs
 * plus a note, and how importSonderliftPreset reads such a file and applies the result to a
 * processor. Small documents are built in code by sonderlift() or loaded from fixtures. mapped()
 * collapses the translated pairs into a map so checks can look values up by id. The cases cover a
 * worked version 2 mapping, the order of the pairs, version 1 drive staging, the rules for
 * refusing a document, the note text, value limiting and resetting, and that a refused or
 * unreadable file leaves state as it should.
 */
#include "test_state_helpers.h"

#include <map>

using namespace statetest;

namespace
{
// The expected note is built from three pieces. noteFirst and noteLast always frame it, and
// noteRawDuck sits between them only when the preset had di_duck switched on.
const juce::String noteFirst =
    "Close, not identical: faders/pan/drive translated into the premium staging (strip deltas re-based, OUT +5.5 dB, "
    "GLUE tracked); the old SUB blend maps to the true SUB plus a half-strength LOW 15\"/12\" nudge (the blend's mids "
    "live there now); duck toggles became MID 57-keyed SC routes";
const juce::String noteRawDuck = "; the RAW duck was dropped (RAW is a duck source now)";
const juce::String noteLast = ". New premium layers (per-strip EQ, HI, rooms/AMP voicings) sit at their architecture defaults.";

// Builds a PARAMS root with one PARAM per pair, in the given order. An empty version string leaves
// the stateVersion attribute out altogether, which one rejection case relies on.
std::unique_ptr<juce::XmlElement> sonderlift (const juce::String& version, std::initializer_list<std::pair<const char*, const char*>> params)
{
    auto xml = std::make_unique<juce::XmlElement> ("PARAMS");
    if (version.isNotEmpty())
        xml->setAttribute ("stateVersion", version);
    for (const auto& [id, value] : params)
    {
        auto* param = xml->createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }
    return xml;
}

using Mapped = std::map<juce::String, float>;

// A refused document fails the calling test through EXPECT_TRUE and yields an empty map, so every
// later expectMapped lookup fails too. If an id appears twice, the later pair overwrites the
// earlier one in the map. The note is handed back only when noteOut is given.
Mapped mapped (const juce::XmlElement& xml, juce::String* noteOut = nullptr)
{
    juce::String note;
    const auto values = sonderliftimport::translate (xml, note);
    EXPECT_TRUE (values.has_value());
    if (noteOut != nullptr)
        *noteOut = note;

    Mapped result;
    if (values.has_value())
        for (const auto& [id, value] : *values)
            result[id] = value;
    return result;
}

void expectMapped (const Mapped& values, std::initializer_list<std::pair<const char*, double>> expected)
{
    for (const auto& [id, value] : expected)
    {
        const auto found = values.find (id);
        // ASSERT_NE returns only from this helper, so the remaining expected ids are skipped but
        // the calling test carries on.
        ASSERT_NE (found, values.end()) << id;
        EXPECT_NEAR (found->second, value, 1e-5) << id;
    }
}

juce::File writePreset (const juce::File& dir, const juce::String& name, const juce::XmlElement& xml)
{
    const auto file = dir.getChildFile (name);
    EXPECT_TRUE (xml.writeTo (file));
    return file;
}
} // namespace

TEST (SonderliftImport, Version2Example)
{
    // Worked mapping. A sub_gain of 3 gives the SUB 3 plus both clean LOW strips at 1.5, the
    // half-strength nudge. out_gain 0 becomes 5.5, and glue 0.4 gains 5/21, about 0.238, reaching
    // about 0.638. The lowcln1 duck becomes sc_src 3 on that strip only, with no depth.
    // roomnear_gain, which the preset does not give, comes out at -60, so the room group stays
    // unpowered.
    const auto xml = sonderlift ("2", { { "sub_gain", "3" }, { "glue", "0.4" }, { "lofx57_fuzz", "1" }, { "lowcln1_duck", "1" } });
    const auto values = mapped (*xml);

    expectMapped (values, {
                              { "sub_gain", 3.0 },
                              { "lowcln1_gain", 1.5 },
                              { "lowcln2_gain", 1.5 },
                              { "lofx57_gain", 0.0 },
                              { "lofx421_gain", 0.0 },
                              { "lofxtwt_gain", 0.0 },
                              { "lofx57_fuzz", 1.0 },
                              { "lofx421_fuzz", 0.0 },
                              { "lofxtwt_fuzz", 0.0 },
                              { "lowcln1_sc_src", 3.0 },
                              { "roomnear_gain", -60.0 },
                              { "in_gain", 0.0 },
                              { "out_gain", 5.5 },
                              { "glue", 0.4 + 5.0 / 21.0 },
                              { "di_gain", 0.0 },
                              { "di_mute", 1.0 },
                          });
    EXPECT_EQ (values.count ("grp_room_on"), 0u);
    EXPECT_EQ (values.count ("lowcln2_sc_src"), 0u);
    EXPECT_EQ (values.count ("lowcln1_sc_depth"), 0u);
}

TEST (SonderliftImport, PairsComeInTranslationOrder)
{
    juce::String note;
    // Only the head before the first lowcln2_gain and the tail after roomfar_phase are compared.
    // The head has SUB's five ids, then lowcln1's with its sidechain source right after its phase.
    // The tail has the global ids followed by DI's.
    const auto values = sonderliftimport::translate (*loadFixture ("sonderlift_v2.xml"), note);
    ASSERT_TRUE (values.has_value());

    juce::StringArray ids;
    for (const auto& pair : *values)
        ids.add (pair.first);

    EXPECT_EQ (ids.joinIntoString (",").upToFirstOccurrenceOf ("lowcln2_gain", false, false),
               "sub_gain,sub_mute,sub_solo,sub_pan,sub_phase,lowcln1_gain,lowcln1_mute,lowcln1_solo,lowcln1_pan,"
               "lowcln1_phase,lowcln1_sc_src,");
    EXPECT_EQ (ids.joinIntoString (",").fromFirstOccurrenceOf ("roomfar_phase,", false, false),
               "in_gain,out_gain,glue,di_gain,di_mute,di_solo,di_phase");
}

TEST (SonderliftImport, Version1StagesTheDrivesFirst)
{
    // In version 1 the drive is staged into the fader and the result is clamped to 12 before the
    // rebasing subtracts. So lofx421 ends at 12 - 8.1 = 3.9, not at its unclamped sum less 8.1.
    const auto values = mapped (*loadFixture ("sonderlift_v1.xml"));

    expectMapped (values, {
                              { "lofx57_gain", 11.2 - 7.2 },
                              { "lofx421_gain", 12.0 - 8.1 }, // the staged fader is clamped before the rebasing
                              { "lofxtwt_gain", 12.0 }, // 11.4 + 2.6, clamped
                              { "lofx57_fuzz", 1.0 },
                              { "lofx421_fuzz", 1.0 },
                              { "lofxtwt_fuzz", 1.0 },
                          });
}

TEST (SonderliftImport, RejectsWhatIsNotASonderliftPreset)
{
    // Every case must be refused. They are: an id from this processor's own set (amp_family,
    // sub_eq_hpf, hioct_gain), stateVersion 3, a document whose only value is glue, PARAMs without
    // values, no PARAMs at all, and a root other than PARAMS.
    const std::pair<const char*, std::unique_ptr<juce::XmlElement>> cases[] = {
        { "amp_family", sonderlift ("2", { { "sub_gain", "0" }, { "amp_family", "0" } }) },
        { "sub_eq_hpf", sonderlift ("", { { "sub_gain", "0" }, { "sub_eq_hpf", "20" } }) },
        { "hioct_gain", sonderlift ("1", { { "in_gain", "0" }, { "hioct_gain", "0" } }) },
        { "version 3", sonderlift ("3", { { "sub_gain", "0" } }) },
        { "only glue", sonderlift ("2", { { "glue", "0.3" } }) },
        { "no values", juce::parseXML (R"(<PARAMS><PARAM id="sub_gain"/><PARAM id="in_gain"/></PARAMS>)") },
        { "empty", sonderlift ("2", {}) },
        { "other root", juce::parseXML (R"(<PRESET><PARAM id="sub_gain" value="0"/></PRESET>)") },
    };

    for (const auto& [name, xml] : cases)
    {
        // The note starts as a sentinel, so the test can see that a refusal leaves the caller's
        // string unwritten.
        juce::String note ("untouched");
        EXPECT_FALSE (sonderliftimport::translate (*xml, note).has_value()) << name;
        EXPECT_EQ (note, "untouched") << name;
    }
}

TEST (SonderliftImport, RoomPowersTheRoomGroupOnlyWhenItSounds)
{
    // A room at -55 stays unpowered while one at -49 powers the group, so the threshold lies
    // between those gains. A mute keeps even -49 off.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "-55", "0", false },
        { "-49", "0", true },
        { "-49", "1", false },
    };
    for (const auto& [gain, mute, powered] : cases)
    {
        const auto values = mapped (*sonderlift ("2", { { "sub_gain", "0" }, { "roomnear_gain", gain }, { "roomnear_mute", mute } }));
        EXPECT_EQ (values.count ("grp_room_on") > 0, powered) << gain << " mute " << mute;
    }
}

TEST (SonderliftImport, SubBlendNeedsASoundingSub)
{
    // Neither a nearly silent sub at 0.04 nor a muted sub at 6 adds the LOW nudge; both clean LOW
    // gains stay at 0.
    const std::pair<const char*, const char*> cases[] = { { "0.04", "0" }, { "6", "1" } };
    for (const auto& [gain, mute] : cases)
    {
        const auto values = mapped (*sonderlift ("2", { { "sub_gain", gain }, { "sub_mute", mute } }));
        expectMapped (values, { { "lowcln1_gain", 0.0 }, { "lowcln2_gain", 0.0 } });
    }
}

TEST (SonderliftImport, NoteMentionsTheRawDuckOnlyWhenItWasOn)
{
    juce::String withDuck, withoutDuck;
    mapped (*sonderlift ("2", { { "sub_gain", "0" }, { "di_duck", "1" } }), &withDuck);
    mapped (*sonderlift ("2", { { "sub_gain", "0" }, { "di_duck", "0" } }), &withoutDuck);

    EXPECT_EQ (withDuck, noteFirst + noteRawDuck + noteLast);
    EXPECT_EQ (withoutDuck, noteFirst + noteLast);
}

TEST (SonderliftImport, ImportResetsEverythingElseAndLimitsValues)
{
    ScopedTemporaryHome home;
    juce::Random random (31);
    TundrelProcessor processor;
    // Random parameter values and custom properties come first. Any parameter the import does not
    // set must then visibly return to its default, while the properties must visibly survive.
    randomiseParameters (processor, random);
    processor.setStateProperty ("usrOrder", "2,3,0,1");
    processor.setStateProperty ("usr3_name", "Keep");

    // out_gain 20 plus the 5.5 offset is 25.5 and is limited to 24. The NaN pan falls back to its
    // default 0, 1e300 is limited to a pan of 1, and a mute of 7 is limited to 1.
    const auto file = writePreset (home.getFile(), "old.xml",
                                   *sonderlift ("2", { { "sub_gain", "0" }, { "out_gain", "20" }, { "sub_pan", "nan" },
                                                       { "lofx57_pan", "1e300" }, { "di_mute", "7" } }));
    juce::String note;
    ASSERT_TRUE (processor.importSonderliftPreset (file, note));

    EXPECT_EQ (note, noteFirst + noteLast);
    EXPECT_FLOAT_EQ (plain (processor, "out_gain"), 24.0f);
    EXPECT_FLOAT_EQ (plain (processor, "sub_pan"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "lofx57_pan"), 1.0f);
    EXPECT_FLOAT_EQ (plain (processor, "di_mute"), 1.0f);
    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.24f); // 5/21 on the parameter's 0.01 grid

    // Id prefixes the translation writes. Ids under these prefixes that hold EQ, sidechain, _prm_,
    // _mac_, voicing or custom settings are left out of it, so they must be back at their defaults
    // too.
    const juce::StringArray produced { "sub_", "lowcln", "lofx", "room", "in_gain", "out_gain", "glue", "di_gain",
                                       "di_mute", "di_solo", "di_phase" };
    for (auto* param : rangedParameters (processor))
    {
        const auto id = param->getParameterID();
        const bool translated = std::any_of (produced.begin(), produced.end(), [&] (const juce::String& prefix) {
            return id.startsWith (prefix) && ! id.contains ("_eq_") && ! id.contains ("_sc_") && ! id.contains ("_prm_")
                && ! id.contains ("_mac_") && ! id.contains ("_voicing") && ! id.contains ("_custom");
        });
        if (! translated)
            expectAtDefault (*param);
    }
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "2,3,0,1");
    EXPECT_EQ (processor.getStateProperty ("usr3_name").toString(), "Keep");
    // An import leaves an update pending, as a state restore does.
    EXPECT_TRUE (processor.isUpdatePending());
}

TEST (SonderliftImport, RefusedFilesChangeNothing)
{
    ScopedTemporaryHome home;
    juce::Random random (32);
    TundrelProcessor processor;
    randomiseParameters (processor, random);
    // Snapshot of the saved bytes; every refused import below must leave them identical.
    const auto before = saveState (processor);

    // The processor's own preset is well-formed XML but not a sonderlift preset, so it must be
    // refused.
    ASSERT_TRUE (processor.saveUserPreset ("Own"));
    const auto huge = home.getFile().getChildFile ("huge.xml");
    // Apart from the 1 MiB of spaces (1 << 20), this document has the content of an accepted
    // version 2 preset with only a sub_gain. Its refusal therefore comes from the bulk.
    ASSERT_TRUE (huge.replaceWithText (R"(<PARAMS stateVersion="2"><PARAM id="sub_gain" value="1"/>)"
                                       + juce::String::repeatedString (" ", 1 << 20) + "</PARAMS>"));
    const auto notXml = home.getFile().getChildFile ("notes.xml");
    ASSERT_TRUE (notXml.replaceWithText ("not xml at all"));

    // missing.xml is never written, so the last case is a file that does not exist.
    for (const auto& file : { processor.getUserPresetDir().getChildFile ("Own.xml"), huge, notXml, home.getFile().getChildFile ("missing.xml") })
    {
        juce::String note ("untouched");
        EXPECT_FALSE (processor.importSonderliftPreset (file, note)) << file.getFileName();
        EXPECT_EQ (note, "untouched");
        EXPECT_EQ (saveState (processor), before) << file.getFileName();
    }
}

TEST (SonderliftImport, UnreadableValuesLeaveTheirParametersAtTheDefault)
{
    ScopedTemporaryHome home;
    TundrelProcessor processor;
    const auto file = home.getFile().getChildFile ("old.xml");

    // Each id is paired with the version it is tested under. lofx421_fuzz runs as version 1, the
    // rest as version 2.
    const std::pair<const char*, const char*> cases[] = {
        { "in_gain", "2" },       { "out_gain", "2" },       { "glue", "2" },         { "di_gain", "2" },
        { "di_mute", "2" },       { "sub_gain", "2" },       { "sub_mute", "2" },     { "roomnear_mute", "2" },
        { "lofx57_gain", "2" },   { "lofx57_fuzz", "2" },    { "lofx421_fuzz", "1" }, { "lowcln1_pan", "2" },
    };
    // Texts with no usable value: both infinities, NaN, an exponent far beyond the double range,
    // hex notation and an empty string.
    for (const auto* text : { "inf", "-inf", "nan", "1e3000000000", "0x7f", "" })
    {
        for (const auto& [id, version] : cases)
        {
            // A second, readable parameter keeps the document acceptable, since a preset with no
            // readable value is refused. in_gain cannot be its own partner, so it gets sub_gain.
            const auto other = juce::String (id) == "in_gain" ? "sub_gain" : "in_gain";
            ASSERT_TRUE (sonderlift (version, { { id, text }, { other, "1" } })->writeTo (file));
            juce::String note;
            ASSERT_TRUE (processor.importSonderliftPreset (file, note)) << id << " " << text;
            // One processor serves every case, so the unreadable value must be replaced by the
            // default rather than left at what an earlier case set.
            EXPECT_FLOAT_EQ (plain (processor, id), defaultOf (processor, id)) << id << " = " << text << ", version " << version;
        }
    }
}
