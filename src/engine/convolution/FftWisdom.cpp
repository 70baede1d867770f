#include "engine/convolution/FftWisdom.h"

#include <cpuid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace fft::wisdom
{
namespace
{
constexpr const char* formatName = "Tundrel FFT wisdom 1";
constexpr const char* lockFileName = "fft-wisdom.lock";

bool isAbsolute (const char* path)
{
    return path != nullptr && path[0] == '/';
}

// Plain printable text, as FFTW writes its wisdom: nothing else goes to its parser.
bool isPlainText (const std::string& text)
{
    for (const char c : text)
        if (! (c == '\n' || (c >= ' ' && c <= '~')))
            return false;
    return true;
}

// The processor's model name and the instruction sets FFTW's kernels use: measured plans are
// timed on one processor and only valid where its instructions exist.
std::string processorName()
{
    std::string name;
    unsigned int regs[12] {};
    if (__get_cpuid (0x80000000u, &regs[0], &regs[1], &regs[2], &regs[3]) != 0 && regs[0] >= 0x80000004u)
    {
        for (unsigned int leaf = 0; leaf < 3; ++leaf)
            __get_cpuid (0x80000002u + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2], &regs[4 * leaf + 3]);
        char brand[sizeof (regs) + 1] {};
        std::memcpy (brand, regs, sizeof (regs));
        for (const char* c = brand; *c != '\0'; ++c)
            if (*c > ' ' && *c <= '~')
                name += *c;
            else if (! name.empty() && name.back() != ' ')
                name += ' ';
    }
    while (! name.empty() && name.back() == ' ')
        name.pop_back();

    __builtin_cpu_init();
    const std::pair<bool, const char*> features[] { { __builtin_cpu_supports ("avx") != 0, "avx" },
                                                    { __builtin_cpu_supports ("avx2") != 0, "avx2" },
                                                    { __builtin_cpu_supports ("fma") != 0, "fma" },
                                                    { __builtin_cpu_supports ("avx512f") != 0, "avx512f" } };
    name += name.empty() ? "unknown processor;" : ";";
    for (const auto& [present, feature] : features)
        if (present)
            name += std::string (" ") + feature;
    return name;
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// Creates the folder and its missing parents (owner only, as caches are), and only those: a
// folder that exists, the home above all, is never made again, which a guard over the home
// would count as changing it.
bool makeFolder (const std::string& folder)
{
    std::vector<std::string> missing;
    struct stat info {};
    for (auto part = folder; stat (part.c_str(), &info) != 0; part = folderOf (part))
    {
        if (errno != ENOENT)
            return false;
        missing.push_back (part);
    }
    for (auto part = missing.rbegin(); part != missing.rend(); ++part)
        if (mkdir (part->c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    return stat (folder.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

// A temporary file of a save of `fileName`: that name, a dot and six of mkostemp's letters or digits.
bool isTemporaryOf (const std::string& name, const std::string& fileName)
{
    const auto isLetterOrDigit = [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return name.size() == fileName.size() + 7 && name.compare (0, fileName.size(), fileName) == 0 && name[fileName.size()] == '.'
           && std::all_of (name.end() - 6, name.end(), isLetterOrDigit);
}

// What saves of `path` left behind when their process died between writing and renaming.
void removeLeftovers (const std::string& path)
{
    DIR* folder = opendir (folderOf (path).c_str());
    if (folder == nullptr)
        return;
    const auto fileName = path.substr (path.rfind ('/') + 1);
    const auto diedBefore = std::time (nullptr) - std::chrono::seconds (leftoverAge).count();
    while (const dirent* entry = readdir (folder))
    {
        struct stat info {};
        if (isTemporaryOf (entry->d_name, fileName) && fstatat (dirfd (folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG (info.st_mode) && info.st_mtime < diedBefore)
            unlinkat (dirfd (folder), entry->d_name, 0);
    }
    closedir (folder);
}

enum class Attempt
{
    taken,
    heldElsewhere, // until the time given
    impossible     // the file system refuses the lock
};

// Takes the open file's exclusive lock, trying until `giveUp`.
Attempt lockBefore (int descriptor, std::chrono::steady_clock::time_point giveUp)
{
    while (flock (descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Attempt::impossible;
        if (std::chrono::steady_clock::now() >= giveUp)
            return Attempt::heldElsewhere;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return Attempt::taken;
}

// When this process last waited in vain for each folder's lock.
struct GiveUps
{
    std::mutex lock;
    std::map<std::string, std::chrono::steady_clock::time_point> times;
};

GiveUps& giveUps()
{
    static GiveUps record;
    return record;
}

bool gaveUpWithin (const std::string& folder, std::chrono::steady_clock::duration rest)
{
    auto& record = giveUps();
    const std::lock_guard<std::mutex> guard (record.lock);
    const auto found = record.times.find (folder);
    return found != record.times.end() && std::chrono::steady_clock::now() < found->second + rest;
}

// Records that the wait for the folder's lock just ended in vain, or forgets it once the lock is taken.
void recordWait (const std::string& folder, bool inVain)
{
    auto& record = giveUps();
    const std::lock_guard<std::mutex> guard (record.lock);
    if (inVain)
        record.times[folder] = std::chrono::steady_clock::now();
    else
        record.times.erase (folder);
}

// The folder's lock file, opened for reading, as an exclusive flock needs no more (so a file the
// user may only read locks too), and without blocking, so that a pipe in its place cannot hold us
// up; a folder in its place is opened as one. Never through a link in its place: one planted there,
// dangling or not, would have us create or lock what it names. Refusing it would leave the cache
// unshared for good, so the link is replaced by a file of ours, under a lock on the folder
// itself: two processes that found the link at once then cannot remove each other's new file
// and end up locking different files. Nothing but a link is ever removed.
int openLockFile (const std::string& folder, std::chrono::steady_clock::time_point giveUp)
{
    const auto path = folder + "/" + lockFileName;
    constexpr int flags = O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int descriptor = open (path.c_str(), flags, 0600);
    if (descriptor < 0 && errno == EISDIR)
        return open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0 || errno != ELOOP)
        return descriptor;

    const int folderDescriptor = open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return -1;
    int replaced = -1;
    struct stat info {};
    if (lockBefore (folderDescriptor, giveUp) == Attempt::taken
        && (lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode) || unlink (path.c_str()) == 0))
        replaced = open (path.c_str(), flags, 0600);
    close (folderDescriptor); // and with it the folder's lock
    return replaced;
}

bool writeAll (int descriptor, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();)
    {
        const auto written = ::write (descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += (size_t) written;
    }
    return true;
}
} // namespace

std::string cacheFolder()
{
    std::string base;
    if (const char* xdg = std::getenv ("XDG_CACHE_HOME"); isAbsolute (xdg))
        base = xdg;
    else if (const char* home = std::getenv ("HOME"); isAbsolute (home))
        base = std::string (home) + "/.cache";
    else
        return {};
    return base + "/Quellcraft/Tundrel";
}

std::string headerFor (const std::string& fftwVersion, const std::string& precision)
{
    return std::string (formatName) + "; " + fftwVersion + "; " + precision + "; " + processorName();
}

std::optional<std::string> read (const std::string& path, const std::string& header)
{
    // Non-blocking, so that a pipe or device put in the file's place cannot hold us up.
    const int descriptor = open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;

    std::string bytes;
    struct stat info {};
    bool usable = fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= maxFileBytes;
    if (usable)
    {
        // At most one byte past the cap: a file that grew since fstat is refused as well.
        bytes.resize (maxFileBytes + 1);
        size_t got = 0;
        while (got < bytes.size())
        {
            const auto n = ::read (descriptor, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                usable = n == 0;
                break;
            }
            got += (size_t) n;
        }
        bytes.resize (got);
        usable = usable && got <= maxFileBytes;
    }
    close (descriptor);

    const auto firstLine = header + "\n";
    if (! usable || bytes.compare (0, firstLine.size(), firstLine) != 0)
        return std::nullopt;
    bytes.erase (0, firstLine.size());
    if (bytes.empty() || ! isPlainText (bytes))
        return std::nullopt;
    return bytes;
}

bool write (const std::string& path, const std::string& header, const std::string& text)
{
    const auto content = header + "\n" + text;
    if (content.size() > maxFileBytes || ! makeFolder (folderOf (path)))
        return false;
    removeLeftovers (path);

    // A new file (mkostemp creates it exclusively), renamed over whatever is at the path: a link
    // there is replaced, not followed.
    auto temporary = path + ".XXXXXX";
    const int descriptor = mkostemp (temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;

    // Flushed to the disk before the rename, so that a crash cannot leave an empty file in its place.
    const bool written = writeAll (descriptor, content) && fsync (descriptor) == 0;
    const bool closed = close (descriptor) == 0;
    if (written && closed && rename (temporary.c_str(), path.c_str()) == 0)
        return true;
    unlink (temporary.c_str());
    return false;
}

FolderLock::FolderLock (const std::string& folder, std::chrono::milliseconds patience, std::chrono::steady_clock::duration rest)
{
    if (folder.empty() || ! makeFolder (folder))
        return;
    const bool resting = gaveUpWithin (folder, rest);
    const auto giveUp = std::chrono::steady_clock::now() + (resting ? std::chrono::milliseconds (0) : patience);
    const int fd = openLockFile (folder, giveUp);
    if (fd < 0)
        return;
    const auto attempt = lockBefore (fd, giveUp);
    if (attempt == Attempt::taken)
        descriptor = fd;
    else
        close (fd);
    busy = attempt == Attempt::heldElsewhere;

    // Only a wait of some length starts a rest; a try within one does not prolong it.
    const bool waitedInVain = busy && ! resting && patience > std::chrono::milliseconds (0);
    if (held() || waitedInVain)
        recordWait (folder, waitedInVain);
}

FolderLock::~FolderLock()
{
    if (descriptor >= 0)
        close (descriptor); // closing the only descriptor releases the lock
}
} // namespace fft::wisdom
