#pragma once

#include "editor/UpdateRelease.h"

#include <functional>
#include <string_view>

// The latest-release request: one bounded HTTPS GET on libcurl, and the reading of its answer.
namespace tdx::update
{
struct RequestSettings
{
    juce::String url = latestReleaseUrl();
    juce::String caFile;                // tests only: trust this authority instead of the system's
    int connectTimeoutMs = 2000;
    int deadlineMs = 4000;              // the whole request, connection included
    size_t maxBodyBytes = 64 * 1024;
};

// Asks for the latest release and returns its tag, or an empty text when there is none to be
// had: no connection or answer within the deadline, a certificate that is not trusted or not
// for the host, anything but HTTPS (redirects included), an answer other than HTTP 200, a body
// over the cap, or a body that `tagFromReleaseAnswer` refuses. Returns within a poll interval
// (25 ms) of `shouldStop` turning true, also while a name lookup hangs (the lookup is left to end
// on its own; the first request keeps this module loaded for good, so that its code is still
// there when the lookup returns). Blocks: call it from a background thread.
juce::String fetchLatestTag (const RequestSettings&, const std::function<bool()>& shouldStop);

// The "tag_name" string of a release answer (a JSON object) when the answer is bounded JSON and
// the tag is plain; else an empty text.
juce::String tagFromReleaseAnswer (std::string_view body);

// JSON that the framework's parser can take without harm: valid UTF-8 without NUL, strings in
// double quotes only, brackets outside strings nested at most 32 deep and balanced, and numbers
// with at most 18 digits before the fraction and 3 in the exponent. The parser recurses once per
// level and reads digits into fixed-size integers without checks.
bool isBoundedJson (std::string_view body);
} // namespace tdx::update
