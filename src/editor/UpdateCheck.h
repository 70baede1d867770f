#pragma once

#include "editor/UpdateRequest.h"

#include <functional>
#include <memory>

namespace tdx
{
namespace update
{
// What the cache file "update_check.xml" holds: the time of the last check and the newest tag
// received (plain, or empty).
struct CacheRecord
{
    juce::int64 lastCheckMs = 0;
    juce::String latestTag;
};

inline constexpr juce::int64 checkIntervalMs = 24 * 60 * 60 * 1000;
// The cache is a few dozen bytes; a larger file is not ours and is not parsed.
inline constexpr juce::int64 maxCacheBytes = 4096;

// Reads the cache leniently: a missing, oversized, unparsable or hostile file, or a missing
// attribute, gives time 0 and no tag. A time outside [0, now + 1 day] counts as 0, so a corrupt
// value can neither switch checks off for good nor overflow the interval test.
CacheRecord readCache (const juce::File& cacheFile, juce::int64 nowMs);

// Replaces the whole file ("UPDATE" with "lastCheckMs" then "latestTag"); false on failure.
bool writeCache (const juce::File& cacheFile, const CacheRecord&);

// A check is due once a full day has passed since the last one.
bool isCheckDue (juce::int64 lastCheckMs, juce::int64 nowMs);
} // namespace update

// The editor's update check. It shows a cached newer tag at once and, at most once a day, asks
// for the latest release on its own thread "TQX update check"; a newer tag is handed to
// `showLink` on the message thread, as the link's text ("UPDATE → 1.0.1"). Everything fails
// silently. Create, start and destroy it on the message thread.
//
//     updateCheck = std::make_unique<tdx::UpdateCheck> (
//         tdx::UpdateCheck::cacheFileBeside (surface.getUserPresetDir()),
//         [this] (const juce::String& text) { updateLink.setButtonText (text); updateLink.setVisible (true); });
//     updateCheck->start();
//
// Destroying it (or `stop`) asks the thread to end and waits for it: a request, name lookup
// included, is abandoned within a poll interval of the request to stop, so the wait is short, and
// the thread is never killed. A result still in the message queue then finds no check and does
// nothing; an abandoned check writes the cache as a failed one does (its time, the cached tag),
// so the next check comes a day later.
class UpdateCheck
{
public:
    using ShowLink = std::function<void (const juce::String& linkText)>;

    UpdateCheck (juce::File cacheFile, ShowLink showLink, update::RequestSettings request = {});
    ~UpdateCheck();

    // Reads the cache, shows a cached newer tag, and starts a check when one is due (after
    // ending any earlier one).
    void start();
    // Asks the check to end and waits until its thread has finished.
    void stop();
    bool isChecking() const;

    // The cache file: "update_check.xml" in the parent folder of the user preset folder.
    static juce::File cacheFileBeside (const juce::File& userPresetDir);

private:
    class UpdateCheckThread;

    void showIfNewer (const juce::String& tag);

    const juce::File cacheFile;
    const ShowLink showLink;
    const update::RequestSettings request;
    std::unique_ptr<UpdateCheckThread> thread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateCheck)
    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};
} // namespace tdx
