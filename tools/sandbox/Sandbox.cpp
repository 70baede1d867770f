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
#include <sys/time.h>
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
// Each folder where it really is, as the guard sees the paths it checks.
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

// The names between the slashes of `path`, "." left out.
std::vector<std::string> namesIn (const std::string& path)
{
    std::vector<std::string> names;
    for (size_t start = 0; start <= path.size();)
    {
        const auto end = std::min (path.find ('/', start), path.size());
        auto name = path.substr (start, end - start);
        if (! name.empty() && name != ".")
            names.push_back (std::move (name));
        start = end + 1;
    }
    return names;
}

// The path with "." and ".." taken out and repeated slashes dropped, as text: links are not followed.
std::string normalised (const std::string& path)
{
    std::vector<std::string> parts;
    for (auto& name : namesIn (path))
    {
        if (name != "..")
            parts.push_back (std::move (name));
        else if (! parts.empty())
            parts.pop_back();
    }

    std::string result;
    for (const auto& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

// What a call acts on when its path ends in a symbolic link: where the link leads, or the link
// itself (as when deleting, moving or making something there).
enum class Last { followed, itself };

Last lastFollowedUnless (int flags)
{
    return (flags & AT_SYMLINK_NOFOLLOW) != 0 ? Last::itself : Last::followed;
}

// The absolute path `absolute` as the file system takes it: every symbolic link on the way
// replaced by where it leads (the last one only when the call follows it), and ".." taken from
// where a link led. What is not there stays as written, so a link that leads nowhere yet still
// shows where a file made through it would appear.
std::string resolved (const std::string& absolute, Last last)
{
    auto ahead = namesIn (absolute);
    std::reverse (ahead.begin(), ahead.end()); // the next name at the back
    std::string done;                          // empty for the root
    int linksLeft = 40;                        // as many as the kernel follows in one path
    while (! ahead.empty())
    {
        const auto name = std::move (ahead.back());
        ahead.pop_back();
        if (name == "..")
        {
            done.resize (done.empty() ? 0 : done.rfind ('/'));
            continue;
        }

        auto next = done + "/" + name;
        char target[PATH_MAX];
        const bool follows = linksLeft > 0 && (last == Last::followed || ! ahead.empty());
        const auto size = follows ? readlink (next.c_str(), target, sizeof target) : -1;
        if (size <= 0)
        {
            done = std::move (next);
            continue;
        }
        --linksLeft;
        const std::string leadsTo (target, (size_t) size);
        const auto names = namesIn (leadsTo);
        ahead.insert (ahead.end(), names.rbegin(), names.rend());
        if (leadsTo[0] == '/')
            done.clear();
    }
    return done.empty() ? "/" : done;
}

// `path` as an absolute path, a relative one taken from the folder `dirFd` stands for (or from
// the file, for "."); empty when that is unknown.
std::string absolutePath (int dirFd, const char* path)
{
    if (path[0] == '/')
        return path;

    char base[PATH_MAX] {};
    const auto link = "/proc/self/fd/" + std::to_string (dirFd);
    const bool found = dirFd == AT_FDCWD ? getcwd (base, sizeof base) != nullptr
                                         : readlink (link.c_str(), base, sizeof base - 1) > 0;
    return found ? std::string (base) + "/" + path : std::string();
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

// Where `path` really is when the guard is on and that lies in the real home outside the folders
// allowed there; empty otherwise.
std::string guardedPath (int dirFd, const char* path, Last last)
{
    if (! guarding.load (std::memory_order_acquire) || path == nullptr || path[0] == 0)
        return {};

    auto real = resolved (absolutePath (dirFd, path), last);
    return isGuarded (*folders, real) ? real : std::string();
}

// True, and recorded, when `path` lies in the real home outside the folders allowed there.
bool refusedChange (const char* action, int dirFd, const char* path, Last last)
{
    const auto guarded = guardedPath (dirFd, path, last);
    return ! guarded.empty() && refuse (std::string (action) + " " + guarded);
}

// A folder that is there already is not made again: the call changes nothing and answers EEXIST,
// here without reaching the file system, so nothing can appear in the home meanwhile. Only a
// folder that would really be made there is refused and recorded.
bool refusedNewFolder (int dirFd, const char* path)
{
    const auto guarded = guardedPath (dirFd, path, Last::itself);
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
// let that file be changed under another name. The new name is never followed.
bool refusedPair (const char* fromAction, int fromDirFd, const char* from, Last fromLast, const char* toAction, int toDirFd, const char* to)
{
    return refusedChange (fromAction, fromDirFd, from, fromLast) || refusedChange (toAction, toDirFd, to, Last::itself);
}

bool writes (int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

bool writes (const char* mode)
{
    return mode != nullptr && std::strpbrk (mode, "wa+") != nullptr;
}

// With AT_EMPTY_PATH an empty path stands for the open file itself, named "." from it.
const char* openFileFor (const char* path, int flags)
{
    return (flags & AT_EMPTY_PATH) != 0 && path != nullptr && path[0] == 0 ? "." : path;
}

// A stream reopened for writing writes to the file named or, without a name, to the file it had
// open.
template <typename Reopen>
FILE* reopened (Reopen* real, const char* path, const char* mode, FILE* stream)
{
    const bool refused = writes (mode)
                      && (path != nullptr ? refusedChange ("writing", AT_FDCWD, path, Last::followed)
                                          : stream != nullptr && refusedChange ("writing", fileno (stream), ".", Last::followed));
    return refused ? nullptr : real (path, mode, stream);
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

// `name` in `domain`, when one is given, as res_querydomain() asks for it.
bool refusedLookup (const char* name, const char* domain)
{
    return name == nullptr || domain == nullptr ? refusedLookup (name) : refusedLookup ((std::string (name) + "." + domain).c_str());
}

// A query made ready for the name server is a lookup of the name in its question; one without a
// name that can be read is refused whole.
bool refusedQuery (const unsigned char* query, int length)
{
    char name[NS_MAXDNAME] {};
    const bool named = query != nullptr && length > HFIXEDSZ
                    && dn_expand (query, query + length, query + HFIXEDSZ, name, sizeof name) > 0 && name[0] != 0;
    if (named)
        return refusedLookup (name);
    return guarding.load (std::memory_order_acquire) && refuse ("sending a name-server query without a name");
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
    return writes (flags) && refusedChange ("writing", AT_FDCWD, path, Last::followed) ? -1 : real (path, flags, mode);
}

int openat (int dirFd, const char* path, int flags, ...)
{
    static const auto real = following (openat, "openat");
    va_list rest;
    va_start (rest, flags);
    const auto mode = modeAfter (flags, rest);
    va_end (rest);
    return writes (flags) && refusedChange ("writing", dirFd, path, Last::followed) ? -1 : real (dirFd, path, flags, mode);
}

// The fortified entries that code built with _FORTIFY_SOURCE calls in open()'s place (the C
// library declares them only for such code).
int __open_2 (const char* path, int flags)
{
    static const auto real = following (__open_2, "__open_2");
    return writes (flags) && refusedChange ("writing", AT_FDCWD, path, Last::followed) ? -1 : real (path, flags);
}

int __openat_2 (int dirFd, const char* path, int flags)
{
    static const auto real = following (__openat_2, "__openat_2");
    return writes (flags) && refusedChange ("writing", dirFd, path, Last::followed) ? -1 : real (dirFd, path, flags);
}

int creat (const char* path, mode_t mode)
{
    static const auto real = following (creat, "creat");
    return refusedChange ("writing", AT_FDCWD, path, Last::followed) ? -1 : real (path, mode);
}

FILE* fopen (const char* path, const char* mode)
{
    static const auto real = following (fopen, "fopen");
    return writes (mode) && refusedChange ("writing", AT_FDCWD, path, Last::followed) ? nullptr : real (path, mode);
}

FILE* freopen (const char* path, const char* mode, FILE* stream)
{
    static const auto real = following (freopen, "freopen");
    return reopened (real, path, mode, stream);
}

// Unlike the other large-file twins, a function of its own in the C library.
FILE* freopen64 (const char* path, const char* mode, FILE* stream)
{
    static const auto real = following (freopen64, "freopen64");
    return reopened (real, path, mode, stream);
}

int truncate (const char* path, off_t length) noexcept
{
    static const auto real = following (truncate, "truncate");
    return refusedChange ("writing", AT_FDCWD, path, Last::followed) ? -1 : real (path, length);
}

int mkstemp (char* pattern)
{
    static const auto real = following (mkstemp, "mkstemp");
    return refusedChange ("creating", AT_FDCWD, pattern, Last::itself) ? -1 : real (pattern);
}

int mkostemp (char* pattern, int flags)
{
    static const auto real = following (mkostemp, "mkostemp");
    return refusedChange ("creating", AT_FDCWD, pattern, Last::itself) ? -1 : real (pattern, flags);
}

int mkstemps (char* pattern, int suffixLength)
{
    static const auto real = following (mkstemps, "mkstemps");
    return refusedChange ("creating", AT_FDCWD, pattern, Last::itself) ? -1 : real (pattern, suffixLength);
}

int mkostemps (char* pattern, int suffixLength, int flags)
{
    static const auto real = following (mkostemps, "mkostemps");
    return refusedChange ("creating", AT_FDCWD, pattern, Last::itself) ? -1 : real (pattern, suffixLength, flags);
}

char* mkdtemp (char* pattern) noexcept
{
    static const auto real = following (mkdtemp, "mkdtemp");
    return refusedChange ("creating the folder", AT_FDCWD, pattern, Last::itself) ? nullptr : real (pattern);
}

int mkfifo (const char* path, mode_t mode) noexcept
{
    static const auto real = following (mkfifo, "mkfifo");
    return refusedChange ("creating", AT_FDCWD, path, Last::itself) ? -1 : real (path, mode);
}

int mkfifoat (int dirFd, const char* path, mode_t mode) noexcept
{
    static const auto real = following (mkfifoat, "mkfifoat");
    return refusedChange ("creating", dirFd, path, Last::itself) ? -1 : real (dirFd, path, mode);
}

int mknod (const char* path, mode_t mode, dev_t device) noexcept
{
    static const auto real = following (mknod, "mknod");
    return refusedChange ("creating", AT_FDCWD, path, Last::itself) ? -1 : real (path, mode, device);
}

int mknodat (int dirFd, const char* path, mode_t mode, dev_t device) noexcept
{
    static const auto real = following (mknodat, "mknodat");
    return refusedChange ("creating", dirFd, path, Last::itself) ? -1 : real (dirFd, path, mode, device);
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
    return refusedChange ("changing", AT_FDCWD, path, Last::followed) ? -1 : real (path, mode);
}

int lchmod (const char* path, mode_t mode) noexcept
{
    static const auto real = following (lchmod, "lchmod");
    return refusedChange ("changing", AT_FDCWD, path, Last::itself) ? -1 : real (path, mode);
}

int fchmodat (int dirFd, const char* path, mode_t mode, int flags) noexcept
{
    static const auto real = following (fchmodat, "fchmodat");
    return refusedChange ("changing", dirFd, path, lastFollowedUnless (flags)) ? -1 : real (dirFd, path, mode, flags);
}

int utime (const char* path, const utimbuf* times) noexcept
{
    static const auto real = following (utime, "utime");
    return refusedChange ("changing", AT_FDCWD, path, Last::followed) ? -1 : real (path, times);
}

int utimes (const char* path, const timeval times[2]) noexcept
{
    static const auto real = following (utimes, "utimes");
    return refusedChange ("changing", AT_FDCWD, path, Last::followed) ? -1 : real (path, times);
}

int lutimes (const char* path, const timeval times[2]) noexcept
{
    static const auto real = following (lutimes, "lutimes");
    return refusedChange ("changing", AT_FDCWD, path, Last::itself) ? -1 : real (path, times);
}

// Without a path the call changes the open file `dirFd` itself, which is not watched.
int futimesat (int dirFd, const char* path, const timeval times[2]) noexcept
{
    static const auto real = following (futimesat, "futimesat");
    return refusedChange ("changing", dirFd, path, Last::followed) ? -1 : real (dirFd, path, times);
}

int utimensat (int dirFd, const char* path, const timespec times[2], int flags) noexcept
{
    static const auto real = following (utimensat, "utimensat");
    return refusedChange ("changing", dirFd, path, lastFollowedUnless (flags)) ? -1 : real (dirFd, path, times, flags);
}

int rename (const char* from, const char* to) noexcept
{
    static const auto real = following (rename, "rename");
    return refusedPair ("moving", AT_FDCWD, from, Last::itself, "moving onto", AT_FDCWD, to) ? -1 : real (from, to);
}

int renameat (int fromDirFd, const char* from, int toDirFd, const char* to) noexcept
{
    static const auto real = following (renameat, "renameat");
    return refusedPair ("moving", fromDirFd, from, Last::itself, "moving onto", toDirFd, to) ? -1 : real (fromDirFd, from, toDirFd, to);
}

int renameat2 (int fromDirFd, const char* from, int toDirFd, const char* to, unsigned int flags) noexcept
{
    static const auto real = following (renameat2, "renameat2");
    return refusedPair ("moving", fromDirFd, from, Last::itself, "moving onto", toDirFd, to) ? -1 : real (fromDirFd, from, toDirFd, to, flags);
}

int link (const char* from, const char* to) noexcept
{
    static const auto real = following (link, "link");
    return refusedPair ("linking to", AT_FDCWD, from, Last::itself, "linking as", AT_FDCWD, to) ? -1 : real (from, to);
}

// AT_EMPTY_PATH with an empty `from` links the open file `fromDirFd` itself, and AT_SYMLINK_FOLLOW
// links where `from` leads (an open file too, through /proc/self/fd).
int linkat (int fromDirFd, const char* from, int toDirFd, const char* to, int flags) noexcept
{
    static const auto real = following (linkat, "linkat");
    const auto fromLast = (flags & AT_SYMLINK_FOLLOW) != 0 ? Last::followed : Last::itself;
    return refusedPair ("linking to", fromDirFd, openFileFor (from, flags), fromLast, "linking as", toDirFd, to)
               ? -1 : real (fromDirFd, from, toDirFd, to, flags);
}

// A symbolic link's target is only text: where the link is made is what counts.
int symlink (const char* target, const char* path) noexcept
{
    static const auto real = following (symlink, "symlink");
    return refusedChange ("linking as", AT_FDCWD, path, Last::itself) ? -1 : real (target, path);
}

int symlinkat (const char* target, int dirFd, const char* path) noexcept
{
    static const auto real = following (symlinkat, "symlinkat");
    return refusedChange ("linking as", dirFd, path, Last::itself) ? -1 : real (target, dirFd, path);
}

int unlink (const char* path) noexcept
{
    static const auto real = following (unlink, "unlink");
    return refusedChange ("deleting", AT_FDCWD, path, Last::itself) ? -1 : real (path);
}

int unlinkat (int dirFd, const char* path, int flags) noexcept
{
    static const auto real = following (unlinkat, "unlinkat");
    return refusedChange ("deleting", dirFd, path, Last::itself) ? -1 : real (dirFd, path, flags);
}

int rmdir (const char* path) noexcept
{
    static const auto real = following (rmdir, "rmdir");
    return refusedChange ("deleting", AT_FDCWD, path, Last::itself) ? -1 : real (path);
}

int remove (const char* path) noexcept
{
    static const auto real = following (remove, "remove");
    return refusedChange ("deleting", AT_FDCWD, path, Last::itself) ? -1 : real (path);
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

// Several names looked up in the background: refused whole when any of them would be.
int getaddrinfo_a (int mode, gaicb* list[], int count, sigevent* notification)
{
    static const auto real = following (getaddrinfo_a, "getaddrinfo_a");
    const bool refused = list != nullptr && count > 0
                      && std::any_of (list, list + count, [] (const gaicb* request) { return request != nullptr && refusedLookup (request->ar_name); });
    return refused ? EAI_SYSTEM : real (mode, list, count, notification);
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

hostent* gethostbyaddr (const void* address, socklen_t length, int family)
{
    static const auto real = following (gethostbyaddr, "gethostbyaddr");
    return refusedNameOf (family, address) ? noHost() : real (address, length, family);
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

// The resolver's queries go to the name server directly, past the lookups above.
int res_query (const char* name, int type, int recordType, unsigned char* answer, int size)
{
    static const auto real = following (res_query, "res_query");
    return refusedLookup (name) ? noAnswer (&h_errno) : real (name, type, recordType, answer, size);
}

int res_search (const char* name, int type, int recordType, unsigned char* answer, int size)
{
    static const auto real = following (res_search, "res_search");
    return refusedLookup (name) ? noAnswer (&h_errno) : real (name, type, recordType, answer, size);
}

int res_querydomain (const char* name, const char* domain, int type, int recordType, unsigned char* answer, int size)
{
    static const auto real = following (res_querydomain, "res_querydomain");
    return refusedLookup (name, domain) ? noAnswer (&h_errno) : real (name, domain, type, recordType, answer, size);
}

int res_send (const unsigned char* query, int length, unsigned char* answer, int size)
{
    static const auto real = following (res_send, "res_send");
    return refusedQuery (query, length) ? noAnswer (&h_errno) : real (query, length, answer, size);
}

int res_nquery (res_state state, const char* name, int type, int recordType, unsigned char* answer, int size)
{
    static const auto real = following (res_nquery, "res_nquery");
    return refusedLookup (name) ? noAnswer (&state->res_h_errno) : real (state, name, type, recordType, answer, size);
}

int res_nsearch (res_state state, const char* name, int type, int recordType, unsigned char* answer, int size)
{
    static const auto real = following (res_nsearch, "res_nsearch");
    return refusedLookup (name) ? noAnswer (&state->res_h_errno) : real (state, name, type, recordType, answer, size);
}

int res_nquerydomain (res_state state, const char* name, const char* domain, int type, int recordType, unsigned char* answer, int size)
{
    static const auto real = following (res_nquerydomain, "res_nquerydomain");
    return refusedLookup (name, domain) ? noAnswer (&state->res_h_errno) : real (state, name, domain, type, recordType, answer, size);
}

int res_nsend (res_state state, const unsigned char* query, int length, unsigned char* answer, int size)
{
    static const auto real = following (res_nsend, "res_nsend");
    return refusedQuery (query, length) ? noAnswer (&state->res_h_errno) : real (state, query, length, answer, size);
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
int mkstemps64 (char*, int) __attribute__ ((alias ("mkstemps")));
int mkostemps64 (char*, int, int) __attribute__ ((alias ("mkostemps")));
}

//==============================================================================
namespace tundrel::sandbox
{
void enter()
{
    auto* chosen = new Folders;
    for (const char* home : { static_cast<const char*> (std::getenv ("HOME")), userHome() })
        if (home != nullptr && home[0] == '/' && normalised (home) != "/")
            chosen->guarded.push_back (resolved (home, Last::followed));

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
        chosen->allowed.push_back (resolved (folder, Last::followed));

    // A folder that the run chose for itself in the temporary, source or build folder stays (the
    // tests share one cache folder in the build), unless it lies in the guarded home; every other
    // one moves into the temporary home.
    const auto moveIntoHome = [&] (const char* variable, const char* inHome)
    {
        const char* given = std::getenv (variable);
        const bool stays = given != nullptr && given[0] == '/' && isInsideAny (normalised (given), { temporary, source, build })
                        && ! isGuarded (*chosen, resolved (given, Last::followed));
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
