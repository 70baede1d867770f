// The embedded responses sound like what they are named after: each is measured against its
// design targets (third-octave smoothed magnitude, band edges at -10 dB, early energy,
// Schroeder reverberation time).

#include "IrCatalogue.h"

#include <gtest/gtest.h>

using namespace ir_catalogue;
using ir_analysis::Spectrum;

namespace
{
// Everything that is not a room counts as a cabinet, including the hi speakers and all DT
// captures.
bool isCabinet (const std::string& name) { return ! isRoom (name); }

double level (const std::string& name, double lo, double hi) { return spectrumOf (name).bandDb (lo, hi); }
double at (const std::string& name, double hz) { return spectrumOf (name).smoothedDb (hz); }

// Upper -10 dB edge against the level of a reference band.
double upperEdge (const std::string& name, double refLo, double refHi)
{
    // The reference point is the geometric centre of the band. For 100 to 1000 Hz that is
    // sqrt(100000), about 316 Hz. The reference level is that band's bandDb level, and the edge is
    // searched 10 dB below it.
    return spectrumOf (name).edgeHz (std::sqrt (refLo * refHi), level (name, refLo, refHi), 10.0, true);
}

double lowerEdge (const std::string& name, double refLo, double refHi)
{
    return spectrumOf (name).edgeHz (std::sqrt (refLo * refHi), level (name, refLo, refHi), 10.0, false);
}

double peakLevel (const std::string& name, double lo, double hi)
{
    // The value is the smoothed level at the frequency where peakHz finds the peak, not a band
    // average.
    return at (name, spectrumOf (name).peakHz (lo, hi));
}

double midRt60 (const std::string& name)
{
    // The mid band runs from 354 to 2828 Hz, a ratio of 8, so three octaves. trebleRt60 continues
    // from 2828 Hz for two more octaves, up to 11314 Hz.
    return ir_analysis::schroederRt60 (ir_analysis::bandLimited (samplesOf (name), 354.0, 2828.0));
}

double trebleRt60 (const std::string& name)
{
    return ir_analysis::schroederRt60 (ir_analysis::bandLimited (samplesOf (name), 2828.0, 11314.0));
}

// firstArrival returns a sample index, and dividing by 48 turns it into milliseconds at 48 kHz.
// For example, sample 720 becomes 15 ms.
double arrivalMs (const std::string& name) { return (double) ir_analysis::firstArrival (samplesOf (name), 40.0) / 48.0; }

const std::vector<std::string> dtFamilies { "fat_t50g50", "fat_t0g50", "fat_t100g50", "ter_t50g50", "ter_t0g50", "ter_t50g25" };
const std::vector<std::string> dtMics { "57", "at", "ox" };
// For example, dt("fat_t50g50", "57") yields "ir_dt_fat_t50g50_57", which is one of the names in
// the catalogue table.
std::string dt (const std::string& family, const std::string& mic) { return "ir_dt_" + family + "_" + mic; }
} // namespace

TEST (IrAcoustics, CabinetsAreCloseMikedAndMinimumPhaseLike)
{
    for (const auto& name : names())
    {
        if (! isCabinet (name))
            continue;
        SCOPED_TRACE (name);
        // At 48 kHz, 480 samples are 10 ms, and 144 samples on the next line are 3 ms.
        EXPECT_GE (ir_analysis::energyShare (samplesOf (name), 480), 0.9) << "energy in the first 10 ms";
        EXPECT_LE (ir_analysis::firstArrival (samplesOf (name), 0.0), 144u) << "peak within 3 ms";
    }
}

TEST (IrAcoustics, LowCabinetsFifteenAndTwelveInch)
{
    const double ref15 = level ("ir_lowcln1", 100.0, 1000.0);
    // The tolerances cover a band. 52.5 ± 7.5 accepts 45 to 60 Hz, and 70 ± 10 accepts 60 to 80
    // Hz.
    EXPECT_NEAR (spectrumOf ("ir_lowcln1").peakHz (30.0, 150.0), 52.5, 7.5) << "15-inch resonance";
    EXPECT_NEAR (upperEdge ("ir_lowcln1", 100.0, 1000.0), 2500.0, 500.0);
    EXPECT_LE (at ("ir_lowcln1", 5000.0), ref15 - 20.0);

    EXPECT_NEAR (spectrumOf ("ir_lowcln2").peakHz (30.0, 150.0), 70.0, 10.0) << "12-inch resonance";
    EXPECT_NEAR (upperEdge ("ir_lowcln2", 100.0, 1000.0), 4000.0, 700.0);
    // A higher lower edge means less low end. Both edges are measured against the same 100 to 1000
    // Hz reference band, so the comparison is like for like.
    EXPECT_GT (lowerEdge ("ir_lowcln2", 100.0, 1000.0), lowerEdge ("ir_lowcln1", 100.0, 1000.0)) << "12-inch is tighter";
}

TEST (IrAcoustics, MidCabinetThroughThreeMicrophones)
{
    // Both measures are differences in dB against the 1 to 2 kHz band, so an overall gain
    // difference between the files cancels out.
    const auto presence = [] (const std::string& n) { return peakLevel (n, 4000.0, 6000.0) - level (n, 1000.0, 2000.0); };
    const auto lowMids = [] (const std::string& n) { return level (n, 150.0, 400.0) - level (n, 1000.0, 2000.0); };

    EXPECT_GE (presence ("ir_lofx57_clean"), 3.0) << "57 presence rise";
    EXPECT_LE (level ("ir_lofx57_clean", 40.0, 70.0), level ("ir_lofx57_clean", 200.0, 1000.0) - 8.0) << "57 thin below 80 Hz";
    EXPECT_GE (lowMids ("ir_lofx421_clean") - lowMids ("ir_lofx57_clean"), 2.5) << "421 fuller in the low mids";
    EXPECT_LE (presence ("ir_lofx421_clean"), presence ("ir_lofx57_clean") - 3.0) << "421 smoother on top";

    const std::string tweeter = "ir_lofxtwt_clean";
    EXPECT_NEAR (lowerEdge (tweeter, 3000.0, 8000.0), 1800.0, 700.0) << "crossover near 2 kHz";
    EXPECT_LE (level (tweeter, 100.0, 1000.0), level (tweeter, 3000.0, 8000.0) - 18.0) << "little below 1 kHz";
    EXPECT_NEAR (upperEdge (tweeter, 3000.0, 8000.0), 14500.0, 2500.0) << "extends to 12-15 kHz";
}

TEST (IrAcoustics, DriveVariantsAreTighterWithAFirmerTopCut)
{
    struct Pair { const char* clean; const char* fuzz; double midHz; bool hasLows; };
    const Pair pairs[] { { "ir_lofx57_clean", "ir_lofx57_fuzz", 1000.0, true },
                         { "ir_lofx421_clean", "ir_lofx421_fuzz", 1000.0, true },
                         { "ir_lofxtwt_clean", "ir_lofxtwt_fuzz", 3000.0, false } };
    for (const auto& p : pairs)
    {
        SCOPED_TRACE (p.fuzz);
        // Each change is normalised at midHz, so only the shape of the fuzz variant counts. For
        // example, if fuzz is 4 dB below clean at 1 kHz and 12 dB below at 9 kHz, change(9000) is
        // -8 dB and just passes.
        const auto change = [&] (double hz) { return (at (p.fuzz, hz) - at (p.clean, hz)) - (at (p.fuzz, p.midHz) - at (p.clean, p.midHz)); };
        // The tweeter pair has no low end to compare, so the 45 Hz check runs only for the two
        // full-range pairs.
        if (p.hasLows)
        {
            EXPECT_LE (change (45.0), -6.0);
        }
        EXPECT_LE (change (9000.0), -8.0);
        EXPECT_LE (change (4500.0), -1.0);
        EXPECT_GE (change (4500.0), -6.0);
    }
}

TEST (IrAcoustics, HiSpeakersAreBrightGuitarCabinets)
{
    for (const char* name : { "ir_hioct", "ir_hih", "ir_hioct57p_l", "ir_hioct57p_r", "ir_hioct421p", "ir_hioct421p_l", "ir_hioct421p_r" })
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (lowerEdge (name, 300.0, 3000.0), 115.0, 40.0);
        EXPECT_NEAR (upperEdge (name, 300.0, 3000.0), 6000.0, 1500.0);
        // This skips ir_hioct57p_r and ir_hioct421p_r. ir_hioct421p has no "_r" in its name, so it
        // still gets the peak checks.
        if (std::string (name).find ("_r") != std::string::npos)
            continue; // far off axis the break-up peaks are gone
        EXPECT_NEAR (spectrumOf (name).peakHz (1000.0, 6000.0), 3000.0, 1000.0) << "upper-mid peak";
        EXPECT_GE (peakLevel (name, 2000.0, 4000.0) - level (name, 300.0, 800.0), 3.0);
    }
    // The comparison uses the spectral centroid over 50 Hz to 16 kHz. ir_hih must sit at no more
    // than 80 % of ir_hioct's centroid.
    EXPECT_LE (spectrumOf ("ir_hih").centroidHz (50.0, 16000.0), 0.8 * spectrumOf ("ir_hioct").centroidHz (50.0, 16000.0))
        << "VALVE warmer than SOLID";
}

TEST (IrAcoustics, DtCapturesDifferAudiblyByFamilyAndMic)
{
    std::vector<std::string> all;
    for (const auto& f : dtFamilies)
        for (const auto& m : dtMics)
            all.push_back (dt (f, m));

    // With six families and three mics there are 18 captures, so 153 unordered pairs are compared
    // and each must differ by at least 3 dB.
    for (size_t a = 0; a < all.size(); ++a)
        for (size_t b = a + 1; b < all.size(); ++b)
            EXPECT_GE (ir_analysis::toneDifferenceDb (spectrumOf (all[a]), spectrumOf (all[b]), 60.0, 10000.0), 3.0)
                << all[a] << " vs " << all[b];
}

TEST (IrAcoustics, DtMicsFamiliesTonesAndDrive)
{
    // Every measure is a difference between two bands of the same file, so the comparisons across
    // files ignore overall level.
    const auto air = [] (const std::string& n) { return level (n, 6000.0, 12000.0) - level (n, 200.0, 1000.0); };
    const auto brightness = [] (const std::string& n) { return level (n, 2000.0, 6000.0) - level (n, 200.0, 1000.0); };
    const auto lows = [] (const std::string& n) { return level (n, 60.0, 150.0) - level (n, 400.0, 1200.0); };
    const auto mids = [] (const std::string& n) { return level (n, 600.0, 1200.0) - level (n, 150.0, 300.0); };
    const auto driveColour = [] (const std::string& n) { return level (n, 1000.0, 1500.0) - level (n, 200.0, 500.0); };

    for (const auto& f : dtFamilies)
    {
        SCOPED_TRACE (f);
        // The first loop orders the mics within each family: at is brighter than 57, which is
        // brighter than ox. The second loop orders the families and settings within each mic.
        EXPECT_GE (air (dt (f, "at")), air (dt (f, "57")) + 3.0) << "at is the bright, extended condenser";
        EXPECT_GE (air (dt (f, "57")), air (dt (f, "ox")) + 3.0) << "ox is the dark mic";
    }

    for (const auto& m : dtMics)
    {
        SCOPED_TRACE (m);
        EXPECT_GE (brightness (dt ("fat_t50g50", m)), brightness (dt ("fat_t0g50", m)) + 3.0);
        EXPECT_GE (brightness (dt ("fat_t100g50", m)), brightness (dt ("fat_t50g50", m)) + 3.0);
        EXPECT_GE (brightness (dt ("ter_t50g50", m)), brightness (dt ("ter_t0g50", m)) + 3.0);
        EXPECT_GE (lows (dt ("fat_t50g50", m)), lows (dt ("ter_t50g50", m)) + 4.0) << "fat is fuller";
        EXPECT_GE (mids (dt ("ter_t50g50", m)), mids (dt ("fat_t50g50", m)) + 4.0) << "ter is mid-forward";
        EXPECT_GE (driveColour (dt ("ter_t50g50", m)), driveColour (dt ("ter_t50g25", m)) + 2.0) << "more drive colour";
        EXPECT_LE (spectrumOf (dt ("fat_t50g50", m)).centroidHz (50.0, 16000.0),
                   spectrumOf (dt ("ter_t50g50", m)).centroidHz (50.0, 16000.0)) << "fat is darker";
    }
}

TEST (IrAcoustics, RoomsDecayLikeTheirRooms)
{
    struct Room { const char* name; double arrivalMs, arrivalTolerance, rt60, rtTolerance; };
    const Room rooms[] { { "ir_roomnear", 3.0, 1.0, 0.35, 0.06 }, { "ir_room414p_l", 3.0, 1.0, 0.35, 0.06 },
                         { "ir_room414p_r", 3.0, 1.0, 0.35, 0.06 }, { "ir_roomfar", 15.0, 2.0, 0.5, 0.08 },
                         { "ir_roommk12_l", 15.0, 2.0, 0.5, 0.08 }, { "ir_roommk12_r", 15.0, 2.0, 0.5, 0.08 } };
    for (const auto& r : rooms)
    {
        SCOPED_TRACE (r.name);
        EXPECT_NEAR (arrivalMs (r.name), r.arrivalMs, r.arrivalTolerance) << "pre-delay";
        EXPECT_NEAR (midRt60 (r.name), r.rt60, r.rtTolerance) << "RT60 in the mids";
        // The treble band must decay in under 90 % of the mid RT60. For example, a mid RT60 of 0.5
        // s allows at most 0.45 s.
        EXPECT_LT (trebleRt60 (r.name), 0.9 * midRt60 (r.name)) << "treble decays faster";
        // This is the inverse of the cabinet test. A room keeps under 80 % of its energy in the
        // first 10 ms, where a cabinet must keep at least 90 %.
        EXPECT_LT (ir_analysis::energyShare (samplesOf (r.name), 480), 0.8) << "a diffuse tail, not a cabinet";
    }

    const auto trebleRatio = [] (const char* n) { return trebleRt60 (n) / midRt60 (n); };
    // The ratio trebleRt60 / midRt60 removes the two rooms' different decay lengths, so only the
    // relative treble decay is compared.
    EXPECT_LT (trebleRatio ("ir_roomfar"), trebleRatio ("ir_roomnear") - 0.08) << "FAR is darker";
    EXPECT_LT (trebleRatio ("ir_roomfar"), 0.75);
}
