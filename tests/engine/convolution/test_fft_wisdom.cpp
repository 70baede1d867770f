// The measured FFT plans kept between processes: the file's reader and writer, the lock that
// has processes measure one at a time, how long planning waits for it, and, through the built
// module, what a host sees: later processes render the very bits the first one rendered, a file
// that is not what we wrote is ignored and replaced, and a lock held elsewhere delays a
// preparation once by a bounded time. A lock file or folder that another account left is still
// used as far as this one may.

#include "HostRunner.h"
#include "ScopedVariable.h"
#include "TemporaryFolder.h"
#include "engine/convolution/FftPlans.h"
#include "engine/convolution/FftWisdom.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace wisdom = fft::wisdom;
using tundrel::test::ScopedVariable;
using tundrel::test::TemporaryFolder;
using namespace std::chrono_literals;

namespace
{
const std::string header = "Tundrel FFT wisdom 1; fftw-3.3.10; single; a processor; avx";
const std::string text = "(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4\n  (fftwf_codelet_r2cf_2 2 #x11bdd #x11bdd #x0 #x1 #x2 #x3 #x4)\n)\n";

std::string pathIn (const TemporaryFolder& folder, const char* name = "fft-wisdom-single")
{
    return folder.getFile().getChildFile (name).getFullPathName().toStdString();
}

void writeBytes (const std::string& path, const std::string& bytes)
{
    juce::File (path).replaceWithData (bytes.data(), bytes.size());
}

// Marks a file as written long ago: any later save makes a new file with a new time.
const juce::Time longAgo (2001, 0, 1, 0, 0);
bool markOld (const juce::File& file)
{
    return file.setLastModificationTime (longAgo) && file.getLastModificationTime() == longAgo;
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

bool isRegularFile (const std::string& path)
{
    struct stat info {};
    return lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

// Another process holding a file's lock: a second open file description of the file (flock locks
// belong to those), so this process's own planning waits for it as for another's.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        descriptor = open (pathOf (file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held = descriptor >= 0 && flock (descriptor, LOCK_EX | LOCK_NB) == 0;
    }
    ~LockHeldElsewhere() { release(); }

    void release()
    {
        if (descriptor >= 0)
            close (descriptor);
        descriptor = -1;
    }

    bool held = false;

private:
    int descriptor = -1;
};

// Whether `check` holds in a child process where every mkdir fails, as under a guard that refuses
// changes to the folders it watches.
bool holdsWhereMkdirIsRefused (const std::function<bool()>& check)
{
    const pid_t child = fork();
    if (child == 0)
    {
        sock_filter code[] {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_mkdir, 1, 0),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_mkdirat, 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program { (unsigned short) std::size (code), code };
        const bool guarded = prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
        _exit (guarded && check() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// The seconds `run` takes.
double secondsTaken (const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Sets a file's (or a link's own) modification time.
bool setModified (const std::string& path, std::time_t when)
{
    const timespec times[2] { { when, 0 }, { when, 0 } };
    return utimensat (AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// The user's cache folder in a temporary folder of its own, for the planning in this process.
struct PlanCache
{
    TemporaryFolder home { "tundrel-plans-cache" };
    ScopedVariable variable { "XDG_CACHE_HOME", pathOf (home.getFile()).c_str() };
    juce::File folder { wisdom::cacheFolder() };

    juce::File lockFile() const { return folder.getChildFile ("fft-wisdom.lock"); }
    juce::File saved (const char* precision) const { return folder.getChildFile (juce::String ("fft-wisdom-") + precision); }
};

// A size that no test in this process has planned patiently in this precision yet. Smallest
// first, as patient planning takes longer the larger the size: each later test gets larger ones.
template <typename Sample>
int unplannedSize()
{
    static int next = 4;
    const int size = next;
    next *= 2;
    return size;
}

// This thread without root's power over file permissions, so that a test run as root meets the
// permission bits as a user does (capabilities belong to each thread; the permitted ones stay, so
// they come back afterwards). A user has no such power to give up.
class PermissionsAsAUser
{
public:
    PermissionsAsAUser()
    {
        if (syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] { saved[0], saved[1] };
        for (const int capability : overrides)
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        syscall (SYS_capset, &header, reduced);
    }
    ~PermissionsAsAUser() { syscall (SYS_capset, &header, saved); }

    // Whether the permission bits now bind this thread.
    bool bind()
    {
        __user_cap_data_struct now[2] {};
        if (syscall (SYS_capget, &header, now) != 0)
            return false;
        for (const int capability : overrides)
            if ((now[capability / 32].effective & (1u << (capability % 32))) != 0)
                return false;
        return true;
    }

    PermissionsAsAUser (const PermissionsAsAUser&) = delete;
    PermissionsAsAUser& operator= (const PermissionsAsAUser&) = delete;

private:
    static constexpr int overrides[] { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH };
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
};

// An empty file of another account, with `mode`, as a run under that account leaves one. A test
// not run as root cannot give a file away: its own file then gets the rights the others would
// have, which bind it the same way.
bool leaveAnotherUsersFile (const std::string& path, mode_t mode)
{
    constexpr uid_t nobody = 65534;
    if (! juce::File (path).create())
        return false;
    if (geteuid() == 0)
        return chown (path.c_str(), nobody, nobody) == 0 && chmod (path.c_str(), mode) == 0;
    return chmod (path.c_str(), (mode & 07) * 0111) == 0;
}
} // namespace

TEST (FftWisdom, WrittenFileReadsBackWithNothingLeftBeside)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = folder.getFile().getChildFile ("new/sub/fft-wisdom-single").getFullPathName().toStdString();

    ASSERT_TRUE (wisdom::write (path, header, text)); // creates the missing folders
    EXPECT_EQ (wisdom::read (path, header), text);
    EXPECT_EQ (juce::File (path).getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (wisdom::read (path, header + " "), std::nullopt); // another processor's or library's
}

// Whatever is not a whole file of ours reads as no wisdom.
TEST (FftWisdom, ReaderRefusesWhatItDidNotWrite)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = pathIn (folder);
    const std::string oversized = header + "\n" + std::string (wisdom::maxFileBytes - header.size(), ' ');

    const std::pair<const char*, std::function<void()>> cases[] {
        { "missing", [] {} },
        { "empty", [&] { writeBytes (path, ""); } },
        { "header alone", [&] { writeBytes (path, header + "\n"); } },
        { "no line end after the header", [&] { writeBytes (path, header + text); } },
        { "other FFTW", [&] { writeBytes (path, "Tundrel FFT wisdom 1; fftw-3.3.9; single; a processor; avx\n" + text); } },
        { "other format", [&] { writeBytes (path, "Tundrel FFT wisdom 2" + header.substr (20) + "\n" + text); } },
        { "FFTW's own file", [&] { writeBytes (path, text); } },
        { "control bytes", [&] { writeBytes (path, header + "\n" + text + "\x01"); } },
        { "a NUL", [&] { writeBytes (path, header + "\n" + std::string ("(fftw\0", 6) + text); } },
        { "beyond the cap", [&] { writeBytes (path, oversized); } },
        { "a folder", [&] { juce::File (path).createDirectory(); } },
        { "a pipe", [&] { ASSERT_EQ (mkfifo (path.c_str(), 0600), 0); } }, // must not block
        { "a link to a good file", [&] {
             ASSERT_TRUE (wisdom::write (pathIn (folder, "elsewhere"), header, text));
             ASSERT_EQ (symlink ("elsewhere", path.c_str()), 0);
         } },
    };

    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE (name);
        juce::File (path).deleteRecursively();
        make();
        EXPECT_EQ (wisdom::read (path, header), std::nullopt);
    }

    writeBytes (path, oversized.substr (0, oversized.size() - 1)); // at the cap exactly it is read
    EXPECT_TRUE (wisdom::read (path, header).has_value());
}

// A save replaces the file by a rename: a reader of the old file reads it whole; a save that
// cannot be made leaves the old file as it was.
TEST (FftWisdom, SaveReplacesTheFileWholeOrNotAtAll)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = pathIn (folder);
    ASSERT_TRUE (wisdom::write (path, header, text));

    const auto old = juce::File (path).createInputStream();
    ASSERT_TRUE (wisdom::write (path, header, text + text));
    EXPECT_EQ (old->readEntireStreamAsString().toStdString(), header + "\n" + text);
    EXPECT_EQ (wisdom::read (path, header), text + text);

    EXPECT_FALSE (wisdom::write (path, header, std::string (wisdom::maxFileBytes, '(')));
    EXPECT_EQ (wisdom::read (path, header), text + text);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto blocked = pathIn (folder, "taken");
    juce::File (blocked).getChildFile ("inside").create();
    EXPECT_FALSE (wisdom::write (blocked, header, text)); // a folder is not replaced
    EXPECT_TRUE (juce::File (blocked).getChildFile ("inside").exists());
}

// A link planted at the file's place, dangling or not, is replaced by the saved file; what it
// names is neither created nor changed.
TEST (FftWisdom, SaveReplacesALinkInTheFilesPlaceWithoutFollowingIt)
{
    for (const bool dangling : { true, false })
    {
        SCOPED_TRACE (dangling ? "dangling" : "to a file");
        const TemporaryFolder folder ("tundrel-wisdom");
        const auto path = pathIn (folder), target = pathIn (folder, "target");
        if (! dangling)
            writeBytes (target, "not ours");
        ASSERT_EQ (symlink (target.c_str(), path.c_str()), 0);

        ASSERT_TRUE (wisdom::write (path, header, text));
        EXPECT_TRUE (isRegularFile (path));
        EXPECT_EQ (wisdom::read (path, header), text);
        EXPECT_EQ (juce::File (target).exists(), ! dangling);
        if (! dangling)
        {
            EXPECT_EQ (juce::File (target).loadFileAsString(), "not ours");
        }
    }
}

// What a save that died left behind goes with the next save of the same file: only regular files
// by the exact name of its temporary copies, and only when older than any running save.
TEST (FftWisdom, SaveRemovesOnlyOldLeftoversOfItsOwnFile)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = pathIn (folder);
    const auto now = std::time (nullptr), leftoverAge = (std::time_t) std::chrono::seconds (wisdom::leftoverAge).count();
    const std::time_t old = now - leftoverAge - 60, young = now - leftoverAge + 60;

    enum class Kind
    {
        file,
        link,
        directory
    };
    struct Planted
    {
        const char* name;
        Kind kind;
        std::time_t modified;
        bool goes;
    };
    const Planted planted[] {
        { "fft-wisdom-single.a1B2c3", Kind::file, old, true },
        { "fft-wisdom-single.Zz9xY8", Kind::file, young, false },      // a save that may still run
        { "fft-wisdom-single.a1B2c", Kind::file, old, false },         // five characters
        { "fft-wisdom-single.a1B2c3d", Kind::file, old, false },       // seven
        { "fft-wisdom-single.a1-2c3", Kind::file, old, false },        // not mkstemp's alphabet
        { "fft-wisdom-single-a1B2c3", Kind::file, old, false },        // no dot
        { "my-fft-wisdom-single.a1B2c3", Kind::file, old, false },     // another file's name
        { "fft-wisdom-double.a1B2c3", Kind::file, old, false },        // left to that file's saves
        { "fft-wisdom-single.q1w2e3", Kind::link, old, false },        // to an old regular file
        { "fft-wisdom-single.r4t5y6", Kind::directory, old, false },
    };
    const auto linked = pathIn (folder, "linked");
    writeBytes (linked, "not ours");
    ASSERT_TRUE (setModified (linked, old));
    for (const auto& p : planted)
    {
        const auto file = pathIn (folder, p.name);
        if (p.kind == Kind::file)
            writeBytes (file, "a save's temporary copy");
        else if (p.kind == Kind::link)
            ASSERT_EQ (symlink (linked.c_str(), file.c_str()), 0);
        else
            ASSERT_TRUE (juce::File (file).createDirectory());
        ASSERT_TRUE (setModified (file, p.modified)) << p.name;
    }

    ASSERT_TRUE (wisdom::write (path, header, text));
    for (const auto& p : planted)
    {
        struct stat info {};
        EXPECT_EQ (lstat (pathIn (folder, p.name).c_str(), &info) != 0, p.goes) << p.name;
    }
    EXPECT_TRUE (juce::File (linked).exists());
}

// A guard over the home refuses to make the folders above the cache, which exist: saving and
// locking must make none but the missing ones.
TEST (FftWisdom, FoldersThatExistAreNotMadeAgain)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto cache = pathOf (folder.getFile().getChildFile ("home/.cache/Quellcraft/Tundrel"));
    ASSERT_TRUE (juce::File (cache).createDirectory());

    const std::pair<const char*, std::function<bool()>> checks[] {
        { "save", [&] { return wisdom::write (cache + "/fft-wisdom-single", header, text); } },
        { "lock", [&] { return wisdom::FolderLock (cache, 0ms).held(); } },
        { "a missing folder is refused", [&] { return ! wisdom::write (cache + "/new/fft-wisdom-single", header, text); } }, // the guard holds
    };
    for (const auto& [name, check] : checks)
        EXPECT_TRUE (holdsWhereMkdirIsRefused (check)) << name;
}

TEST (FftWisdom, OneHolderOfTheFolderLockAtATime)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto path = folder.getFile().getFullPathName().toStdString();
    {
        const wisdom::FolderLock first (path, std::chrono::milliseconds (0));
        ASSERT_TRUE (first.held());
        const wisdom::FolderLock second (path, std::chrono::milliseconds (50)); // gives up
        EXPECT_FALSE (second.held());
    }
    const wisdom::FolderLock after (path, std::chrono::milliseconds (0));
    EXPECT_TRUE (after.held());
    EXPECT_FALSE (wisdom::FolderLock ("", std::chrono::milliseconds (0)).held());
}

// A link planted at the lock file's place, dangling or not, is replaced by a lock file of ours:
// what it names is neither created nor locked, and the lock still has one holder at a time.
TEST (FftWisdom, ALinkInTheLockFilesPlaceIsReplacedNotFollowed)
{
    for (const bool dangling : { true, false })
    {
        SCOPED_TRACE (dangling ? "dangling" : "to a file");
        const TemporaryFolder folder ("tundrel-wisdom");
        const auto cache = pathOf (folder.getFile()), lockFile = pathIn (folder, "fft-wisdom.lock"), target = pathIn (folder, "target");
        if (! dangling)
            writeBytes (target, "not ours");
        ASSERT_EQ (symlink (target.c_str(), lockFile.c_str()), 0);

        const wisdom::FolderLock lock (cache, 0ms);
        EXPECT_TRUE (lock.held());
        EXPECT_TRUE (isRegularFile (lockFile));
        EXPECT_FALSE (wisdom::FolderLock (cache, 0ms).held());
        EXPECT_EQ (juce::File (target).exists(), ! dangling);
        if (! dangling)
        {
            EXPECT_EQ (juce::File (target).loadFileAsString(), "not ours");
            EXPECT_TRUE (LockHeldElsewhere (juce::File (target)).held);
        }
    }
}

// Processes that find the link at once (threads here, each opening the lock file on its own as a
// process does) replace it one at a time: however their steps interleave, none removes the file
// another has just made and locked, so exactly one of them holds the lock.
TEST (FftWisdom, ContendersReplacingALockLinkAtOnceLeaveOneHolder)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto cache = pathOf (folder.getFile()), lockFile = pathIn (folder, "fft-wisdom.lock");
    constexpr int contenders = 4;
    for (int round = 0; round < 200; ++round)
    {
        unlink (lockFile.c_str());
        ASSERT_EQ (symlink ("nowhere", lockFile.c_str()), 0);

        std::atomic<int> started { 0 }, tried { 0 }, holders { 0 };
        const auto waitForAll = [] (std::atomic<int>& count)
        {
            ++count;
            while (count.load() < contenders)
                std::this_thread::yield();
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < contenders; ++i)
            threads.emplace_back ([&]
                                  {
                                      waitForAll (started);
                                      const wisdom::FolderLock lock (cache, 0ms);
                                      holders += lock.held() ? 1 : 0;
                                      waitForAll (tried); // holding it until every one has tried
                                  });
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ (holders.load(), 1) << "round " << round;
    }
    EXPECT_FALSE (folder.getFile().getChildFile ("nowhere").exists());
}

// Whatever another account or a mishap left at the lock file's place, the lock is taken wherever
// this process may read that place, one holder at a time as ever; where it may not, planning is
// not told that another process holds it.
TEST (FftWisdom, TheLockIsTakenWhereverItsPlaceMayBeRead)
{
    using Make = std::function<void (const std::string& folder, const std::string& lockFile)>;
    const auto lockFileOf = [] (mode_t mode) -> Make
    {
        return [mode] (const std::string&, const std::string& lockFile)
        {
            ASSERT_TRUE (leaveAnotherUsersFile (lockFile, mode));
        };
    };
    const auto readOnly = [] (const Make& make) -> Make
    {
        return [make] (const std::string& folder, const std::string& lockFile)
        {
            make (folder, lockFile);
            ASSERT_EQ (chmod (folder.c_str(), 0555), 0);
        };
    };
    const Make nothing = [] (const std::string&, const std::string&) {};
    const Make aFolder = [] (const std::string&, const std::string& lockFile) { ASSERT_EQ (mkdir (lockFile.c_str(), 0700), 0); };
    struct Case
    {
        const char* name;
        Make make;
        bool lockable;
    };
    const Case cases[] {
        { "another user's lock file, mode 0644", lockFileOf (0644), true },
        { "a folder in its place", aFolder, true },
        { "a read-only cache folder with a lock file", readOnly (lockFileOf (0644)), true },
        { "another user's lock file, mode 0600", lockFileOf (0600), false },
        { "a read-only cache folder without one", readOnly (nothing), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const TemporaryFolder folder ("tundrel-wisdom");
        const auto cache = pathOf (folder.getFile()), lockFile = pathIn (folder, "fft-wisdom.lock");
        c.make (cache, lockFile);
        {
            PermissionsAsAUser user;
            ASSERT_TRUE (user.bind());
            const wisdom::FolderLock first (cache, 0ms), second (cache, 0ms);
            EXPECT_EQ (first.held(), c.lockable);
            EXPECT_FALSE (first.heldElsewhere());
            EXPECT_FALSE (second.held());
            EXPECT_EQ (second.heldElsewhere(), c.lockable);
        }
        chmod (cache.c_str(), 0700); // for the folder's removal
    }
}

// A lock waited for in vain is only tried, not waited for, during the rest that follows; once
// taken, it is waited for again.
TEST (FftWisdom, ALockWaitedForInVainIsOnlyTriedDuringTheRest)
{
    const TemporaryFolder folder ("tundrel-wisdom");
    const auto cache = pathOf (folder.getFile());
    const auto lockFile = folder.getFile().getChildFile ("fft-wisdom.lock");
    constexpr auto patience = 200ms;
    constexpr auto rest = 1s;
    const double patienceSeconds = std::chrono::duration<double> (patience).count();
    const auto tryToLock = [&]
    { return secondsTaken ([&] { EXPECT_TRUE (wisdom::FolderLock (cache, patience, rest).heldElsewhere()); }); };

    auto other = std::make_unique<LockHeldElsewhere> (lockFile);
    ASSERT_TRUE (other->held);
    EXPECT_GE (tryToLock(), patienceSeconds);
    EXPECT_LT (tryToLock(), patienceSeconds);
    std::this_thread::sleep_for (rest);
    EXPECT_GE (tryToLock(), patienceSeconds);

    other.reset();
    EXPECT_TRUE (wisdom::FolderLock (cache, patience, rest).held());
    other = std::make_unique<LockHeldElsewhere> (lockFile);
    ASSERT_TRUE (other->held);
    EXPECT_GE (tryToLock(), patienceSeconds);
}

TEST (FftWisdom, CacheFolderFollowsXdgThenHome)
{
    const ScopedVariable xdg ("XDG_CACHE_HOME", nullptr), home ("HOME", nullptr);
    struct Case
    {
        const char *xdg, *home, *expected;
    };
    const Case cases[] {
        { "/x/cache", "/h", "/x/cache/Quellcraft/Tundrel" },
        { "relative", "/h", "/h/.cache/Quellcraft/Tundrel" }, // only absolute paths count
        { nullptr, "/h", "/h/.cache/Quellcraft/Tundrel" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        xdg.set (c.xdg);
        home.set (c.home);
        EXPECT_EQ (wisdom::cacheFolder(), c.expected) << (c.xdg != nullptr ? c.xdg : "(none)");
    }
}

// Another process measuring holds up this thread's planning by at most its budget in all,
// however many sizes are missing; what is then measured here is not saved, as the file is the
// other one's to write, until the lock is free again. Sizes no test has planned patiently yet, so
// that none of them is known to the process already.
TEST (FftPlans, AnotherProcessMeasuringHoldsUpPlanningByOneBudgetInAll)
{
    const PlanCache cache;
    LockHeldElsewhere other (cache.lockFile());
    ASSERT_TRUE (other.held);

    constexpr auto patience = 500ms;
    const fft::WaitingBudget budget (patience);
    const double waited = secondsTaken ([]
                                        {
                                            for (int planned = 0; planned < 4; ++planned)
                                                EXPECT_NE (fft::RealFft::forSize (unplannedSize<float>(), fft::Planning::patient), nullptr);
                                        });
    const double budgetSeconds = std::chrono::duration<double> (patience).count();
    EXPECT_GE (waited, budgetSeconds);
    EXPECT_LT (waited, 2 * budgetSeconds);
    EXPECT_FALSE (cache.saved ("single").exists());

    other.release(); // the spent budget still takes a free lock
    EXPECT_NE (fft::RealFft::forSize (unplannedSize<float>(), fft::Planning::patient), nullptr);
    EXPECT_TRUE (cache.saved ("single").exists());
}

// Only waiting spends a preparation's budget: after measuring on its own for longer than the
// whole budget, it still waits for a lock held elsewhere.
TEST (FftPlans, APreparationsOwnMeasuringLeavesItsBudgetForWaiting)
{
    const PlanCache cache;
    constexpr auto patience = 100ms;
    const double patienceSeconds = std::chrono::duration<double> (patience).count();

    const fft::WaitingBudget budget (patience);
    const int waitedFor = unplannedSize<double>(); // a small one, measured in a moment after the wait
    double measuring = 0.0;
    while (measuring < 2 * patienceSeconds)
        measuring += secondsTaken ([] { EXPECT_NE (fft::RealFft::forSize (unplannedSize<float>(), fft::Planning::patient), nullptr); });

    LockHeldElsewhere other (cache.lockFile());
    ASSERT_TRUE (other.held);
    EXPECT_GE (secondsTaken ([&] { EXPECT_NE (fft::RealFftOf<double>::forSize (waitedFor, fft::Planning::patient), nullptr); }),
               patienceSeconds);
}

// A lock that another process keeps past one preparation's patience, stopped or hung, delays
// that preparation alone: the next ones, at other rates, plan at once without saving, until the
// lock is free again.
TEST (FftPlans, ALockKeptPastOnePreparationsPatienceDelaysNoneOfTheNext)
{
    const PlanCache cache;
    LockHeldElsewhere other (cache.lockFile());
    ASSERT_TRUE (other.held);

    constexpr auto patience = 500ms;
    const double patienceSeconds = std::chrono::duration<double> (patience).count();
    const auto prepare = [&]
    {
        const fft::WaitingBudget budget (patience);
        return secondsTaken ([] { EXPECT_NE (fft::RealFftOf<double>::forSize (unplannedSize<double>(), fft::Planning::patient), nullptr); });
    };
    EXPECT_GE (prepare(), patienceSeconds);
    for (const char* rate : { "96 kHz", "192 kHz" })
        EXPECT_LT (prepare(), patienceSeconds) << rate;
    EXPECT_FALSE (cache.saved ("double").exists());

    other.release();
    prepare();
    EXPECT_TRUE (cache.saved ("double").exists());
}

// Where no lock can be had, planning goes on as if it held one, without waiting: it reads the
// saved plans and saves what it measured, as far as the folder lets it.
TEST (FftPlans, WhereNoLockCanBeHadPlansAreStillReadAndSaved)
{
    struct Case
    {
        const char* name;
        std::function<void (const PlanCache&)> make;
        bool saved;
    };
    const Case cases[] {
        { "another user's lock file, mode 0600", [] (const PlanCache& cache) { ASSERT_TRUE (leaveAnotherUsersFile (pathOf (cache.lockFile()), 0600)); }, true },
        { "a read-only cache folder", [] (const PlanCache& cache) { ASSERT_EQ (chmod (pathOf (cache.folder).c_str(), 0555), 0); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const PlanCache cache;
        ASSERT_TRUE (fft::SavedPlansOf<double>::save (pathOf (cache.folder))); // an earlier process's
        const auto saved = cache.saved ("double");
        ASSERT_TRUE (markOld (saved));
        c.make (cache);
        {
            PermissionsAsAUser user;
            ASSERT_TRUE (user.bind());
            constexpr auto patience = 5s;
            const fft::WaitingBudget budget (patience);
            EXPECT_NE (fft::RealFftOf<double>::forSize (unplannedSize<double>(), fft::Planning::patient), nullptr);
            EXPECT_GT (fft::WaitingBudget::patienceLeft(), patience - 1s);
            EXPECT_EQ (saved.getLastModificationTime() != longAgo, c.saved);
            EXPECT_TRUE (fft::SavedPlansOf<double>::load (pathOf (cache.folder)));
        }
        chmod (pathOf (cache.folder).c_str(), 0700); // for the folder's removal
    }
}

// ---- through the built module, in separate processes ----

namespace
{
struct Renders
{
    TemporaryFolder dir { "tundrel-plans" };
    TemporaryFolder cache { "tundrel-plans-cache" };
    juce::File input = tundrel::test::synthesiseDi (dir.getFile(), 48000, 0.5);

    // Small blocks, so that the rooms' far partitions are planned too, and the octave shifter's
    // transforms (double precision) with the HI strip on.
    tundrel::test::HostResult renderTo (const juce::File& out) const
    {
        return tundrel::test::runHost ({ "render", "--in", input.getFullPathName(), "--out", out.getFullPathName(), "--block", "64",
                                         "grp_hi_on=On", "hioct_mute=Off", "grp_room_on=On" },
                                       300000, cache.getFile());
    }

    juce::File render (const juce::String& name) const
    {
        const auto out = dir.getFile().getChildFile (name + ".wav");
        const auto result = renderTo (out);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return out;
    }

    juce::File saved (const char* precision) const
    {
        return cache.getFile().getChildFile ("Quellcraft/Tundrel").getChildFile (juce::String ("fft-wisdom-") + precision);
    }
};
} // namespace

TEST (ModuleFftPlans, LaterProcessesRenderTheFirstOnesBitsWithoutSavingAgain)
{
    Renders renders;
    const auto first = renders.render ("first");
    for (const char* precision : { "single", "double" })
        ASSERT_TRUE (markOld (renders.saved (precision))) << precision;

    const auto second = renders.render ("second");
    EXPECT_TRUE (second.hasIdenticalContentTo (first));
    for (const char* precision : { "single", "double" }) // nothing new measured, nothing written
        EXPECT_EQ (renders.saved (precision).getLastModificationTime(), longAgo) << precision;
}

// Two processes that start together on a machine where nothing was measured yet: one measures
// while the other waits for it, then takes its plans.
TEST (ModuleFftPlans, ProcessesStartingTogetherRenderAlike)
{
    Renders renders;
    const auto outA = renders.dir.getFile().getChildFile ("a.wav"), outB = renders.dir.getFile().getChildFile ("b.wav");
    tundrel::test::HostResult resultB;
    std::thread other ([&] { resultB = renders.renderTo (outB); });
    const auto resultA = renders.renderTo (outA);
    other.join();

    ASSERT_EQ (resultA.exitCode, 0) << resultA.output;
    ASSERT_EQ (resultB.exitCode, 0) << resultB.output;
    EXPECT_TRUE (outA.hasIdenticalContentTo (outB));
}

TEST (ModuleFftPlans, DamagedOrForeignFilesAreIgnoredAndReplaced)
{
    const std::pair<const char*, std::function<juce::String (const juce::String&)>> damages[] {
        { "garbage", [] (const juce::String&) { return juce::String ("\x7f" "ELF\x02\x01\x01 not text at all"); } },
        { "other processor", [] (const juce::String& good) { return good.replaceFirstOccurrenceOf ("; ", "; other-machine "); } },
        { "cut short", [] (const juce::String& good) { return good.dropLastCharacters (40); } },
        { "oversized", [] (const juce::String& good) { return good + juce::String::repeatedString ("(", (int) wisdom::maxFileBytes); } },
    };

    Renders renders;
    renders.render ("first");
    const auto folder = renders.cache.getFile().getChildFile ("Quellcraft/Tundrel").getFullPathName().toStdString();
    for (const auto& [name, damage] : damages)
    {
        SCOPED_TRACE (name);
        for (const char* precision : { "single", "double" })
            renders.saved (precision).replaceWithText (damage (renders.saved (precision).loadFileAsString()));

        renders.render ("after");
        EXPECT_TRUE (fft::SavedPlansOf<float>::load (folder));
        EXPECT_TRUE (fft::SavedPlansOf<double>::load (folder));

        for (const char* precision : { "single", "double" })
            ASSERT_TRUE (markOld (renders.saved (precision)));
        renders.render ("again"); // the replacements are whole and ours: nothing to measure again
        for (const char* precision : { "single", "double" })
            EXPECT_EQ (renders.saved (precision).getLastModificationTime(), longAgo) << precision;
    }
}

// The engine's own bound: a host preparing on an empty cache while another process holds the lock
// waits the bound once, not once per size, then measures alone and saves nothing.
TEST (ModuleFftPlans, ALockHeldElsewhereDelaysAPreparationByTheBoundOnce)
{
    const Renders alone, held;
    const double measuring = secondsTaken ([&] { alone.render ("alone"); });
    LockHeldElsewhere other (held.saved ("single").getSiblingFile ("fft-wisdom.lock"));
    ASSERT_TRUE (other.held);
    const double waiting = secondsTaken ([&] { held.render ("held"); });

    const double bound = std::chrono::duration<double> (fft::WaitingBudget::defaultPatience).count();
    EXPECT_GE (waiting, bound);
    EXPECT_LT (waiting - measuring, 1.5 * bound);
    for (const char* precision : { "single", "double" })
        EXPECT_FALSE (held.saved (precision).exists()) << precision;
}
