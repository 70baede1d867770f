/*
 * Tests migrateState, which rewrites a loaded PARAMS document in place from its stateVersion up to
 * version 10, running each later version's step in turn. Fixtures v1 to v11 and small inline
 * documents are migrated, and their PARAM values are read back through paramIn; expectParams
 * checks several ids at once. The cases cover fader and drive rebasing with clamping, PARAMs
 * added, dropped or flattened at particular versions, new PARAMs appended at the end, and writes
 * that go to the first of duplicate ids. They also cover current and newer states left byte for
 * byte alone, and the same migration reached through a host restore.
 */
#include "test_state_helpers.h"

#include "state/Migration.h"

using namespace statetest;

namespace
{
struct Expected
{
    const char* id;
    double value;
};

// Each expected id must be present. A missing one ends this helper through ASSERT_TRUE, but not
// the calling test.
void expectParams (const juce::XmlElement& xml, std::initializer_list<Expected> expected)
{
    for (const auto& [id, value] : expected)
    {
        const auto actual = paramIn (xml, id);
        ASSERT_TRUE (actual.has_value()) << id;
        EXPECT_NEAR (*actual, value, 1e-6) << id; // table values are single precision
    }
}

std::unique_ptr<juce::XmlElement> migratedFixture (const juce::String& name)
{
    auto xml = loadFixture (name);
    migrateState (*xml);
    return xml;
}

// Counts only PARAM children whose id matches exactly.
int countParamsWithId (const juce::XmlElement& xml, const juce::String& id)
{
    int count = 0;
    for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
        count += param->getStringAttribute ("id") == id ? 1 : 0;
    return count;
}
} // namespace

TEST (StateMigration, Version1RebasesDriveFadersThenStripFaders)
{
    const auto xml = migratedFixture ("v1.xml");

    // Worked values: lofx57 0 + 11.2 - 1.9 = 9.3, lofx421 -3 - 3.2 = -6.2, lofxtwt -10 + 11.4 +
    // 7.8 = 9.2, lowcln1 -4 + 7 = 3. A fader at -60 is left as it is.
    expectParams (*xml, {
                            { "lofx57_gain", 0.0 + 11.2 - 1.9 },  // drive on
                            { "lofx421_gain", -3.0 - 3.2 },       // drive off: only the fader rebasing
                            { "lofxtwt_gain", -10.0 + 11.4 + 7.8 }, // no drive PARAM counts as on
                            { "sub_gain", -60.0 },                // silent fader stays silent
                            { "sub_pan", 0.0 },
                            { "lowcln1_gain", -4.0 + 7.0 },
                            { "glue", 0.25 },
                        });
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 10);
}

TEST (StateMigration, Version1RunsEveryLaterStep)
{
    const auto xml = migratedFixture ("v1.xml");

    // The version 1 document also passes through every later step, so settings introduced at later
    // versions show up in it.
    expectParams (*xml, {
                            { "lofx57_voicing", 0.0 },
                            { "lofx421_prm_body", 4.0 }, // FUZZ, drive slot 1
                            { "hioct_mute", 1.0 },
                            { "hih_voicing", 1.0 },
                            { "hih_prm_tightness", 0.2375 }, // DIST 1, drive slot 4
                            { "grp_hi_on", 1.0 },
                            { "hih_oct", 1.0 },
                            { "lowcln1_eq_freq", 250.0 },
                            { "usr4_prm_amount", 2.34375 },
                            { "gate_thresh", -60.0 },
                        });

    EXPECT_FALSE (paramIn (*xml, "lowcln1_duck").has_value());
    EXPECT_FALSE (xml->hasAttribute ("frost_theme"));
    EXPECT_EQ (xml->getStringAttribute ("usrOrder"), "2,0,1,3");
    EXPECT_EQ (xml->getStringAttribute ("usr1_name"), "Fuzz Bass");
    // PARAMs the migration adds are appended, and amp_family from the version 9 step ends up as
    // the last child.
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getStringAttribute ("id"), "amp_family");
}

TEST (StateMigration, Version2RebasesFadersButKeepsSilentOnes)
{
    const auto xml = migratedFixture ("v2.xml");

    // lowcln1 10 + 7 = 17 is clamped to 12. From version 2 on only the strip fader offset applies,
    // with no drive staging.
    expectParams (*xml, {
                            { "sub_gain", -60.0 },
                            { "lowcln1_gain", 12.0 }, // 10 + 7, clamped
                            { "lowcln2_gain", -59.95 },
                            { "lofx57_gain", -1.9 }, // no drive rebasing after version 1
                            { "roomnear_gain", -30.0 + 20.5 },
                            { "sub_pan", 0.0 },
                        });
}

TEST (StateMigration, FaderRebasingClampsAndCountsMissingValueAsZero)
{
    // Two sub_gain PARAMs and a roomfar_gain with no value. The second sub going from -20 to -15
    // shows the sub offset is +5, so the first sub's 10 + 5 = 15 is clamped to 12.
    auto xml = juce::parseXML (R"(<PARAMS stateVersion="2"><PARAM id="sub_gain" value="10"/>)"
                               R"(<PARAM id="roomfar_gain"/><PARAM id="sub_gain" value="-20"/></PARAMS>)");
    migrateState (*xml);

    EXPECT_NEAR (xml->getChildElement (0)->getDoubleAttribute ("value"), 12.0, 1e-9);
    EXPECT_NEAR (xml->getChildElement (1)->getDoubleAttribute ("value"), 12.0, 1e-9); // 0 + 14.4, clamped
    EXPECT_NEAR (xml->getChildElement (2)->getDoubleAttribute ("value"), -15.0, 1e-9); // every duplicate moves
}

TEST (StateMigration, Version5KeepsCharacterAndPowersEveryGroup)
{
    const auto xml = migratedFixture ("v5.xml");

    expectParams (*xml, {
                            { "lofx57_voicing", 2.0 },
                            { "lofx57_prm_amount", 4.0 },
                            { "lofx57_mac_drive", 0.5 },
                            { "hioct_prm_bite", 3.0 },
                            { "hioct_mute", 0.0 },
                            { "hioct_gain", -6.0 },
                            { "sub_gain", -3.0 },
                            { "hioct_oct", 1.0 },
                            { "amp_family", 0.0 },
                        });

    // Every group's power PARAM must read 1 after a version 5 migration.
    for (const auto& group : TundrelProcessor::groups)
        expectParams (*xml, { { strips::groupPowerId (group).c_str(), 1.0 } });
    EXPECT_EQ (xml->getStringAttribute ("freqView"), "pre");
}

TEST (StateMigration, Version6DropsDuckParamsAndFrostAttributes)
{
    // Only ids ending in _duck and attributes beginning with frost_ are removed, so duck_amount
    // and myfrost_keep stay.
    const auto xml = migratedFixture ("v6.xml");

    EXPECT_FALSE (paramIn (*xml, "lofx57_duck").has_value());
    EXPECT_FALSE (paramIn (*xml, "di_duck").has_value());
    EXPECT_TRUE (paramIn (*xml, "duck_amount").has_value()); // ends otherwise
    EXPECT_FALSE (xml->hasAttribute ("frost_mode"));
    EXPECT_FALSE (xml->hasAttribute ("frost_level"));
    EXPECT_EQ (xml->getStringAttribute ("myfrost_keep"), "yes");
    expectParams (*xml, { { "hih_oct", 1.0 }, { "sub_gain", -2.0 } });
}

TEST (StateMigration, Version7FlattensChannelEqsVersion8KeepsThem)
{
    // A version 7 document is flattened: EQ filters open to 20 Hz and 20 kHz, EQ gain 0, limiters
    // and gate off. A version 8 document skips that step, keeps its own EQ values and never gains
    // lofx57_eq_lpf.
    const auto v7 = migratedFixture ("v7.xml");
    expectParams (*v7, {
                           { "lofx57_eq_hpf", 20.0 },
                           { "lofx57_eq_lpf", 20000.0 },
                           { "lowcln1_eq_freq", 250.0 },
                           { "lowcln1_eq_gain", 0.0 },
                           { "hih_eq_lpf", 20000.0 },
                           { "in_limit_on", 0.0 },
                           { "out_limit_on", 0.0 },
                           { "gate_on", 0.0 },
                       });

    const auto v8 = migratedFixture ("v8.xml");
    expectParams (*v8, {
                           { "lofx57_eq_hpf", 300.0 },
                           { "in_limit_on", 1.0 },
                           { "di_eq_hpf", 20.0 },
                           { "di_eq_freq", 800.0 },
                           { "gate_on", 0.0 },
                           { "gate_thresh", -60.0 },
                           { "lofx57_sc_src", 0.0 },
                           { "hih_sc_rel", 140.0 },
                           { "usr1_active", 0.0 },
                           { "usr1_cab", 0.0 },
                           { "usr3_sc_hi", 2000.0 },
                           { "grp_usr_on", 1.0 },
                           { "amp_family", 0.0 },
                       });
    EXPECT_FALSE (paramIn (*v8, "lofx57_eq_lpf").has_value()); // step 7 did not run
}

TEST (StateMigration, Version9GainsAmpFamilyAtTheEnd)
{
    auto xml = loadFixture ("v9.xml");
    // childrenBefore is also the index at which the appended PARAM must sit.
    const int childrenBefore = xml->getNumChildElements();
    migrateState (*xml);

    ASSERT_EQ (xml->getNumChildElements(), childrenBefore + 1);
    const auto* last = xml->getChildElement (childrenBefore);
    EXPECT_EQ (last->getStringAttribute ("id"), "amp_family");
    EXPECT_EQ (last->getDoubleAttribute ("value"), 0.0);
    expectParams (*xml, { { "sub_gain", -7.0 }, { "gate_on", 1.0 }, { "usr2_active", 1.0 } });
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 10);
}

TEST (StateMigration, CurrentAndNewerStatesAreUntouched)
{
    // Version 10 and the newer v11 fixture must come out with identical text.
    for (const auto* name : { "v10.xml", "v11.xml" })
    {
        auto xml = loadFixture (name);
        const auto before = xml->toString();
        migrateState (*xml);
        EXPECT_EQ (xml->toString(), before) << name;
    }
}

TEST (StateMigration, VersionsBelowTwoOrNotNumbersCountAsOne)
{
    // 0, -4, a non-number and 1 all take the version 1 path. lofx57 at 0 with no drive PARAM
    // becomes 0 + 11.2 - 1.9 = 9.3, as in the v1 fixture.
    for (const auto* version : { "0", "-4", "one", "1" })
    {
        auto xml = juce::parseXML (juce::String (R"(<PARAMS stateVersion=")") + version
                                   + R"("><PARAM id="lofx57_gain" value="0"/></PARAMS>)");
        migrateState (*xml);
        EXPECT_NEAR (*paramIn (*xml, "lofx57_gain"), 9.3, 1e-9) << version;
    }
}

TEST (StateMigration, WritesGoToTheFirstParamWithTheId)
{
    // Two amp_family PARAMs: the version 9 step writes 0 into the first, leaves the second at 5
    // and appends no third.
    auto xml = juce::parseXML (R"(<PARAMS stateVersion="9"><PARAM id="amp_family" value="4"/>)"
                               R"(<PARAM id="amp_family" value="5"/></PARAMS>)");
    migrateState (*xml);

    EXPECT_EQ (countParamsWithId (*xml, "amp_family"), 2);
    EXPECT_EQ (xml->getChildElement (0)->getDoubleAttribute ("value"), 0.0);
    EXPECT_EQ (xml->getChildElement (1)->getDoubleAttribute ("value"), 5.0);
}

TEST (StateMigration, RestoringAVersion1StateThroughTheHostCall)
{
    TundrelProcessor processor;
    // Through the host path the v1 fixture gives the migrated values: 9.3 and 9.2 from the drive
    // staging, the hi octave muted, the room group powered and the user order rewritten.
    restoreXml (processor, *loadFixture ("v1.xml"));

    EXPECT_NEAR (plain (processor, "lofx57_gain"), 9.3f, 1e-4f);
    EXPECT_NEAR (plain (processor, "lofxtwt_gain"), 9.2f, 1e-4f);
    EXPECT_EQ (plain (processor, "hioct_mute"), 1.0f);
    EXPECT_EQ (plain (processor, "grp_room_on"), 1.0f);
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "2,0,1,3");
    EXPECT_FALSE (processor.apvts.state.hasProperty ("frost_theme"));

    const auto saved = stateXml (saveState (processor));
    // The next save is stamped version 10 and no longer holds the dropped duck PARAM.
    EXPECT_EQ (saved->getIntAttribute ("stateVersion"), 10);
    EXPECT_FALSE (paramIn (*saved, "lowcln1_duck").has_value());
}
