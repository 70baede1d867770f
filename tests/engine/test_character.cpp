/*
 * Checks how a drive slot's or a user strip's character values come from a voicing table row,
 * custom parameters and four macros. It also checks how charactermodel turns those values into a
 * FuzzChain's settings and filter coefficients. The fixture writes processor parameters through
 * their raw values and reads them back as a block's snapshot. It then applies that snapshot to one
 * fixture-owned chain. Values are read with effectiveCharacter or effectiveUserCharacter, and
 * chain results with settings() and coefficients(). Some tests skip the processor and call
 * applyCharacter directly on their own chain.
 */
#include "engine/CharacterModel.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Values = TundrelProcessor::CharacterValues;

// The expected values: NUM_PARAMS entries of the voicing's row. Drive-slot tests pass the slot as
// the row, while user-strip tests pass the profile's row.
Values row (int voicing, int slot)
{
    Values v {};
    std::copy_n (character::VOICINGS[voicing].rows[slot], character::NUM_PARAMS, v.begin());
    return v;
}

struct CharacterModel : ::testing::Test
{
    TundrelProcessor p;

    // Macros are stored in list order starting at the first. Those left out keep their previous
    // values, and custom is stored as 1 or 0.
    void setSlot (int slot, float voicing, std::initializer_list<float> macros = { 0, 0, 0, 0 }, bool custom = false)
    {
        auto& params = p.parameters.driveSlotParams[slot];
        params.voicing.rawValue()->store (voicing);
        int m = 0;
        for (float value : macros)
            params.mac[m++].rawValue()->store (value);
        params.custom.rawValue()->store (custom ? 1.0f : 0.0f);
    }

    // The parameters as a block would take them.
    ParameterSnapshot values() const
    {
        ParameterSnapshot snapshot;
        snapshot.readFrom (p.parameters);
        return snapshot;
    }

    // A drive stage given drive slot `slot`'s character as a block would give it.
    FuzzChain& driveStageOf (int slot)
    {
        // Every call writes into the same `stage` and returns it, so a later call overwrites what
        // an earlier one set.
        charactermodel::applyDriveCharacter (stage, slot, values().driveSlot[(size_t) slot]);
        return stage;
    }

    // Default-constructed and never prepared by the fixture, so its filters stay unset until a
    // test calls prepare.
    FuzzChain stage;
};
} // namespace

// Slot 1 on FUZZ with DRIVE at +1. The three terms sum to -0.01961 dB, so the auto-gain target is
// about 0.9977. DRIVE +1 adds half of amount's range, 2.5, to 1.3125, giving 3.8125. Drive gain is
// 64 times that, 244.
TEST_F (CharacterModel, WorkedExampleDriveOnMid421)
{
    setSlot (1, 0.0f, { 1.0f, 0, 0, 0 });
    const auto& chain = driveStageOf (1);

    // L = max(low, 0) = 0 (the FUZZ row's low is -0.2 and DRIVE does not move it).
    const float x = -1.11525f + 3.04641f - 1.95077f;
    EXPECT_NEAR (x, -0.01961f, 1.0e-6f);
    EXPECT_NEAR (chain.settings().compTarget, std::pow (10.0f, x / 20.0f), 1.0e-6f);

    const auto e = p.effectiveCharacter (1);
    EXPECT_FLOAT_EQ (e[character::AMOUNT], 1.3125f + 2.5f);
    EXPECT_FLOAT_EQ (e[character::CASC], 1.0f + 0.3f * 3.5f);
    EXPECT_FLOAT_EQ (chain.settings().driveGain, 64.0f * (1.3125f + 2.5f));
}

// With every macro at zero the auto-gain is exactly 0 dB, even with a custom low of 2.5, and low
// passes through unchanged.
TEST_F (CharacterModel, AllMacrosZeroGiveUnityAutoGainWhateverLow)
{
    setSlot (2, 0.0f, { 0, 0, 0, 0 }, true);
    p.parameters.driveSlotParams[2].prm[character::LOW].rawValue()->store (2.5f);
    const auto& chain = driveStageOf (2);
    EXPECT_EQ (chain.settings().compTarget, 1.0f);
    EXPECT_EQ (chain.settings().low, 2.5f);
}

// A comp term of 100 with DRIVE at +1 asks far beyond 12 dB. The target is held at +12 dB (about
// 3.98) and, for -1, at -12 dB (about 0.251).
TEST (CharacterModelApply, AutoGainIsClampedToTwelveDecibels)
{
    float comp[character::NUM_COMP_TERMS] {};
    const Values values = row (0, 0);
    FuzzChain chain;

    comp[0] = 100.0f;
    charactermodel::applyCharacter (chain, values, character::VOICINGS[0].rows[0], comp, { 1.0f, 0, 0, 0 });
    EXPECT_EQ (chain.settings().compTarget, std::pow (10.0f, 12.0f / 20.0f));
    charactermodel::applyCharacter (chain, values, character::VOICINGS[0].rows[0], comp, { -1.0f, 0, 0, 0 });
    EXPECT_EQ (chain.settings().compTarget, std::pow (10.0f, -12.0f / 20.0f));

    // The auto-gain takes the raw macro value, the character values the clamped one.
    comp[0] = 1.0f;
    // DRIVE of 3 with a unit term gives 3 dB (about 1.413), not the 1 dB a macro clamped to +1
    // would give.
    charactermodel::applyCharacter (chain, values, character::VOICINGS[0].rows[0], comp, { 3.0f, 0, 0, 0 });
    EXPECT_FLOAT_EQ (chain.settings().compTarget, std::pow (10.0f, 3.0f / 20.0f));
}

// A macro of m moves a value by m times half its range, then the value is held inside its range.
// For example, DRIVE -0.5 takes 1.25 from amount, and a macro of 4 acts as +1: 1 + 2.5 = 3.5.
TEST_F (CharacterModel, MacrosMoveByHalfTheRangeAndStayInside)
{
    struct Case
    {
        const char* name;
        float voicing;
        std::initializer_list<float> macros;
        bool custom;
        int param;
        float prmValue;
        float expected;
    };
    const Case cases[] = {
        { "amount at max, DRIVE +1", 0, { 1, 0, 0, 0 }, true, character::AMOUNT, 5.0f, 5.0f },
        { "DRIVE -0.5 lowers amount by 1.25", 0, { -0.5f, 0, 0, 0 }, false, character::AMOUNT, 0, 2.34375f - 1.25f },
        { "DRIVE -1 floors amount at 0", 0, { -1, 0, 0, 0 }, true, character::AMOUNT, 1.0f, 0.0f },
        { "macro beyond +1 counts as +1", 0, { 4, 0, 0, 0 }, true, character::AMOUNT, 1.0f, 3.5f },
        { "BITE -1 raises tame", 0, { 0, -1, 0, 0 }, false, character::TAME, 0, 0.2f },
        { "BODY +1 on low", 0, { 0, 0, 1, 0 }, false, character::LOW, 0, -0.2f + 0.7f * 3.0f },
        { "SHAPE -1 on asym stops at its floor", 0, { 0, 0, 0, -1 }, false, character::ASYM, 0, 0.2f },
        { "SHAPE +0.5 on hard", 1, { 0, 0, 0, 0.5f }, false, character::HARD, 0, 0.0375f + 0.2f },
    };

    for (const auto& c : cases)
    {
        setSlot (0, c.voicing, c.macros, c.custom);
        // Custom cases start from the FUZZ row for slot 0 and change only the parameter under
        // test.
        if (c.custom)
            for (int k = 0; k < character::NUM_PARAMS; ++k)
                p.parameters.driveSlotParams[0].prm[k].rawValue()->store (k == c.param ? c.prmValue : character::VOICINGS[0].rows[0][k]);
        EXPECT_FLOAT_EQ (p.effectiveCharacter (0)[(size_t) c.param], c.expected) << c.name;
    }
}

// With custom on and macros at zero, the ten parameters come back unchanged. With custom off, the
// same slot returns voicing 1's row 3 instead.
TEST_F (CharacterModel, CustomWithMacrosAtZeroReturnsTheParameters)
{
    const Values custom { 3.1f, 0.25f, 2.0f, 0.6f, 0.1f, -2.5f, 7.0f, -1.5f, 0.9f, 3.3f };
    setSlot (3, 1.0f, { 0, 0, 0, 0 }, true);
    for (int k = 0; k < character::NUM_PARAMS; ++k)
        p.parameters.driveSlotParams[3].prm[k].rawValue()->store (custom[(size_t) k]);
    EXPECT_EQ (p.effectiveCharacter (3), custom);

    setSlot (3, 1.0f, { 0, 0, 0, 0 }, false);
    EXPECT_EQ (p.effectiveCharacter (3), row (1, 3));
}

// Voicings 3, 5, 7 and -1 all fall back to FUZZ's row 4, while 2 keeps its own row.
TEST_F (CharacterModel, VoicingsOutsideTheTableActAsFuzz)
{
    for (float voicing : { 3.0f, 5.0f, 7.0f, -1.0f })
    {
        setSlot (4, voicing);
        EXPECT_EQ (p.effectiveCharacter (4), row (0, 4)) << voicing;
    }
    setSlot (4, 2.0f);
    EXPECT_EQ (p.effectiveCharacter (4), row (2, 4));
}

// Drive choices 0 and 1 both give voicing 0, and choice n from 2 gives voicing n - 1. The cab
// profile picks the row, and 15 is clamped to row 0.
TEST_F (CharacterModel, UserDriveChoicesMapToVoicingsOnTheProfilesRow)
{
    struct Case
    {
        float drive, cab;
        int voicing, row;
    };
    const Case cases[] = {
        { 0, 8, 0, 4 },  // OFF reports the FUZZ row
        { 1, 8, 0, 4 },  // FUZZ
        { 2, 8, 1, 4 },  // DIST 1
        { 3, 8, 2, 4 },  // DIST 2
        { 2, 5, 1, 1 },  // MID 421 profile uses row 1
        { 1, 0, 0, 0 },  // RAW profile uses row 0
        { 2, 15, 1, 0 }, // profile clamped to ROOM FAR, row 0
    };
    for (const auto& c : cases)
    {
        p.parameters.usrDriveParam[1].rawValue()->store (c.drive);
        p.parameters.usrCabParam[1].rawValue()->store (c.cab);
        EXPECT_EQ (p.effectiveUserCharacter (1), row (c.voicing, c.row)) << "drive " << c.drive << " cab " << c.cab;
    }

    // The user strip's chain gets the profile row's voicing columns and auto-gain row.
    p.parameters.usrDriveParam[1].rawValue()->store (1.0f);
    p.parameters.usrCabParam[1].rawValue()->store (5.0f);
    p.parameters.usrMacParam[1][0].rawValue()->store (1.0f);
    charactermodel::applyUserCharacter (stage, values().user[1]);
    EXPECT_FLOAT_EQ (stage.settings().makeup, std::pow (10.0f, -16.1f / 20.0f));
    EXPECT_NEAR (stage.settings().compTarget, std::pow (10.0f, (-1.11525f + 3.04641f - 1.95077f) / 20.0f), 1.0e-6f);
}

// Applying before prepare stores makeup and band weights but leaves the bite shelf at identity.
// After prepare, every tone filter must equal one from a chain prepared first and then applied.
TEST_F (CharacterModel, ValuesBeforePreparationAreDesignedByPrepare)
{
    using Tone = FuzzChain::Tone;
    const Tone tones[] = { Tone::tightShelf, Tone::biteShelf,    Tone::cascShelf,     Tone::hiShelf, Tone::presenceShelf,
                           Tone::bodyPeak,   Tone::lowMidPeak75, Tone::lowMidPeak205, Tone::lowCut };
    const FuzzChain::Coefficients identity { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    setSlot (0, 1.0f); // DIST 1: bite 0.825, presence 6.1, low 3, tightness 0.4125
    auto& chain = driveStageOf (0);
    EXPECT_EQ (chain.coefficients (Tone::biteShelf), identity) << "nothing is designed before the rate is known";
    EXPECT_FLOAT_EQ (chain.settings().makeup, std::pow (10.0f, -11.2f / 20.0f));
    EXPECT_EQ (chain.settings().bandWeights[7], 0.25f);

    chain.prepare (48000.0, 128);
    FuzzChain reference; // the same character applied once prepared
    reference.prepare (48000.0, 128);
    charactermodel::applyCharacter (reference, p.effectiveCharacter (0), character::VOICINGS[1].rows[0], character::COMP_COEF[0], {});
    for (Tone tone : tones)
        EXPECT_EQ (chain.coefficients (tone), reference.coefficients (tone)) << (int) tone;
    EXPECT_NE (chain.coefficients (Tone::biteShelf), identity);
}

// Re-applying with BITE at 2 on a prepared chain must redesign the bite shelf to match a chain
// that only ever saw the new values.
TEST (CharacterModelApply, AChangedValueRedesignsItsFilter)
{
    FuzzChain chain;
    chain.prepare (48000.0, 128);
    const float* voicingRow = character::VOICINGS[0].rows[0];
    Values values = row (0, 0);
    charactermodel::applyCharacter (chain, values, voicingRow, character::COMP_COEF[0], {});

    values[character::BITE] = 2.0f;
    charactermodel::applyCharacter (chain, values, voicingRow, character::COMP_COEF[0], {});
    FuzzChain reference;
    reference.prepare (48000.0, 128);
    charactermodel::applyCharacter (reference, values, voicingRow, character::COMP_COEF[0], {});
    EXPECT_EQ (chain.coefficients (FuzzChain::Tone::biteShelf), reference.coefficients (FuzzChain::Tone::biteShelf));
}
