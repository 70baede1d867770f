// The C library's declarations without large-file or fortified redirections, so that the
// definitions below replace the plain symbols; the "64" twins and fortified entries are defined
// beside them.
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
#include <resolv.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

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
    std::vector<std::string> allowed; // inside it all the same: this run's folder, the source and build folders
    std::string run;                  // this run's own folder in the temporary folder, the temporary home in it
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

bool isGuarded (const Folders& chosen, const std::string& absolute)
{
    return isInsideAny (absolute, chosen.guarded) && ! isInsideAny (absolute, chosen.allowed);
}

// `path` made absolute when the guard is on and the path lies in the real home outside the
// folders allowed there; empty otherwise.
std::string guardedPath (int dirFd, const char* path)
{
    if (! guarding.load (std::memory_order_acquire) || path == nullptr || path[0] == 0)
        return {};

    auto absolute = absolutePath (dirFd, path);
    return isGuarded (*folders, absolute) ? absolute : std::string();
}

// True, and recorded, when `path` lies in the real home outside the folders allowed there.
bool refusedChange (const char* action, int dirFd, const char* path)
{
    const auto guarded = guardedPath (dirFd, path);
    return ! guarded.empty() && refuse (std::string (action) + " " + guarded);
}

// A folder that is there already is not made again: the call changes nothing and answers EEXIST,
// here without reaching the file system, so nothing can appear in the home meanwhile. Only a
// folder that would really be made there is refused and recorded.
bool refusedNewFolder (int dirFd, const char* path)
{
    const auto guarded = guardedPath (dirFd, path);
    if (guarded.empty())
        return false;

    struct stat present {};
    if (fstatat (dirFd, path, &present, AT_SYMLINK_NOFOLLOW) == 0)
    {
        errno = EEXIST;
        return true;
    }
    return refuse ("creating the folder " + guarded);
}

// Either side of a move or a link in the home: a link made elsewhere to a file in the home would
// let that file be changed under another name.
bool refusedPair (const char* fromAction, int fromDirFd, const char* from, const char* toAction, int toDirFd, const char* to)
{
    return refusedChange (fromAction, fromDirFd, from) || refusedChange (toAction, toDirFd, to);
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

// The address as text when it lies outside this machine; empty for this machine and for other
// families than IPv4 and IPv6 (local sockets).
std::string outsideAddress (int family, const void* address)
{
    char text[INET6_ADDRSTRLEN] {};
    const bool outside = (family == AF_INET && ! isLoopback (*static_cast<const in_addr*> (address)))
                      || (family == AF_INET6 && ! isLoopback (*static_cast<const in6_addr*> (address)));
    return outside && inet_ntop (family, address, text, sizeof text) != nullptr ? text : "";
}

// The host part and port of an IPv4 or IPv6 socket address; nothing for other families.
std::pair<const void*, in_port_t> partsOf (const sockaddr& address)
{
    if (address.sa_family == AF_INET6)
    {
        const auto& inet6 = reinterpret_cast<const sockaddr_in6&> (address);
        return { &inet6.sin6_addr, ntohs (inet6.sin6_port) };
    }
    if (address.sa_family == AF_INET)
    {
        const auto& inet = reinterpret_cast<const sockaddr_in&> (address);
        return { &inet.sin_addr, ntohs (inet.sin_port) };
    }
    return { nullptr, 0 };
}

// True, and recorded, when `address` lies outside this machine. No address (a connected socket)
// goes where connect() let it.
bool refusedConnection (const char* action, const sockaddr* address)
{
    if (! guarding.load (std::memory_order_acquire) || address == nullptr)
        return false;

    const auto [host, port] = partsOf (*address);
    const auto outside = outsideAddress (address->sa_family, host);
    return ! outside.empty() && refuse (std::string (action) + " " + outside + " port " + std::to_string (port));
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

// True, and recorded, when asking the name of an address outside this machine.
bool refusedNameOf (int family, const void* address)
{
    if (! guarding.load (std::memory_order_acquire) || address == nullptr)
        return false;

    const auto outside = outsideAddress (family, address);
    return ! outside.empty() && refuse ("looking up the name of " + outside);
}

// What a refused lookup answers: no host, and why.
hostent* noHost()
{
    h_errno = HOST_NOT_FOUND;
    return nullptr;
}

int noHost (hostent** result, int* hostError)
{
    *result = nullptr;
    *hostError = HOST_NOT_FOUND;
    return ENOENT;
}

int noAnswer (int* hostError)
{
    *hostError = HOST_NOT_FOUND;
    return -1;
}

// The definition that this program's own replaces.
template <typename Function>
Function* following (Function*, const char* name)
{
    return reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
}

// The folder as named and, where a link leads elsewhere, the folder it really is: a call relative to
// an open folder is seen under the real one.
void addFolder (std::vector<std::string>& list, const std::string& folder)
{
    list.push_back (normalised (folder));
    if (char* real = realpath (folder.c_str(), nullptr))
    {
        if (list.back() != real)
            list.push_back (real);
        std::free (real);
    }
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

int openat (int dirFd, const char* path, int flags, ...)
{
    static const auto real = following (openat, "openat");
    va_list rest;
    va_start (rest, flags);
    const auto mode = modeAfter (flags, rest);
    va_end (rest);
    return writes (flags) && refusedChange ("writing", dirFd, path) ? -1 : real (dirFd, path, flags, mode);
}

// The fortified entries that code built with _FORTIFY_SOURCE calls in open()'s place (the C
// library declares them only for such code).
int __open_2 (const char* path, int flags)
{
    static const auto real = following (__open_2, "__open_2");
    return writes (flags) && refusedChange ("writing", AT_FDCWD, path) ? -1 : real (path, flags);
}

int __openat_2 (int dirFd, const char* path, int flags)
{
    static const auto real = following (__openat_2, "__openat_2");
    return writes (flags) && refusedChange ("writing", dirFd, path) ? -1 : real (dirFd, path, flags);
}

int creat (const char* path, mode_t mode)
{
    static const auto real = following (creat, "creat");
    return refusedChange ("writing", AT_FDCWD, path) ? -1 : real (path, mode);
}

FILE* fopen (const char* path, const char* mode)
{
    static const auto real = following (fopen, "fopen");
    return writes (mode) && refusedChange ("writing", AT_FDCWD, path) ? nullptr : real (path, mode);
}

int truncate (const char* path, off_t length) noexcept
{
    static const auto real = following (truncate, "truncate");
    return refusedChange ("writing", AT_FDCWD, path) ? -1 : real (path, length);
}

int mkstemp (char* pattern)
{
    static const auto real = following (mkstemp, "mkstemp");
    return refusedChange ("creating", AT_FDCWD, pattern) ? -1 : real (pattern);
}

int mkostemp (char* pattern, int flags)
{
    static const auto real = following (mkostemp, "mkostemp");
    return refusedChange ("creating", AT_FDCWD, pattern) ? -1 : real (pattern, flags);
}

char* mkdtemp (char* pattern) noexcept
{
    static const auto real = following (mkdtemp, "mkdtemp");
    return refusedChange ("creating the folder", AT_FDCWD, pattern) ? nullptr : real (pattern);
}

int mkfifo (const char* path, mode_t mode) noexcept
{
    static const auto real = following (mkfifo, "mkfifo");
    return refusedChange ("creating", AT_FDCWD, path) ? -1 : real (path, mode);
}

int mkdir (const char* path, mode_t mode) noexcept
{
    static const auto real = following (mkdir, "mkdir");
    return refusedNewFolder (AT_FDCWD, path) ? -1 : real (path, mode);
}

int mkdirat (int dirFd, const char* path, mode_t mode) noexcept
{
    static const auto real = following (mkdirat, "mkdirat");
    return refusedNewFolder (dirFd, path) ? -1 : real (dirFd, path, mode);
}

int chmod (const char* path, mode_t mode) noexcept
{
    static const auto real = following (chmod, "chmod");
    return refusedChange ("changing", AT_FDCWD, path) ? -1 : real (path, mode);
}

int fchmodat (int dirFd, const char* path, mode_t mode, int flags) noexcept
{
    static const auto real = following (fchmodat, "fchmodat");
    return refusedChange ("changing", dirFd, path) ? -1 : real (dirFd, path, mode, flags);
}

int utime (const char* path, const utimbuf* times) noexcept
{
    static const auto real = following (utime, "utime");
    return refusedChange ("changing", AT_FDCWD, path) ? -1 : real (path, times);
}

int utimensat (int dirFd, const char* path, const timespec times[2], int flags) noexcept
{
    static const auto real = following (utimensat, "utimensat");
    return refusedChange ("changing", dirFd, path) ? -1 : real (dirFd, path, times, flags);
}

int rename (const char* from, const char* to) noexcept
{
    static const auto real = following (rename, "rename");
    return refusedPair ("moving", AT_FDCWD, from, "moving onto", AT_FDCWD, to) ? -1 : real (from, to);
}

int renameat (int fromDirFd, const char* from, int toDirFd, const char* to) noexcept
{
    static const auto real = following (renameat, "renameat");
    return refusedPair ("moving", fromDirFd, from, "moving onto", toDirFd, to) ? -1 : real (fromDirFd, from, toDirFd, to);
}

int renameat2 (int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags) noexcept
{
    static const auto real = following (renameat2, "renameat2");
    return refusedPair ("moving", fromDirFd, from, "moving onto", toDirFd, to) ? -1 : real (fromDirFd, from, toDirFd, to, flags);
}

int link (const char* from, const char* to) noexcept
{
    static const auto real = following (link, "link");
    return refusedPair ("linking to", AT_FDCWD, from, "linking as", AT_FDCWD, to) ? -1 : real (from, to);
}

int linkat (int fromDirFd, const char* from, int toDirFd, const char* to, int flags) noexcept
{
    static const auto real = following (linkat, "linkat");
    return refusedPair ("linking to", fromDirFd, from, "linking as", toDirFd, to) ? -1 : real (fromDirFd, from, toDirFd, to, flags);
}

// A symbolic link's target is only text: where the link is made is what counts.
int symlink (const char* target, const char* path) noexcept
{
    static const auto real = following (symlink, "symlink");
    return refusedChange ("linking as", AT_FDCWD, path) ? -1 : real (target, path);
}

int symlinkat (const char* target, int dirFd, const char* path) noexcept
{
    static const auto real = following (symlinkat, "symlinkat");
    return refusedChange ("linking as", dirFd, path) ? -1 : real (target, dirFd, path);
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
    return refusedConnection ("connecting to", address) ? -1 : real (socket, address, length);
}

ssize_t sendto (int socket, const void* data, size_t size, int flags, const sockaddr* address, socklen_t length)
{
    static const auto real = following (sendto, "sendto");
    return refusedConnection ("sending to", address) ? -1 : real (socket, data, size, flags, address, length);
}

ssize_t sendmsg (int socket, const msghdr* message, int flags)
{
    static const auto real = following (sendmsg, "sendmsg");
    const auto* address = message != nullptr && message->msg_namelen > 0 ? static_cast<const sockaddr*> (message->msg_name) : nullptr;
    return refusedConnection ("sending to", address) ? -1 : real (socket, message, flags);
}

int getaddrinfo (const char* name, const char* service, const addrinfo* hints, addrinfo** result)
{
    static const auto real = following (getaddrinfo, "getaddrinfo");
    return refusedLookup (name) ? EAI_NONAME : real (name, service, hints, result);
}

hostent* gethostbyname (const char* name)
{
    static const auto real = following (gethostbyname, "gethostbyname");
    return refusedLookup (name) ? noHost() : real (name);
}

hostent* gethostbyname2 (const char* name, int family)
{
    static const auto real = following (gethostbyname2, "gethostbyname2");
    return refusedLookup (name) ? noHost() : real (name, family);
}

int gethostbyname_r (const char* name, hostent* host, char* buffer, size_t size, hostent** result, int* hostError)
{
    static const auto real = following (gethostbyname_r, "gethostbyname_r");
    return refusedLookup (name) ? noHost (result, hostError) : real (name, host, buffer, size, result, hostError);
}

int gethostbyname2_r (const char* name, int family, hostent* host, char* buffer, size_t size, hostent** result, int* hostError)
{
    static const auto real = following (gethostbyname2_r, "gethostbyname2_r");
    return refusedLookup (name) ? noHost (result, hostError) : real (name, family, host, buffer, size, result, hostError);
}

int gethostbyaddr_r (const void* address, socklen_t length, int family, hostent* host, char* buffer, size_t size, hostent** result, int* hostError)
{
    static const auto real = following (gethostbyaddr_r, "gethostbyaddr_r");
    return refusedNameOf (family, address) ? noHost (result, hostError) : real (address, length, family, host, buffer, size, result, hostError);
}

// A numeric answer needs no name server.
int getnameinfo (const sockaddr* address, socklen_t length, char* host, socklen_t hostSize, char* service, socklen_t serviceSize, int flags)
{
    static const auto real = following (getnameinfo, "getnameinfo");
    const bool asksName = address != nullptr && host != nullptr && hostSize > 0 && (flags & NI_NUMERICHOST) == 0;
    return asksName && refusedNameOf (address->sa_family, partsOf (*address).first)
               ? EAI_NONAME : real (address, length, host, hostSize, service, serviceSize, flags);
}

int res_query (const char* name, int type, int recordType, unsigned char* answer, int size)
{
    static const auto real = following (res_query, "res_query");
    return refusedLookup (name) ? noAnswer (&h_errno) : real (name, type, recordType, answer, size);
}

int res_nsearch (res_state state, const char* name, int type, int recordType, unsigned char* answer, int size)
{
    static const auto real = following (res_nsearch, "res_nsearch");
    return refusedLookup (name) ? noAnswer (&state->res_h_errno) : real (state, name, type, recordType, answer, size);
}
}

// On x86-64 each large-file twin is the same C library function as its plain name (one address,
// two symbols), so one definition serves both.
extern "C"
{
int open64 (const char*, int, ...) __attribute__ ((alias ("open")));
int openat64 (int, const char*, int, ...) __attribute__ ((alias ("openat")));
int __open64_2 (const char*, int) __attribute__ ((alias ("__open_2")));
int __openat64_2 (int, const char*, int) __attribute__ ((alias ("__openat_2")));
int creat64 (const char*, mode_t) __attribute__ ((alias ("creat")));
FILE* fopen64 (const char*, const char*) __attribute__ ((alias ("fopen")));
int truncate64 (const char*, off64_t) noexcept __attribute__ ((alias ("truncate")));
int mkstemp64 (char*) __attribute__ ((alias ("mkstemp")));
int mkostemp64 (char*, int) __attribute__ ((alias ("mkostemp")));
}

//==============================================================================
namespace tundrel::sandbox
{
void enter()
{
    auto* chosen = new Folders;
    for (const char* home : { static_cast<const char*> (std::getenv ("HOME")), userHome() })
        if (home != nullptr && home[0] == '/' && normalised (home) != "/")
            addFolder (chosen->guarded, home);

    // The run's own folder holds the temporary home and, through TMPDIR, the temporary files of
    // this program and of the programs it starts: the guard allows that folder, not the whole
    // temporary folder, which may hold the real home.
    const char* temporaryDirectory = std::getenv ("TMPDIR");
    const auto temporary = normalised (temporaryDirectory != nullptr && temporaryDirectory[0] == '/' ? temporaryDirectory : "/tmp");
    chosen->run = temporary + "/tundrel-run.XXXXXX";
    const bool made = mkdtemp (chosen->run.data()) != nullptr;
    const auto home = chosen->run + "/home";
    if (! made || mkdir (home.c_str(), 0700) != 0)
    {
        std::perror ("cannot make a temporary home");
        std::exit (1);
    }
    const auto source = normalised (TUNDREL_SANDBOX_SOURCE_DIR), build = normalised (TUNDREL_SANDBOX_BINARY_DIR);
    for (const auto& folder : { chosen->run, source, build })
        addFolder (chosen->allowed, folder);

    // A folder that the run chose for itself in the temporary, source or build folder stays (the
    // tests share one cache folder in the build), unless it lies in the guarded home; every other
    // one moves into the temporary home.
    const auto moveIntoHome = [&] (const char* variable, const char* inHome)
    {
        const char* given = std::getenv (variable);
        const bool stays = given != nullptr && given[0] == '/' && isInsideAny (normalised (given), { temporary, source, build })
                        && ! isGuarded (*chosen, normalised (given));
        if (! stays)
            setenv (variable, (home + inHome).c_str(), 1);
    };
    moveIntoHome ("XDG_CONFIG_HOME", "/.config");
    moveIntoHome ("XDG_CACHE_HOME", "/.cache");
    moveIntoHome ("XDG_DATA_HOME", "/.local/share");
    moveIntoHome ("XDG_STATE_HOME", "/.local/state");
    setenv ("HOME", home.c_str(), 1);
    setenv ("TMPDIR", chosen->run.c_str(), 1);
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
        juce::File (folders->run).deleteRecursively();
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
