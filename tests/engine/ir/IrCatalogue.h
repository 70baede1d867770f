/*
 * Gives the tests one shared view of the embedded impulse responses. names() fixes the resource
 * order, and wavOf fetches and parses one resource. samplesOf and spectrumOf memoise the decoded
 * samples and the spectrum per name in static maps, so each resource is parsed and analysed at
 * most once per test run. spectrumOf builds on samplesOf, which builds on wavOf.
 */
#pragma once

// The embedded responses as the tests see them: names in table order, decoded samples.

#include "BinaryData.h"
#include "IrAnalysis.h"

#include <map>
#include <string>
#include <vector>

namespace ir_catalogue
{
// Resource order of the table.
inline const std::vector<std::string>& names()
{
    // Holds 39 names. The table tests require BinaryData's list to match this order entry by
    // entry, with "_wav" appended for resource names and ".wav" appended for original filenames.
    static const std::vector<std::string> list {
        "ir_lowcln1", "ir_lowcln2",
        "ir_lofx57_clean", "ir_lofx421_clean", "ir_lofxtwt_clean",
        "ir_lofx57_fuzz", "ir_lofx421_fuzz", "ir_lofxtwt_fuzz",
        "ir_roomnear", "ir_roomfar", "ir_hioct", "ir_hih",
        "ir_hioct57p_l", "ir_hioct57p_r", "ir_hioct421p", "ir_hioct421p_l", "ir_hioct421p_r",
        "ir_room414p_l", "ir_room414p_r", "ir_roommk12_l", "ir_roommk12_r",
        "ir_dt_fat_t50g50_57", "ir_dt_fat_t50g50_at", "ir_dt_fat_t50g50_ox",
        "ir_dt_fat_t0g50_57", "ir_dt_fat_t0g50_at", "ir_dt_fat_t0g50_ox",
        "ir_dt_fat_t100g50_57", "ir_dt_fat_t100g50_at", "ir_dt_fat_t100g50_ox",
        "ir_dt_ter_t50g50_57", "ir_dt_ter_t50g50_at", "ir_dt_ter_t50g50_ox",
        "ir_dt_ter_t0g50_57", "ir_dt_ter_t0g50_at", "ir_dt_ter_t0g50_ox",
        "ir_dt_ter_t50g25_57", "ir_dt_ter_t50g25_at", "ir_dt_ter_t50g25_ox",
    };
    return list;
}

// rfind with position 0 is a prefix test: it matches only at the start, so "ir_roommk12_l" matches
// and a name merely containing "ir_room" later does not.
inline bool isRoom (const std::string& name) { return name.rfind ("ir_room", 0) == 0; }
// These two files use the shorter layout: an 18-byte fmt chunk and no PEAK chunk. Every other
// non-room name has the 80-byte header that test_ir_files checks.
inline bool hasPlainHeader (const std::string& name) { return name == "ir_hioct" || name == "ir_hih"; }

inline ir_analysis::WavInfo wavOf (const std::string& name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ((name + "_wav").c_str(), size);
    // A name with no resource gives a default WavInfo instead of failing, so a missing file shows
    // up as a failed expectation in the caller.
    return data != nullptr ? ir_analysis::parseWav (data, (size_t) size) : ir_analysis::WavInfo {};
}

inline const std::vector<float>& samplesOf (const std::string& name)
{
    // std::map never moves its nodes, so the reference returned to a caller stays valid when later
    // names are emplaced.
    static std::map<std::string, std::vector<float>> cache;
    auto it = cache.find (name);
    if (it == cache.end())
        it = cache.emplace (name, wavOf (name).samples).first;
    return it->second;
}

inline const ir_analysis::Spectrum& spectrumOf (const std::string& name)
{
    static std::map<std::string, ir_analysis::Spectrum> cache;
    auto it = cache.find (name);
    if (it == cache.end())
        it = cache.emplace (name, ir_analysis::Spectrum (samplesOf (name))).first;
    return it->second;
}
} // namespace ir_catalogue
