#include "editor/UpdateRequest.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace tdx::update
{
namespace
{
constexpr int maxJsonDepth = 32;
constexpr size_t maxIntegerDigits = 18;
constexpr size_t maxExponentDigits = 3;
constexpr long maxRedirects = 3;
// libcurl calls the progress function only about once a second while nothing arrives, so the
// transfer is driven in short polls that also look at the stop request.
constexpr int pollIntervalMs = 25;

bool isDigit (char c) { return c >= '0' && c <= '9'; }

bool isNumberCharacter (char c)
{
    return isDigit (c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A run of number characters: digits before any fraction or exponent, and exponent digits.
bool isShortNumber (std::string_view token)
{
    const auto exponentAt = token.find_first_of ("eE");
    const auto mantissa = token.substr (0, exponentAt);
    const auto integerPart = mantissa.substr (0, mantissa.find ('.'));
    const auto exponent = exponentAt == std::string_view::npos ? std::string_view() : token.substr (exponentAt + 1);

    const auto digits = [] (std::string_view s) { return (size_t) std::count_if (s.begin(), s.end(), isDigit); };
    return digits (integerPart) <= maxIntegerDigits && digits (exponent) <= maxExponentDigits;
}

//==============================================================================
// libcurl looks names up on a thread of its own that nothing can interrupt: a name server that
// never answers holds it for the resolver's whole timeout. A request told to stop leaves such a
// lookup behind (CURLOPT_QUICK_EXIT) instead of waiting for it, and the lookup ends on its own
// later, in libcurl's code. So, before the first request, this module (and with it the libcurl it
// brought in) is kept loaded for the rest of the process, even when the host unloads it; and
// libcurl's global state, which such a lookup may outlive, is set up once and never torn down.
bool prepareForRequests()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once (once, []
    {
        Dl_info self {};
        if (dladdr (reinterpret_cast<const void*> (&prepareForRequests), &self) != 0 && self.dli_fname != nullptr)
            dlopen (self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ready;
}

struct EasyCleanup  { void operator() (CURL* h) const { curl_easy_cleanup (h); } };
struct MultiCleanup { void operator() (CURLM* h) const { curl_multi_cleanup (h); } };
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;

struct Transfer
{
    CURL* handle = nullptr;
    size_t maxBodyBytes = 0;
    const std::function<bool()>* shouldStop = nullptr;
    std::string body;
};

long responseCode (CURL* handle)
{
    long code = 0;
    curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Keeps the body of a 200 answer up to the cap; anything else ends the transfer (returning
// fewer bytes than offered is libcurl's way to abort).
size_t receive (char* data, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*> (userData);
    const auto bytes = size * count;
    if (responseCode (transfer.handle) != 200 || bytes > transfer.maxBodyBytes - transfer.body.size())
        return 0;

    transfer.body.append (data, bytes);
    return bytes;
}

int progress (void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return (*static_cast<Transfer*> (userData)->shouldStop)() ? 1 : 0;
}

bool configure (CURL* h, const RequestSettings& settings, Transfer& transfer)
{
    bool ok = true;
    const auto set = [&ok, h] (CURLoption option, auto value) { ok = ok && curl_easy_setopt (h, option, value) == CURLE_OK; };

    set (CURLOPT_URL, settings.url.toRawUTF8());
    set (CURLOPT_PROTOCOLS_STR, "https");
    set (CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set (CURLOPT_FOLLOWLOCATION, 1L);
    set (CURLOPT_MAXREDIRS, maxRedirects);
    set (CURLOPT_SSL_VERIFYPEER, 1L);
    set (CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.caFile.isNotEmpty())
    {
        // Only this authority: the system's certificate folder is not read either.
        set (CURLOPT_CAINFO, settings.caFile.toRawUTF8());
        set (CURLOPT_CAPATH, static_cast<const char*> (nullptr));
    }
    set (CURLOPT_CONNECTTIMEOUT_MS, (long) settings.connectTimeoutMs);
    set (CURLOPT_TIMEOUT_MS, (long) settings.deadlineMs);
    set (CURLOPT_NOSIGNAL, 1L);
    set (CURLOPT_QUICK_EXIT, 1L); // without it a stopped request would wait for its lookup
    set (CURLOPT_USERAGENT, userAgent);
    set (CURLOPT_WRITEFUNCTION, receive);
    set (CURLOPT_WRITEDATA, static_cast<void*> (&transfer));
    set (CURLOPT_NOPROGRESS, 0L);
    set (CURLOPT_XFERINFOFUNCTION, progress);
    set (CURLOPT_XFERINFODATA, static_cast<void*> (&transfer));
    return ok;
}

// Runs the transfer to its end, its deadline or a stop request; true when it completed.
bool perform (CURL* easy, const std::function<bool()>& shouldStop)
{
    MultiHandle multi (curl_multi_init());
    if (multi == nullptr || curl_multi_add_handle (multi.get(), easy) != CURLM_OK)
        return false;

    int running = 1;
    while (running > 0 && ! shouldStop())
    {
        if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
            break;
        if (running > 0)
            curl_multi_poll (multi.get(), nullptr, 0, pollIntervalMs, nullptr);
    }

    bool completed = false;
    int queued = 0;
    while (auto* message = curl_multi_info_read (multi.get(), &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            completed = message->data.result == CURLE_OK;

    curl_multi_remove_handle (multi.get(), easy);
    return completed;
}
} // namespace

bool isBoundedJson (std::string_view body)
{
    // The framework reads the text up to its first NUL and takes strings in single quotes too.
    if (body.find ('\0') != std::string_view::npos
        || ! juce::CharPointer_UTF8::isValidString (body.data(), (int) body.size()))
        return false;

    int depth = 0;
    for (size_t i = 0; i < body.size(); ++i)
    {
        const char c = body[i];
        if (c == '\'')
            return false;

        if (c == '"')
        {
            for (++i; i < body.size() && body[i] != '"'; ++i)
                if (body[i] == '\\')
                    ++i; // the escaped character
            if (i >= body.size())
                return false;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            if (--depth < 0)
                return false;
        }
        else if (isNumberCharacter (c))
        {
            auto end = i;
            while (end < body.size() && isNumberCharacter (body[end]))
                ++end;
            if (! isShortNumber (body.substr (i, end - i)))
                return false;
            i = end - 1;
        }
    }
    return depth == 0;
}

juce::String tagFromReleaseAnswer (std::string_view body)
{
    if (! isBoundedJson (body))
        return {};

    juce::var answer;
    if (juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size()), answer).failed())
        return {};

    const auto* release = answer.getDynamicObject();
    if (release == nullptr)
        return {};

    const auto& tag = release->getProperty ("tag_name");
    return tag.isString() && isPlainTag (tag.toString()) ? tag.toString() : juce::String();
}

juce::String fetchLatestTag (const RequestSettings& settings, const std::function<bool()>& shouldStop)
{
    if (! prepareForRequests())
        return {};

    EasyHandle easy (curl_easy_init());
    if (easy == nullptr)
        return {};

    Transfer transfer;
    transfer.handle = easy.get();
    transfer.maxBodyBytes = settings.maxBodyBytes;
    transfer.shouldStop = &shouldStop;

    if (! configure (easy.get(), settings, transfer) || ! perform (easy.get(), shouldStop)
        || responseCode (easy.get()) != 200)
        return {};

    return tagFromReleaseAnswer (transfer.body);
}
} // namespace tdx::update
