#include "editor/UpdateCheck.h"
#include "state/StateXml.h"

#include <juce_events/juce_events.h>

namespace tdx
{
namespace update
{
namespace
{
constexpr const char* cacheTag = "UPDATE";
constexpr const char* timeAttribute = "lastCheckMs";
constexpr const char* tagAttribute = "latestTag";

// The stored time, when it reads as a number within [0, now + 1 day]; else 0.
juce::int64 readCheckTime (const juce::XmlElement& xml, juce::int64 nowMs)
{
    const auto value = statexml::numberAttribute (xml, timeAttribute);
    if (! value.has_value() || *value < 0.0 || *value > (double) (nowMs + checkIntervalMs))
        return 0;
    return (juce::int64) *value;
}
} // namespace

CacheRecord readCache (const juce::File& cacheFile, juce::int64 nowMs)
{
    CacheRecord record;
    const auto xml = statexml::parseFile (cacheFile, maxCacheBytes);
    if (xml == nullptr)
        return record;

    record.lastCheckMs = readCheckTime (*xml, nowMs);
    const auto tag = xml->getStringAttribute (tagAttribute);
    if (isPlainTag (tag))
        record.latestTag = tag;
    return record;
}

bool writeCache (const juce::File& cacheFile, const CacheRecord& record)
{
    juce::XmlElement xml (cacheTag);
    xml.setAttribute (timeAttribute, juce::String (record.lastCheckMs));
    xml.setAttribute (tagAttribute, record.latestTag);
    return cacheFile.getParentDirectory().createDirectory() && xml.writeTo (cacheFile);
}

bool isCheckDue (juce::int64 lastCheckMs, juce::int64 nowMs)
{
    return nowMs - lastCheckMs >= checkIntervalMs;
}
} // namespace update

//==============================================================================
class UpdateCheck::UpdateCheckThread : public juce::Thread
{
public:
    // `owner` is taken on the message thread; the thread only copies it into the posted result.
    UpdateCheckThread (juce::WeakReference<UpdateCheck> ownerToTell, juce::File file, juce::String tagInCache,
                       update::RequestSettings settings)
        : juce::Thread ("TQX update check"), owner (std::move (ownerToTell)), cacheFile (std::move (file)),
          cachedTag (std::move (tagInCache)), request (std::move (settings))
    {
    }

    void run() override
    {
        const auto tag = update::fetchLatestTag (request, [this] { return threadShouldExit(); });

        // Also when abandoned, as a failed check: an editor opened and closed again and again
        // must not start a request each time.
        update::writeCache (cacheFile, { juce::Time::currentTimeMillis(), tag.isNotEmpty() ? tag : cachedTag });
        if (threadShouldExit() || tag.isEmpty())
            return;

        juce::MessageManager::callAsync ([weakOwner = owner, tag]
        {
            if (auto* check = weakOwner.get())
                check->showIfNewer (tag);
        });
    }

private:
    const juce::WeakReference<UpdateCheck> owner;
    const juce::File cacheFile;
    const juce::String cachedTag;
    const update::RequestSettings request;
};

//==============================================================================
UpdateCheck::UpdateCheck (juce::File file, ShowLink show, update::RequestSettings settings)
    : cacheFile (std::move (file)), showLink (std::move (show)), request (std::move (settings))
{
}

UpdateCheck::~UpdateCheck()
{
    stop();
}

void UpdateCheck::start()
{
    stop();

    const auto now = juce::Time::currentTimeMillis();
    const auto cached = update::readCache (cacheFile, now);
    showIfNewer (cached.latestTag);

    if (! update::isCheckDue (cached.lastCheckMs, now))
        return;

    thread = std::make_unique<UpdateCheckThread> (juce::WeakReference<UpdateCheck> (this), cacheFile,
                                                  cached.latestTag, request);
    thread->startThread();
}

void UpdateCheck::stop()
{
    if (thread == nullptr)
        return;

    // Waiting without a time limit: the framework's timed stop kills a thread that overruns it,
    // possibly inside libcurl while it holds a lock. The request returns within a poll interval
    // of the stop request, even while a name lookup hangs, so the wait is short.
    thread->signalThreadShouldExit();
    thread->waitForThreadToExit (-1);
    thread.reset();
}

bool UpdateCheck::isChecking() const
{
    return thread != nullptr && thread->isThreadRunning();
}

juce::File UpdateCheck::cacheFileBeside (const juce::File& userPresetDir)
{
    return userPresetDir.getParentDirectory().getChildFile ("update_check.xml");
}

void UpdateCheck::showIfNewer (const juce::String& tag)
{
    if (update::isPlainTag (tag) && update::isNewer (tag) && showLink)
        showLink (update::linkText (tag));
}
} // namespace tdx
