// The C library's declarations without large-file or fortified redirections, so that the
// definitions below replace the plain symbols and their "64" twins.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS

#include "Sandbox.h"

#include "editor/UpdateCheck.h"
#include "state/UserPresets.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace
{
struct Folders
{
    std::vector<std::string> guarded; // the real home
    std::vector<std::string> allowed; // inside it all the same: the temporary, source and build folders
    std::string temporaryHome;
};

// Set once by `enter` before the guard is switched on, and never freed: guarded calls can come from
// any thread until the process ends.
const Folders* folders = nullptr;
std::atomic<bool> guarding { false };

std::mutex& refusalLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<std::string>& refusals()
{
    static auto* list = new std::vector<std::string>;
    return *list;
}

bool refuse (std::string what)
{
    std::fprintf (stderr, "sandbox: refused %s\n", what.c_str());
    {
        const std::lock_guard<std::mutex> lock (refusalLock());
        refusals().push_back (std::move (what));
    }
    errno = EACCES;
    return true;
}

// The path with "." and ".." taken out and repeated slashes dropped, as text: links are not followed.
std::string normalised (const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();)
    {
        const auto end = std::min (path.find ('/', start), path.size());
        const auto part = path.substr (start, end - start);
        if (part == "..")
        {
            if (! parts.empty())
                parts.pop_back();
        }
        else if (! part.empty() && part != ".")
        {
            parts.push_back (part);
        }
        start = end + 1;
    }

    std::string result;
    for (const auto& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

// `path` as an absolute path, a relative one taken from the folder `dirFd` stands for.
std::string absolutePath (int dirFd, const char* path)
{
    if (path[0] == '/')
        return normalised (path);

    char base[PATH_MAX] {};
    const auto link = "/proc/self/fd/" + std::to_string (dirFd);
    const bool found = dirFd == AT_FDCWD ? getcwd (base, sizeof base) != nullptr
                                         : readlink (link.c_str(), base, sizeof base - 1) > 0;
    return found ? normalised (std::string (base) + "/" + path) : std::string();
}

bool isInsideAny (const std::string& path, const std::vector<std::string>& list)
{
    return std::any_of (list.begin(), list.end(), [&path] (const std::string& folder)
    {
        return path.compare (0, folder.size(), folder) == 0
            && (path.size() == folder.size() || folder == "/" || path[folder.size()] == '/');
    });
}

// True, and recorded, when `path` lies in the real home outside the folders allowed there.
bool refusedChange (const char* action, int dirFd, const char* path)
{
    if (! guarding.load (std::memory_order_acquire) || path == nullptr || path[0] == 0)
        return false;

    const auto absolute = absolutePath (dirFd, path);
    if (! isInsideAny (absolute, folders->guarded) || isInsideAny (absolute, folders->allowed))
        return false;
    return refuse (std::string (action) + " " + absolute);
}

bool writes (int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

bool writes (const char* mode)
{
    return mode != nullptr && std::strpbrk (mode, "wa+") != nullptr;
}

// The mode argument that follows open()'s flags when the call can create a file.
mode_t modeAfter (int flags, va_list rest)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg (rest, mode_t) : 0;
}

bool isLoopback (const in_addr& address)
{
    return (ntohl (address.s_addr) >> 24) == 127;
}

bool isLoopback (const in6_addr& address)
{
    return IN6_IS_ADDR_LOOPBACK (&address) || (IN6_IS_ADDR_V4MAPPED (&address) && address.s6_addr[12] == 127);
}

bool refusedConnection (const sockaddr* address)
{
    if (! guarding.load (std::memory_order_acquire) || address == nullptr)
        return false;

    char text[INET6_ADDRSTRLEN] {};
    if (address->sa_family == AF_INET)
    {
        const auto& inet = *reinterpret_cast<const sockaddr_in*> (address);
        if (isLoopback (inet.sin_addr))
            return false;
        inet_ntop (AF_INET, &inet.sin_addr, text, sizeof text);
        return refuse ("connecting to " + std::string (text) + " port " + std::to_string (ntohs (inet.sin_port)));
    }
    if (address->sa_family == AF_INET6)
    {
        const auto& inet6 = *reinterpret_cast<const sockaddr_in6*> (address);
        if (isLoopback (inet6.sin6_addr))
            return false;
        inet_ntop (AF_INET6, &inet6.sin6_addr, text, sizeof text);
        return refuse ("connecting to " + std::string (text) + " port " + std::to_string (ntohs (inet6.sin6_port)));
    }
    return false;
}

bool refusedLookup (const char* name)
{
    if (! guarding.load (std::memory_order_acquire) || name == nullptr)
        return false;

    in_addr inet {};
    in6_addr inet6 {};
    if (inet_pton (AF_INET, name, &inet) == 1)
        return ! isLoopback (inet) && refuse ("looking up " + std::string (name));
    if (inet_pton (AF_INET6, name, &inet6) == 1)
        return ! isLoopback (inet6) && refuse ("looking up " + std::string (name));
    return std::strcmp (name, "localhost") != 0 && refuse ("looking up " + std::string (name));
}

// The definition that this program's own replaces.
template <typename Function>
Function* following (Function*, const char* name)
{
    return reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
}

const char* userHome()
{
    const auto* entry = getpwuid (getuid());
    return entry != nullptr ? entry->pw_dir : nullptr;
}
} // namespace

//==============================================================================
extern "C"
{
int open (const char* path, int flags, ...)
{
    static const auto real = following (open, "open");
    va_list rest;
    va_start (rest, flags);
    const auto mode = modeAfter (flags, rest);
    va_end (rest);
    return writes (flags) && refusedChange ("writing", AT_FDCWD, path) ? -1 : real (path, flags, mode);
}

int open64 (const char* path, int flags, ...)
{
    static const auto real = following (open64, "open64");
    va_list rest;
    va_start (rest, flags);
    const auto mode = modeAfter (flags, rest);
    va_end (rest);
    return writes (flags) && refusedChange ("writing", AT_FDCWD, path) ? -1 : real (path, flags, mode);
}

int openat (int dirFd, const char* path, int flags, ...)
{
    static const auto real = following (openat, "openat");
    va_list rest;
    va_start (rest, flags);
    const auto mode = modeAfter (flags, rest);
    va_end (rest);
    return writes (flags) && refusedChange ("writing", dirFd, path) ? -1 : real (dirFd, path, flags, mode);
}

int openat64 (int dirFd, const char* path, int flags, ...)
{
    static const auto real = following (openat64, "openat64");
    va_list rest;
    va_start (rest, flags);
    const auto mode = modeAfter (flags, rest);
    va_end (rest);
    return writes (flags) && refusedChange ("writing", dirFd, path) ? -1 : real (dirFd, path, flags, mode);
}

FILE* fopen (const char* path, const char* mode)
{
    static const auto real = following (fopen, "fopen");
    return writes (mode) && refusedChange ("writing", AT_FDCWD, path) ? nullptr : real (path, mode);
}

FILE* fopen64 (const char* path, const char* mode)
{
    static const auto real = following (fopen64, "fopen64");
    return writes (mode) && refusedChange ("writing", AT_FDCWD, path) ? nullptr : real (path, mode);
}

int mkdir (const char* path, mode_t mode) noexcept
{
    static const auto real = following (mkdir, "mkdir");
    return refusedChange ("creating the folder", AT_FDCWD, path) ? -1 : real (path, mode);
}

int mkdirat (int dirFd, const char* path, mode_t mode) noexcept
{
    static const auto real = following (mkdirat, "mkdirat");
    return refusedChange ("creating the folder", dirFd, path) ? -1 : real (dirFd, path, mode);
}

int rename (const char* from, const char* to) noexcept
{
    static const auto real = following (rename, "rename");
    return refusedChange ("moving", AT_FDCWD, from) || refusedChange ("moving onto", AT_FDCWD, to) ? -1 : real (from, to);
}

int renameat (int fromDirFd, const char* from, int toDirFd, const char* to) noexcept
{
    static const auto real = following (renameat, "renameat");
    return refusedChange ("moving", fromDirFd, from) || refusedChange ("moving onto", toDirFd, to)
               ? -1 : real (fromDirFd, from, toDirFd, to);
}

int unlink (const char* path) noexcept
{
    static const auto real = following (unlink, "unlink");
    return refusedChange ("deleting", AT_FDCWD, path) ? -1 : real (path);
}

int unlinkat (int dirFd, const char* path, int flags) noexcept
{
    static const auto real = following (unlinkat, "unlinkat");
    return refusedChange ("deleting", dirFd, path) ? -1 : real (dirFd, path, flags);
}

int rmdir (const char* path) noexcept
{
    static const auto real = following (rmdir, "rmdir");
    return refusedChange ("deleting", AT_FDCWD, path) ? -1 : real (path);
}

int remove (const char* path) noexcept
{
    static const auto real = following (remove, "remove");
    return refusedChange ("deleting", AT_FDCWD, path) ? -1 : real (path);
}

int connect (int socket, const sockaddr* address, socklen_t length)
{
    static const auto real = following (connect, "connect");
    return refusedConnection (address) ? -1 : real (socket, address, length);
}

int getaddrinfo (const char* name, const char* service, const addrinfo* hints, addrinfo** result)
{
    static const auto real = following (getaddrinfo, "getaddrinfo");
    return refusedLookup (name) ? EAI_NONAME : real (name, service, hints, result);
}
}

//==============================================================================
namespace tundrel::sandbox
{
void enter()
{
    auto* chosen = new Folders;
    for (const char* home : { static_cast<const char*> (std::getenv ("HOME")), userHome() })
        if (home != nullptr && home[0] == '/' && normalised (home) != "/")
            chosen->guarded.push_back (normalised (home));

    const char* temporaryDirectory = std::getenv ("TMPDIR");
    const auto temporary = normalised (temporaryDirectory != nullptr && temporaryDirectory[0] == '/' ? temporaryDirectory : "/tmp");
    auto home = temporary + "/tundrel-home.XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
    {
        std::perror ("cannot make a temporary home");
        std::exit (1);
    }
    chosen->temporaryHome = home;
    chosen->allowed = { temporary, normalised (TUNDREL_SANDBOX_SOURCE_DIR), normalised (TUNDREL_SANDBOX_BINARY_DIR) };

    // A folder that the run chose for itself in the temporary, source or build folder stays (the
    // tests share one cache folder in the build); every other one moves into the temporary home.
    const auto moveIntoHome = [&home, chosen] (const char* variable, const char* inHome)
    {
        const char* given = std::getenv (variable);
        if (given == nullptr || given[0] != '/' || ! isInsideAny (normalised (given), chosen->allowed))
            setenv (variable, (home + inHome).c_str(), 1);
    };
    setenv ("HOME", home.c_str(), 1);
    moveIntoHome ("XDG_CONFIG_HOME", "/.config");
    moveIntoHome ("XDG_CACHE_HOME", "/.cache");
    moveIntoHome ("XDG_DATA_HOME", "/.local/share");
    moveIntoHome ("XDG_STATE_HOME", "/.local/state");
    markUpdateChecked();

    folders = chosen;
    guarding.store (true, std::memory_order_release);
}

int leave (int status)
{
    const auto left = takeRefusals();
    if (! left.empty())
        std::fprintf (stderr, "sandbox: %zu refused calls, the first: %s\n", left.size(), left.front().c_str());
    if (folders != nullptr)
        juce::File (folders->temporaryHome).deleteRecursively();
    return left.empty() ? status : 1;
}

void markUpdateChecked()
{
    tdx::update::writeCache (tdx::UpdateCheck::cacheFileBeside (userpresets::folder()), { juce::Time::currentTimeMillis(), {} });
}

std::vector<std::string> takeRefusals()
{
    const std::lock_guard<std::mutex> lock (refusalLock());
    return std::exchange (refusals(), {});
}
} // namespace tundrel::sandbox
