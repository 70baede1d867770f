/*
 * Reads release tags as versions and decides which tags the update link may show. parseVer strips
 * leading v's and reads up to three dot-separated integers through leadingInteger; isNewer
 * compares that against the running version with std::tie, and isPlainTag screens a tag's length
 * and characters first.
 */
#include "editor/UpdateRelease.h"

#include <limits>
#include <tuple>

namespace tdx::update
{
namespace
{
constexpr int maxTagLength = 32;

// Leading digits with an optional minus, like the framework's integer reading, but saturating
// instead of overflowing on long digit runs.
int leadingInteger (const juce::String& token)
{
    auto p = token.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    // Digits accumulate in 64 bits and clamp to the int maximum after each step, so "99999999999"
    // reads as 2147483647 instead of wrapping; a minus then negates the clamped value.
    constexpr juce::int64 limit = std::numeric_limits<int>::max();
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (limit, value * 10 + (*p - '0'));

    return (int) (negative ? -value : value);
}

bool isTagCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '.' || c == '_' || c == '+' || c == '-';
}
} // namespace

juce::String latestReleaseUrl()
{
    return juce::String ("https://") + apiHost + latestReleasePath;
}

juce::URL releasesPage()
{
    return juce::URL (juce::String ("https://") + webHost + releasesPagePath);
}

bool Version::operator> (const Version& other) const noexcept
{
    // Lexicographic: major decides first, so 2.0.0 is above 1.9.9.
    return std::tie (major, minor, patch) > std::tie (other.major, other.minor, other.patch);
}

bool Version::operator== (const Version& other) const noexcept
{
    return std::tie (major, minor, patch) == std::tie (other.major, other.minor, other.patch);
}

Version parseVer (const juce::String& text)
{
    auto trimmed = text.trim();
    // A loop, so repeated prefixes go too: "vV2.1" parses as 2.1.
    while (trimmed.startsWithIgnoreCase ("v"))
        trimmed = trimmed.substring (1);

    juce::StringArray parts;
    if (trimmed.isNotEmpty())
        parts.addTokens (trimmed, ".", "");

    // An index past the end gives an empty string, read as 0, so "v1.2" becomes {1, 2, 0}.
    return { leadingInteger (parts[0]), leadingInteger (parts[1]), leadingInteger (parts[2]) };
}

bool isNewer (const juce::String& tag)
{
    return parseVer (tag) > parseVer (runningVersion);
}

bool isPlainTag (const juce::String& tag)
{
    if (tag.isEmpty() || tag.length() > maxTagLength)
        return false;

    // Letters and dots alone, such as "beta", fail for lack of a digit.
    bool hasDigit = false;
    for (auto p = tag.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (! isTagCharacter (*p))
            return false;
        hasDigit = hasDigit || (*p >= '0' && *p <= '9');
    }
    return hasDigit;
}

juce::String linkText (const juce::String& tag)
{
    return juce::String::fromUTF8 ("UPDATE \xe2\x86\x92 ") + tag;
}
} // namespace tdx::update
