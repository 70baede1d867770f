// The update check: version and tag rules, the cache, the answer reader, and the request and
// its thread against a local HTTPS server of ours (tests/editor/update_server.py: a throw-away
// certificate authority made at test time, 127.0.0.1 only, never the internet).
#include "editor/UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

namespace
{
using namespace tdx::update;
using Clock = std::chrono::steady_clock;

// One day in milliseconds.
constexpr juce::int64 day = 86'400'000;

// Builds the text the link must show for a tag: a fixed prefix followed by the tag unchanged.
juce::String arrowText (const char* tag) { return juce::String::fromUTF8 ("UPDATE \xe2\x86\x92 ") + tag; }

//==============================================================================
struct VersionCase { const char* text; Version expected; bool newer; };

// From the cases: surrounding blanks and leading 'v'/'V' letters are skipped, and empty or
// non-numeric parts read as 0. Anything after the third number is ignored, and out-of-range
// numbers saturate at ±INT_MAX. Only versions above 1.0.0 count as newer.
TEST (UpdateCheckRules, ParseVerReadsThreeIntegersAndOnlyHigherVersionsAreNewer)
{
    constexpr int big = std::numeric_limits<int>::max();
    const VersionCase cases[] = {
        { " V2.1 ",         { 2, 1, 0 },   true },
        { "1..5",           { 1, 0, 5 },   true },
        { "2.0.0-beta",     { 2, 0, 0 },   true },
        { "",               { 0, 0, 0 },   false },
        { "1.0.0.9",        { 1, 0, 0 },   false },
        { "1.0.0",          { 1, 0, 0 },   false },
        { "v1.0.0",         { 1, 0, 0 },   false },
        { "0.9.9",          { 0, 9, 9 },   false },
        { "1.0.1",          { 1, 0, 1 },   true },
        { "vV1.1",          { 1, 1, 0 },   true },
        { "-1.2.3",         { -1, 2, 3 },  false },
        { "+3.0",           { 0, 0, 0 },   false },
        { "1.x.2",          { 1, 0, 2 },   true },
        { "99999999999999999999.0.1", { big, 0, 1 }, true },
        { "1.-99999999999999999999", { 1, -big, 0 }, false },
    };

    for (const auto& c : cases)
    {
        const auto v = parseVer (c.text);
        EXPECT_TRUE (v == c.expected) << '"' << c.text << "\" gave " << v.major << "." << v.minor << "." << v.patch;
        EXPECT_EQ (isNewer (c.text), c.newer) << '"' << c.text << '"';
    }
}

// A tag is shown only if it is at most 32 characters, contains a digit, and is made only of ASCII
// letters, digits and the characters '.', '-', '+' and '_'. Blanks, markup, slashes, percent
// signs, semicolons, control characters and non-ASCII bytes all reject it.
TEST (UpdateCheckRules, OnlyShortPlainTagsAreShown)
{
    const std::pair<const char*, bool> cases[] = {
        { "1.0.1", true }, { "V1.2.0", true }, { "v2.0.0-beta+build_7", true }, { "7", true },
        { "1234567890123456789012345678901.", true },   // 32 characters
        { "1234567890123456789012345678901.2", false }, // 33
        { "", false }, { "vV", false }, { "beta", false }, { "1.0.1 ", false }, { " 1.0.1", false },
        { "1.0<b>", false }, { "../1", false }, { "1.0.1\n", false }, { "1%2e0", false }, { "1.0;rm", false },
        { "1.0.\xc3\xa9", false },
    };

    for (const auto& [tag, plain] : cases)
        EXPECT_EQ (isPlainTag (juce::String::fromUTF8 (tag)), plain) << '"' << tag << '"';

    EXPECT_EQ (linkText ("1.0.1"), arrowText ("1.0.1"));
}

TEST (UpdateCheckRules, ACheckIsDueOnceAFullDayHasPassed)
{
    // The elapsed time must be at least one full day: exactly 86,400,000 ms is due, one
    // millisecond less is not.
    const juce::int64 now = 1'750'000'000'000;
    EXPECT_TRUE (isCheckDue (now - 86'400'000, now));
    EXPECT_FALSE (isCheckDue (now - 86'399'999, now));
    EXPECT_TRUE (isCheckDue (0, now)) << "no cache";
    EXPECT_FALSE (isCheckDue (now, now));
    EXPECT_FALSE (isCheckDue (now + day, now)) << "a time in the future counts as recent";
}

TEST (UpdateCheckRules, TheLinkAndTheRequestGoToFixedAddresses)
{
    EXPECT_EQ (releasesPage().toString (false), "https://github.com/quellcraft/tundrel/releases/latest");
    EXPECT_EQ (latestReleaseUrl(), "https://api.github.com/repos/quellcraft/tundrel/releases/latest");
    EXPECT_EQ (RequestSettings().url, latestReleaseUrl());
    // An empty caFile means no extra authority file is added.
    EXPECT_TRUE (RequestSettings().caFile.isEmpty()) << "the product trusts the system's authorities";
}

//==============================================================================
// The answer reader on its own: what reaches the framework's JSON parser, and what comes out.
std::string realisticRelease (const std::string& tagJson, const std::string& extra = {})
{
    return "{\"url\":\"https://example.invalid/r/1\",\"id\":123456789,\"tag_name\":" + tagJson
         + ",\"draft\":false,\"author\":{\"login\":\"q\",\"id\":42},\"assets\":[{\"size\":1.5e3,\"uploader\":null}],"
           "\"body\":\"Fixes [[[{ in text, \\\"quoted ]]]\\\" and caf\\u00e9 \xe2\x86\x92\"" + extra + "}";
}

// For example, nestedArrays (3) gives "[[[0]]]". Inside the object this adds one more level, so 31
// array levels make a depth of 32.
std::string nestedArrays (int levels)
{
    return std::string ((size_t) levels, '[') + "0" + std::string ((size_t) levels, ']');
}

struct AnswerCase { const char* label; std::string body; const char* tag; };
void PrintTo (const AnswerCase& c, std::ostream* os) { *os << c.label; }

class UpdateCheckAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P (UpdateCheckAnswer, GivesThePlainTagOfABoundedJsonObjectOnly)
{
    EXPECT_EQ (tagFromReleaseAnswer (GetParam().body), juce::String (GetParam().tag));
}

const AnswerCase answerCases[] = {
    { "release", realisticRelease ("\"1.0.1\""), "1.0.1" },
    { "tag with a leading letter", realisticRelease ("\"V1.2.0\""), "V1.2.0" },
    { "nesting of 32", realisticRelease ("\"1.0.1\"", ",\"d\":" + nestedArrays (31)), "1.0.1" },
    { "nesting of 33", realisticRelease ("\"1.0.1\"", ",\"d\":" + nestedArrays (32)), "" },
    { "40000 open brackets", std::string (40000, '['), "" },
    { "more closing than opening", "{\"tag_name\":\"1.0.1\"}}", "" },
    { "brackets hidden by single quotes",
      "[{\"tag_name\":\"1.0.1\"},'\"'," + nestedArrays (40) + ",'\"']", "" },
    { "18-digit integer", realisticRelease ("\"1.0.1\"", ",\"n\":123456789012345678"), "1.0.1" },
    { "19-digit integer", realisticRelease ("\"1.0.1\"", ",\"n\":1234567890123456789"), "" },
    { "negative 19-digit integer", realisticRelease ("\"1.0.1\"", ",\"n\":- 1234567890123456789"), "" },
    { "three exponent digits", realisticRelease ("\"1.0.1\"", ",\"n\":1e308"), "1.0.1" },
    { "ten exponent digits", realisticRelease ("\"1.0.1\"", ",\"n\":1e3000000000"), "" },
    { "NUL before the end", std::string ("{\"tag_name\":\"1.0.1\"}\0[", 22), "" },
    { "NUL inside a string", std::string ("{\"tag_name\":\"1.0.1\",\"b\":\"\0\"}", 28), "" },
    { "invalid UTF-8", realisticRelease ("\"1.0.1\"", ",\"b\":\"\xff\xfe\""), "" },
    { "unterminated string", "{\"tag_name\":\"1.0.1", "" },
    { "truncated object", "{\"tag_name\":\"1.0.1\",", "" },
    { "not JSON", "<html>tag_name 1.0.1</html>", "" },
    { "empty", "", "" },
    { "an array", "[\"1.0.1\"]", "" },
    { "no tag", "{\"name\":\"1.0.1\"}", "" },
    { "tag is a number", realisticRelease ("101"), "" },
    { "tag is an object", realisticRelease ("{\"v\":\"1.0.1\"}"), "" },
    { "tag with markup", realisticRelease ("\"1.0.1<script>\""), "" },
    { "tag with an escape", realisticRelease ("\"1.0.1\\n\""), "" },
    { "tag of 33 characters", realisticRelease ("\"1.0.1-aaaaaaaaaaaaaaaaaaaaaaaaaaa\""), "" },
};

INSTANTIATE_TEST_SUITE_P (Bodies, UpdateCheckAnswer, ::testing::ValuesIn (answerCases));

//==============================================================================
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    // Unique across the test processes that run side by side.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("tundrel-update-" + juce::Uuid().toString());
};

struct CacheCase { const char* label; std::string text; juce::int64 lastCheckMs; const char* tag; };
void PrintTo (const CacheCase& c, std::ostream* os) { *os << c.label; }

constexpr juce::int64 cacheNow = 1'750'000'000'000;

// Produces the exact text writeCache writes, except that the file uses the platform newline.
std::string cacheText (const std::string& time, const std::string& tag)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<UPDATE lastCheckMs=\"" + time + "\" latestTag=\"" + tag + "\"/>\n";
}

std::string repeated (const std::string& part, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += part;
    return out;
}

class UpdateCheckCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P (UpdateCheckCache, ReadsOnlyWhatIsPlainAndSafe)
{
    const auto& c = GetParam();
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("update_check.xml");
    // The raw bytes are written unchanged, so the reader sees malformed or binary input exactly as
    // given.
    ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));

    const auto record = readCache (file, cacheNow);
    EXPECT_EQ (record.lastCheckMs, c.lastCheckMs);
    EXPECT_EQ (record.latestTag, juce::String (c.tag));
}

// From the cases: a bad time reads as 0 but keeps a valid tag, and a bad tag reads as empty but
// keeps a valid time. Times up to one day ahead are kept, fractions are truncated (5.9 gives 5),
// and an exponent may have at most three digits. Entities, deep nesting, an oversized file or
// unparsable text reject both fields.
const CacheCase cacheCases[] = {
    { "written by us", cacheText ("1749999999000", "V1.2.0"), 1'749'999'999'000, "V1.2.0" },
    { "other root and order", "<X latestTag=\"1.0.1\" lastCheckMs=\"5\"/>", 5, "1.0.1" },
    { "empty tag", cacheText ("5", ""), 5, "" },
    { "missing attributes", "<UPDATE/>", 0, "" },
    { "one day ahead", cacheText (std::to_string (cacheNow + day), "1.0.1"), cacheNow + day, "1.0.1" },
    { "beyond one day ahead", cacheText (std::to_string (cacheNow + day + 1), "1.0.1"), 0, "1.0.1" },
    { "far future", cacheText ("999999999999999999", "1.0.1"), 0, "1.0.1" },
    { "negative", cacheText ("-9223372036854775808", "1.0.1"), 0, "1.0.1" },
    { "too many digits", cacheText ("99999999999999999999999", "1.0.1"), 0, "1.0.1" },
    { "exponent", cacheText ("1.7e12", "1.0.1"), 1'700'000'000'000, "1.0.1" },
    { "fraction", cacheText ("5.9", "1.0.1"), 5, "1.0.1" },
    { "exponent too long", cacheText ("1e0012", "1.0.1"), 0, "1.0.1" },
    { "not a number", cacheText ("yesterday", "1.0.1"), 0, "1.0.1" },
    { "blank around the number", cacheText (" 5 ", "1.0.1"), 5, "1.0.1" },
    { "not finite", cacheText ("nan", "1.0.1"), 0, "1.0.1" },
    { "tag with markup", cacheText ("5", "1.0.1&lt;b&gt;"), 5, "" },
    { "tag too long", cacheText ("5", std::string (40, '1')), 5, "" },
    { "empty file", "", 0, "" },
    { "not XML", "lastCheckMs=5 latestTag=1.0.1", 0, "" },
    { "binary", std::string ("\x00\xff\xfe<UPDATE/>", 12), 0, "" },
    { "unclosed", "<UPDATE lastCheckMs=\"5\" latestTag=\"1.0.1\">", 0, "" },
    { "entity declaration", "<!DOCTYPE U [<!ENTITY e \"1.0.1\">]><UPDATE lastCheckMs=\"5\" latestTag=\"&e;\"/>", 0, "" },
    { "nested within the size cap", "<UPDATE lastCheckMs=\"5\" latestTag=\"1.0.1\">" + repeated ("<a>", 600)
                                        + repeated ("</a>", 600) + "</UPDATE>", 0, "" },
    { "50000 nested elements", repeated ("<a>", 50000), 0, "" },
    { "a valid cache padded past the size cap", cacheText ("5", "1.0.1") + std::string (5000, ' '), 0, "" },
};

INSTANTIATE_TEST_SUITE_P (Files, UpdateCheckCache, ::testing::ValuesIn (cacheCases));

TEST (UpdateCheckCacheFile, MissingFoldersPipesAndWrittenFiles)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("Quellcraft/Tundrel/update_check.xml");
    // A missing file, even with missing parent folders, reads as time 0, which makes the check
    // due.
    EXPECT_EQ (readCache (file, cacheNow).lastCheckMs, 0) << "missing";

    // writeCache creates the missing folders before writing.
    ASSERT_TRUE (writeCache (file, { 1234, "1.0.1" })) << "creates its folder";
    const auto record = readCache (file, cacheNow);
    EXPECT_EQ (record.lastCheckMs, 1234);
    EXPECT_EQ (record.latestTag, "1.0.1");
    EXPECT_EQ (file.loadFileAsString(), juce::String (cacheText ("1234", "1.0.1")).replace ("\n", juce::newLine))
        << "one UPDATE element, time then tag, in the framework's default format";

    const auto folderInstead = temp.folder.getChildFile ("folder");
    ASSERT_TRUE (folderInstead.createDirectory());
    EXPECT_EQ (readCache (folderInstead, cacheNow).latestTag, "");

    const auto pipe = temp.folder.getChildFile ("pipe");
    // A FIFO with no writer would block an open for reading, so reaching the next line shows
    // readCache never opens it.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (readCache (pipe, cacheNow).latestTag, "") << "returns at once: a pipe without a writer is never opened";

    // The cache file sits in the parent of the folder passed in, beside it rather than inside it.
    EXPECT_EQ (tdx::UpdateCheck::cacheFileBeside (temp.folder.getChildFile ("Tundrel/Presets")),
               temp.folder.getChildFile ("Tundrel/update_check.xml"));
}

//==============================================================================
// tests/editor/update_server.py in a child process, started once per suite.
class ReleaseServer
{
public:
    // Runs the script with the temp folder as its working directory, where it writes its
    // certificates. Reads the first output line byte by byte, up to a newline or 4096 bytes, and
    // expects "READY <port>". Any other line leaves the port at 0 and returns false, with the line
    // kept for the failure message.
    bool start()
    {
        const auto script = juce::File (TUNDREL_TEST_DATA_DIR).getChildFile ("editor/update_server.py");
        if (! temp.folder.isDirectory()
            || ! process.start (juce::StringArray { "python3", script.getFullPathName(), temp.folder.getFullPathName() },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;

        std::string line;
        char c = 0;
        while (line.size() < 4096 && process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;

        const auto words = juce::StringArray::fromTokens (juce::String (line), false);
        httpsPort = words[0] == "READY" ? words[1].getIntValue() : 0;
        startupOutput = line;
        return httpsPort > 0;
    }

    // Kills the child process so the server never outlives the suite.
    ~ReleaseServer() { process.kill(); }

    // The product's time limits, or (for answers a test expects to arrive) limits wide enough
    // that a heavily loaded machine never turns a good answer into a time-out.
    enum class Limits { product, generous };

    // Points the request at the local server on the given host and path. It trusts the named
    // authority file from the server's folder: "other-ca.pem" for the untrusted case. The generous
    // limits replace the product's 30-second connect time-out and 60-second deadline.
    RequestSettings settings (const juce::String& path, Limits limits = Limits::generous,
                              const juce::String& host = "127.0.0.1", const juce::String& authority = "ca.pem") const
    {
        RequestSettings s;
        s.url = "https://" + host + ":" + juce::String (httpsPort) + path;
        s.caFile = temp.folder.getChildFile (authority).getFullPathName();
        if (limits == Limits::generous)
        {
            s.connectTimeoutMs = 30'000;
            s.deadlineMs = 60'000;
        }
        return s;
    }

    std::string startupOutput;

private:
    TempFolder temp;
    juce::ChildProcess process;
    int httpsPort = 0;
};

class ServerSuite : public ::testing::Test
{
protected:
    // One server is shared by every test of a suite. If it fails to start, FAIL reports the
    // script's first line.
    static void SetUpTestSuite()
    {
        server = std::make_unique<ReleaseServer>();
        if (! server->start())
            FAIL() << "the local release server did not start: " << server->startupOutput;
    }

    static void TearDownTestSuite() { server.reset(); }

    static inline std::unique_ptr<ReleaseServer> server;
};

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

//==============================================================================
using Limits = ReleaseServer::Limits;

struct RequestCase
{
    const char* label;
    const char* path;
    const char* tag;
    Limits limits = Limits::generous;
    const char* host = "127.0.0.1";
    const char* authority = "ca.pem";
};
void PrintTo (const RequestCase& c, std::ostream* os) { *os << c.label; }

class UpdateCheckRequest : public ServerSuite, public ::testing::WithParamInterface<RequestCase> {};

TEST_P (UpdateCheckRequest, GivesATagOnlyForAVerifiedBoundedAnswerWithinTheDeadline)
{
    const auto& c = GetParam();
    const auto settings = server->settings (c.path, c.limits, c.host, c.authority);
    const auto started = Clock::now();

    // The abort callback always returns false, so only the answer or the deadline ends the
    // request. The elapsed time may exceed the deadline by at most 1.5 s.
    EXPECT_EQ (fetchLatestTag (settings, [] { return false; }), juce::String (c.tag));
    EXPECT_LT (secondsSince (started), settings.deadlineMs / 1000.0 + 1.5) << "bounded by the deadline";
}

// fetchLatestTag returns older and equal tags too, since it does not compare versions. The trickle
// and hang paths use the product's own limits, so the deadline ends them.
const RequestCase requestCases[] = {
    { "newer tag", "/latest/1.0.1", "1.0.1" },
    { "older tag", "/latest/0.9.9", "0.9.9" },
    { "equal tag", "/latest/1.0.0", "1.0.0" },
    { "403", "/forbidden", "" },
    { "404", "/nowhere", "" },
    { "body over 64 KiB", "/huge", "" },
    { "nesting of 32", "/deep/32", "9.9.9" },
    { "nesting of 33", "/deep/33", "" },
    { "slow trickle", "/trickle", "", Limits::product },
    { "hang", "/hang", "", Limits::product },
    { "redirect to plain HTTP", "/redirect-http", "" },
    { "redirect to HTTPS", "/redirect-https", "1.0.1" },
    { "tag with markup", "/latest/1.0.1%3Cscript%3E", "" },
    { "tag too long", "/latest/1.0.1-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "" },
    { "sends its User-Agent", "/user-agent", "9.9.9" },
    { "untrusted certificate", "/latest/1.0.1", "", Limits::generous, "127.0.0.1", "other-ca.pem" },
    { "certificate for another host", "/latest/1.0.1", "", Limits::generous, "localhost" },
};

INSTANTIATE_TEST_SUITE_P (Server, UpdateCheckRequest, ::testing::ValuesIn (requestCases));

//==============================================================================
// Collects what the framework logs, such as its note when it kills a thread by force.
class LogCapture : public juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::String text() const
    {
        const juce::ScopedLock lock (section);
        return messages.joinIntoString ("\n");
    }

protected:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock lock (section);
        messages.add (message);
    }

private:
    juce::CriticalSection section;
    juce::StringArray messages;
};

class UpdateCheckThread : public ServerSuite
{
protected:
    // The callback records each text the check asks to show. The settings use generous limits.
    std::unique_ptr<tdx::UpdateCheck> makeCheck (const juce::String& path)
    {
        return std::make_unique<tdx::UpdateCheck> (cacheFile, [this] (const juce::String& text) { shown.add (text); },
                                                   server->settings (path));
    }

    // Runs the message loop until the check has ended and its result (if any) has arrived.
    void finish (tdx::UpdateCheck& check)
    {
        const auto started = Clock::now();
        while (check.isChecking() && secondsSince (started) < 10.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    void writeCacheText (juce::int64 lastCheckMs, const juce::String& tag)
    {
        ASSERT_TRUE (writeCache (cacheFile, { lastCheckMs, tag }));
    }

    TempFolder temp;
    const juce::File cacheFile = temp.folder.getChildFile ("Tundrel/update_check.xml");
    juce::StringArray shown;
};

TEST_F (UpdateCheckThread, NewerTagIsCachedAndShownAsTheLink)
{
    // Taken before the check starts, so it bounds the cached time from below.
    const auto before = juce::Time::currentTimeMillis();
    auto check = makeCheck ("/latest/1.0.1");
    check->start();
    EXPECT_TRUE (shown.isEmpty()) << "no cache: nothing to show before the answer";
    EXPECT_TRUE (check->isChecking());
    finish (*check);

    EXPECT_EQ (shown, juce::StringArray (arrowText ("1.0.1")));
    const auto record = readCache (cacheFile, juce::Time::currentTimeMillis());
    EXPECT_EQ (record.latestTag, "1.0.1");
    EXPECT_GE (record.lastCheckMs, before);
    EXPECT_LE (record.lastCheckMs, juce::Time::currentTimeMillis());
}

TEST_F (UpdateCheckThread, OlderOrEqualTagsAreCachedButNotShown)
{
    for (const char* tag : { "0.9.9", "1.0.0", "v1.0.0" })
    {
        // Removes the cache so each tag starts with no cache and a request is due.
        cacheFile.deleteFile();
        auto check = makeCheck (juce::String ("/latest/") + tag);
        check->start();
        finish (*check);
        EXPECT_TRUE (shown.isEmpty()) << tag;
        EXPECT_EQ (readCache (cacheFile, juce::Time::currentTimeMillis()).latestTag, tag);
    }
}

TEST_F (UpdateCheckThread, CachedNewerTagShowsAtOnceWithoutARequest)
{
    writeCacheText (juce::Time::currentTimeMillis() - 3'600'000, "V1.2.0");
    const auto cacheBefore = cacheFile.loadFileAsString();
    // "/hang" would never answer, so any request made here would leave isChecking true.
    auto check = makeCheck ("/hang");
    check->start();

    EXPECT_EQ (shown, juce::StringArray (arrowText ("V1.2.0"))) << "the stored tag exactly, leading letter kept";
    EXPECT_FALSE (check->isChecking()) << "checked an hour ago";
    // A tag shown from the cache rewrites nothing.
    EXPECT_EQ (cacheFile.loadFileAsString(), cacheBefore);
}

TEST_F (UpdateCheckThread, StaleCacheWithAnOlderTagAsksAndShowsTheNewRelease)
{
    // One second past a full day, so the check is due. The cached 0.9.9 is not newer, so nothing
    // shows until the answer arrives.
    writeCacheText (juce::Time::currentTimeMillis() - day - 1000, "0.9.9");
    auto check = makeCheck ("/latest/1.0.1");
    check->start();
    EXPECT_TRUE (shown.isEmpty());
    finish (*check);
    EXPECT_EQ (shown, juce::StringArray (arrowText ("1.0.1")));
}

TEST_F (UpdateCheckThread, FailedRequestKeepsTheTagAndMovesTheTime)
{
    // A 403 and an answer with an unplain tag both count as failures.
    for (const char* path : { "/forbidden", "/latest/1.0.1%3Cb%3E" })
    {
        // A time of 1000 ms is long past, so every iteration makes a request.
        writeCacheText (1000, "0.9.9");
        const auto before = juce::Time::currentTimeMillis();
        auto check = makeCheck (path);
        check->start();
        finish (*check);

        const auto record = readCache (cacheFile, juce::Time::currentTimeMillis());
        EXPECT_EQ (record.latestTag, "0.9.9") << path;
        EXPECT_GE (record.lastCheckMs, before) << path;
        EXPECT_TRUE (shown.isEmpty()) << path;
    }
}

TEST_F (UpdateCheckThread, ResultPostedAfterTheOwnerIsGoneDoesNothing)
{
    auto check = makeCheck ("/latest/1.0.1");
    check->start();
    const auto started = Clock::now();
    // No message loop runs here, so the result message stays queued while the thread finishes.
    while (check->isChecking() && secondsSince (started) < 10.0)
        juce::Thread::sleep (5); // no message loop: the result waits in the queue

    // The check is destroyed before its queued result is dispatched. Running the loop afterwards
    // must not call the destroyed check's callback.
    check.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (shown.isEmpty());
    EXPECT_EQ (readCache (cacheFile, juce::Time::currentTimeMillis()).latestTag, "1.0.1")
        << "a check that ran to its end still updates the cache";
}

class UpdateCheckStop : public UpdateCheckThread, public ::testing::WithParamInterface<const char*> {};

// The editor closes while the answer is slow. Closing must not wait for the deadline nor for
// libcurl's once-a-second progress call; the best of three closes is timed, because a loaded
// machine can delay any single one. The abandoned check counts as a failed one, so the editor
// opened again the same day asks nothing.
TEST_P (UpdateCheckStop, ClosingDuringASlowAnswerEndsTheThreadAtOnceWithoutKillingIt)
{
    // LogCapture catches JUCE's message when a thread is stopped by force, checked at the end.
    LogCapture log;
    double fastestClose = 1.0e9;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        writeCacheText (1000, "0.9.9");
        const auto before = juce::Time::currentTimeMillis();
        auto check = makeCheck (GetParam());
        check->start();
        // 400 ms lets the request reach the server, so the close interrupts a live transfer.
        juce::Thread::sleep (400); // the request is under way
        ASSERT_TRUE (check->isChecking());

        const auto closing = Clock::now();
        check.reset();
        // Only the fastest of the three closes must be under 0.25 s, so one delay on a loaded
        // machine does not fail the test.
        fastestClose = std::min (fastestClose, secondsSince (closing));

        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (shown.isEmpty());
        const auto record = readCache (cacheFile, juce::Time::currentTimeMillis());
        EXPECT_EQ (record.latestTag, "0.9.9");
        EXPECT_GE (record.lastCheckMs, before) << "an abandoned check writes its time";

        // The time written by the abandoned check makes a new check on the same day start no
        // request.
        auto reopened = makeCheck (GetParam());
        reopened->start();
        EXPECT_FALSE (reopened->isChecking()) << "no new request within the day";
    }

    EXPECT_LT (fastestClose, 0.25);
    EXPECT_FALSE (log.text().contains ("kill")) << log.text();
}

// "/trickle" sends its body slowly and "/hang" sends nothing, so both keep the request open until
// the close.
INSTANTIATE_TEST_SUITE_P (SlowAnswers, UpdateCheckStop, ::testing::Values ("/trickle", "/hang"));
} // namespace
