/*
 * Feeds oversized state documents of every shape in the hostile set through both restore paths,
 * the host's binary state and a user preset file. Each path must end with exactly the known
 * parameter values and properties. Each shape is generated as a version 5 and a version 10
 * document, so the bulk reaches both the migrated path and the current-version path. Before every
 * restore, the two checked parameters are moved off their expected values, so a restore that
 * quietly does nothing still fails.
 */
#include "test_state_helpers.h"

#include "state/StateXml.h"

#include "HostileStates.h"

using namespace statetest;

namespace
{
// Size handed to the generator for every document, about 200 kB.
constexpr size_t documentBytes = 200 * 1000;

// A restored tree holds one PARAM of id and value per parameter and the stored properties only,
// so nothing of a hostile document's bulk lives on in the instance or its next save.
void expectOnlyKnownContent (TundrelProcessor& processor, const char* shapeName)
{
    const auto& tree = processor.apvts.state;
    // 430 PARAM children, one per ranged parameter; anything the document added beyond them has to
    // be gone.
    EXPECT_EQ (tree.getNumChildren(), 430) << shapeName;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        EXPECT_TRUE (statexml::isStateProperty (tree.getPropertyName (i).toString().toStdString())) << shapeName;
    for (const auto& param : tree)
        EXPECT_EQ (param.getNumProperties() + param.getNumChildren(), 2) << shapeName;

    EXPECT_FLOAT_EQ (plain (processor, "glue"), 0.5f) << shapeName;
    EXPECT_FLOAT_EQ (plain (processor, "lofx57_gain"), -3.0f) << shapeName;
    EXPECT_EQ (processor.getStateProperty ("usrOrder").toString(), "1,0,2,3") << shapeName;
}
} // namespace

TEST (HostileStates, HugeDocumentsOfEveryShapeRestoreToTheKnownContent)
{
    ScopedTemporaryHome home;
    const auto presetFile = home.getFile().getChildFile ("big.xml");
    TundrelProcessor fromHost, fromPreset;
    // Sets glue and lofx57_gain away from 0.5 and -3, so only a real restore can bring them back.
    const auto moveAway = [] (TundrelProcessor& processor) {
        setPlain (processor, "glue", 0.1f);
        setPlain (processor, "lofx57_gain", 0.0f);
    };

    for (const auto& [shape, name] : hostile::shapes)
    {
        for (int version : { 5, 10 })
        {
            const auto text = hostile::stateText (shape, version, documentBytes);
            const auto blob = hostile::stateBlob (text);

            moveAway (fromHost);
            fromHost.setStateInformation (blob.data(), (int) blob.size());
            expectOnlyKnownContent (fromHost, name);

            moveAway (fromPreset);
            ASSERT_TRUE (presetFile.replaceWithText (text));
            ASSERT_TRUE (fromPreset.loadUserPresetFile (presetFile)) << name;
            expectOnlyKnownContent (fromPreset, name);
        }
    }
}
