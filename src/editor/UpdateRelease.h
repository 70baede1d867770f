#pragma once

#include <juce_core/juce_core.h>

// What the update check knows about releases: where they are published, how a tag is read as a
// version, and which tags are shown at all.
namespace tdx::update
{
// The service the project publishes its releases on. The hosts are settings; nothing else in the
// program names them.
inline constexpr const char* apiHost = "api.github.com";
inline constexpr const char* webHost = "github.com";
inline constexpr const char* latestReleasePath = "/repos/quellcraft/tundrel/releases/latest";
inline constexpr const char* releasesPagePath = "/quellcraft/tundrel/releases/latest";

inline constexpr const char* runningVersion = "1.0.0";
inline constexpr const char* userAgent = "Tundrel/1.0.0 (Quellcraft; update check)";

// The latest-release request and the page the link opens (always this constant, never text
// from an answer or the cache).
juce::String latestReleaseUrl();
juce::URL releasesPage();

struct Version
{
    int major = 0, minor = 0, patch = 0;

    bool operator> (const Version&) const noexcept;
    bool operator== (const Version&) const noexcept;
};

// Trims the text, drops every leading "v" or "V", and reads the first three dot-separated parts
// as integers (leading digits with an optional minus; anything else 0; missing parts 0).
Version parseVer (const juce::String& text);

// True when the tag's version is above the running version.
bool isNewer (const juce::String& tag);

// A tag worth showing: 1 to 32 characters of ASCII letters, digits, ".", "_", "+", "-", with at
// least one digit. Anything else, from an answer or the cache, counts as no tag.
bool isPlainTag (const juce::String& tag);

// "UPDATE → " followed by the tag.
juce::String linkText (const juce::String& tag);
} // namespace tdx::update
