// Character model: effective drive character from voicing, CUSTOM switch and macros, and its
// application to a drive stage (settings, filter redesigns, auto-gain).

#include "engine/Engine.h"
#include "engine/EngineMath.h"

#include <algorithm>

namespace
{
using CharacterValues = Engine::CharacterValues;
using MacroValues = Engine::MacroValues;
using Params = const engine::FiniteParam*;

// A voicing value outside the table counts as FUZZ.
int voicingOf (float raw)
{
    const int v = (int) raw;
    return v >= 0 && v < character::NUM_VOICINGS ? v : 0;
}

// User drive choice: 0 OFF and 1 FUZZ take the FUZZ row, 2 DIST 1, 3 and above DIST 2.
int userVoicingOf (float rawDrive)
{
    const int d = (int) rawDrive;
    return d >= 3 ? 2 : (d == 2 ? 1 : 0);
}

// Where one drive slot's or user strip's character comes from.
struct CharacterSource
{
    int index;               // drive slot or user strip, clamped
    const float* specRow;    // the voicing's row
    const float* compRow;    // the auto-gain row
    const engine::FiniteParam& custom;
    Params prm;
    Params macros;
};

CharacterSource driveSlotSource (const Engine& p, int slot)
{
    const int d = std::clamp (slot, 0, Engine::numDriveSlots - 1);
    const auto& params = p.params.driveSlotParams[d];
    const int v = voicingOf (engine::read (params.voicing));
    return { d, character::VOICINGS[v].spec[d], character::COMP_COEF[d], params.custom, params.prm, params.mac };
}

CharacterSource userStripSource (const Engine& p, int slot)
{
    const int k = std::clamp (slot, 0, Engine::numUserStrips - 1);
    const int profile = std::clamp (engine::choice (p.params.usrCabParam[k]), 0, (int) Engine::userCabs.size() - 1);
    const int row = std::clamp (Engine::userCabs[(size_t) profile].voicingRow, 0, Engine::numDriveSlots - 1);
    const int v = userVoicingOf (engine::read (p.params.usrDriveParam[k]));
    return { k, character::VOICINGS[v].spec[row], character::COMP_COEF[row], p.params.usrCustomParam[k], p.params.usrPrmParam[k], p.params.usrMacParam[k] };
}

MacroValues readMacros (Params macros)
{
    MacroValues m {};
    for (int j = 0; j < character::NUM_MACROS; ++j)
        m[(size_t) j] = engine::read (macros[j]);
    return m;
}

// Base values (CUSTOM parameters or the voicing row), then each macro in table order moves its
// weighted parameters by at most half their range.
CharacterValues effectiveValues (const CharacterSource& source, const MacroValues& macros)
{
    const bool custom = engine::isOn (source.custom);
    CharacterValues value {};
    for (int p = 0; p < character::NUM_PARAMS; ++p)
        value[(size_t) p] = custom ? engine::read (source.prm[p]) : source.specRow[p];

    for (int j = 0; j < character::NUM_MACROS; ++j)
    {
        if (macros[(size_t) j] == 0.0f)
            continue;
        const float m = std::clamp (macros[(size_t) j], -1.0f, 1.0f);
        const auto& macro = character::MACROS[j];
        for (int w = 0; w < macro.numWeights; ++w)
        {
            const auto [p, weight] = macro.weights[w];
            const auto& range = character::PARAM_SPECS[p];
            auto& v = value[(size_t) p];
            v = std::clamp (((weight * m) * (range.max - range.min)) * 0.5f + v, range.min, range.max);
        }
    }
    return value;
}

// Auto-gain in dB from the macros and the effective low value, limited to +-12 dB.
float autoGainTarget (const float* c, const MacroValues& macros, float low)
{
    const auto [m0, m1, m2, m3] = macros;
    if (m0 == 0.0f && m1 == 0.0f && m2 == 0.0f && m3 == 0.0f)
        return 1.0f;

    const float l = std::max (low, 0.0f);
    const float terms[character::NUM_COMP_TERMS] = {
        m0, m1, m2, m3, m0 * m0, m1 * m1, m2 * m2, m3 * m3, m0 * m1, m0 * m2, m0 * m3, m1 * m2, m1 * m3, m2 * m3,
        m0 * m0 * m0, m1 * m1 * m1, m3 * m3 * m3, l, l * l,
    };
    float x = 0.0f;
    for (int i = 0; i < character::NUM_COMP_TERMS; ++i)
        x += c[i] * terms[i];
    return std::pow (10.0f, std::clamp (x, -12.0f, 12.0f) / 20.0f);
}

bool differs (float a, float b)
{
    return ! (a == b); // NaN counts as different
}

// Copies spec columns 10..20 into the chain when they changed; redesigns what depends on them.
void loadSpecColumns (FuzzChain& f, const float* s)
{
    using namespace character;
    const bool hiChanged = ! f.specLoaded || differs (s[COL_HI_SHELF], f.hiShelfAmount);
    const bool lowMidChanged = ! f.specLoaded || differs (s[COL_LOW_MID], f.lowMidAmount);
    const bool bandsChanged = ! f.specLoaded || ! std::equal (s + COL_BANDS, s + SPEC_COLUMNS, f.bandWeights);

    if (! hiChanged && ! lowMidChanged && ! bandsChanged && ! differs (s[COL_MAKEUP], f.makeupDb))
        return;

    f.hiShelfAmount = s[COL_HI_SHELF];
    f.lowMidAmount = s[COL_LOW_MID];
    f.makeupDb = s[COL_MAKEUP];
    std::copy (s + COL_BANDS, s + SPEC_COLUMNS, f.bandWeights);
    f.specLoaded = true;
    f.makeup = engine::dbToGain (f.makeupDb);

    if (f.sampleRate > 0.0)
    {
        if (hiChanged)
            f.designHiShelf (f.hiShelfAmount);
        if (lowMidChanged)
            f.designLowMidPeaks (f.lowMidAmount);
    }
}

void redesignChangedFilters (FuzzChain& f, const CharacterValues& e)
{
    using namespace character;
    struct Redesign
    {
        int param;
        void (FuzzChain::*design) (float) noexcept;
    };
    static constexpr Redesign redesigns[] = {
        { TIGHTNESS, &FuzzChain::designTightShelf }, { BITE, &FuzzChain::designBiteShelf },
        { CASC, &FuzzChain::designCascShelf },       { PRESENCE, &FuzzChain::designPresenceShelf },
        { BODY, &FuzzChain::designBodyPeak },        { LOW, &FuzzChain::designLowCut },
    };
    for (const auto& r : redesigns)
        if (differs (e[(size_t) r.param], f.applied[r.param]))
            (f.*r.design) (e[(size_t) r.param]);
}
} // namespace

void Engine::applyCharacter (FuzzChain& f, const CharacterValues& e, const float* specRow,
                                       const float* compRow, const MacroValues& macros) noexcept
{
    using namespace character;
    loadSpecColumns (f, specRow);

    f.driveGain = 64.0f * e[AMOUNT];
    f.asym = e[ASYM];
    f.hard = e[HARD];
    f.cascPos = std::max (e[CASC], 0.0f);
    f.tame = e[TAME];
    f.low = e[LOW];
    f.lowBandGain = 0.125f * e[LOW];

    if (f.sampleRate > 0.0)
        redesignChangedFilters (f, e);

    std::copy (e.begin(), e.end(), f.applied);
    f.compTarget = autoGainTarget (compRow, macros, e[LOW]);
}

Engine::CharacterValues Engine::effectiveCharacter (int slot) const
{
    const auto source = driveSlotSource (*this, slot);
    return effectiveValues (source, readMacros (source.macros));
}

Engine::CharacterValues Engine::effectiveUserCharacter (int slot) const
{
    const auto source = userStripSource (*this, slot);
    return effectiveValues (source, readMacros (source.macros));
}

void Engine::updateCharacter (int slot)
{
    const auto source = driveSlotSource (*this, slot);
    const auto macros = readMacros (source.macros);
    applyCharacter (fuzz[(size_t) source.index], effectiveValues (source, macros), source.specRow, source.compRow, macros);
}

void Engine::updateUserCharacter (int slot)
{
    const auto source = userStripSource (*this, slot);
    const auto macros = readMacros (source.macros);
    applyCharacter (userFuzz[(size_t) (2 * source.index)], effectiveValues (source, macros), source.specRow,
                    source.compRow, macros);
}
