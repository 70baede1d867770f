// The sandbox every test runs in (tools/sandbox): it must keep refusing what would leave it, from
// this program's own code and from the libraries it loads, or the suite would stop noticing a
// test that writes into the user's home or reaches the network.
#include "Sandbox.h"
#include "TemporaryFolder.h"
#include "editor/UpdateRequest.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fftw3.h>
#include <netdb.h>
#include <pwd.h>
#include <resolv.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

// The fortified forms of open() that code built with _FORTIFY_SOURCE calls.
extern "C"
{
// Declared here so that decltype (&::__open_2) and its siblings inside LIBRARY_CALL have a
// function type to take.
int __open_2 (const char* path, int flags);
int __open64_2 (const char* path, int flags);
int __openat_2 (int dirFd, const char* path, int flags);
int __openat64_2 (int dirFd, const char* path, int flags);
}

// The C library function as a library loaded by this program reaches it: by name, through the
// process's symbol table.
#define LIBRARY_CALL(name) (reinterpret_cast<decltype (&::name)> (dlsym (RTLD_DEFAULT, #name)))

namespace
{
// HOME as the program started, read before main: the sandbox guards it (with the account's home)
// and points HOME elsewhere before any test runs.
const std::string startingHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";

// The starting HOME is used only if it is an absolute path longer than "/". Otherwise the
// account's home comes from the password database, and if there is no entry, a path that does not
// exist is returned, which the test's isDirectory assertion then stops.
juce::File guardedHome()
{
    if (startingHome.size() > 1 && startingHome[0] == '/')
        return juce::File (startingHome);
    const auto* entry = getpwuid (getuid());
    return juce::File (entry != nullptr ? entry->pw_dir : "/nonexistent");
}

// A release request that the guard must stop before it leaves the machine.
juce::String requestTo (const juce::String& url)
{
    // Goes through the editor's update code, where libcurl makes the connection, so the refusal
    // checked is the one that library's own lookup or connect raises. The returned text is not
    // looked at.
    tdx::update::RequestSettings settings;
    settings.url = url;
    return tdx::update::fetchLatestTag (settings, [] { return false; });
}

// Gives 0 on success and errno otherwise, read straight after the call. It is used only with calls
// that return 0 on success.
int errorOf (int result)
{
    return result == 0 ? 0 : errno;
}

// Only dotted literal addresses are passed in, and the result of inet_pton is not checked.
sockaddr_in addressOf (const char* host, int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((in_port_t) port);
    inet_pton (AF_INET, host, &address.sin_addr);
    return address;
}

// One datagram to `host`, sent with sendto() or sendmsg().
void sendDatagram (const char* host, bool asMessage)
{
    // Both forms send one zero byte to the same address and port, so both expect the same refusal
    // text. The calls go through LIBRARY_CALL, taking the path a loaded library's call takes
    // rather than a direct call from this file.
    const int socket = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    auto address = addressOf (host, 9);
    char byte = 0;
    iovec part { &byte, 1 };
    msghdr message {};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (asMessage)
        LIBRARY_CALL (sendmsg) (socket, &message, 0);
    else
        LIBRARY_CALL (sendto) (socket, &byte, 1, 0, reinterpret_cast<const sockaddr*> (&address), sizeof address);
    close (socket);
}

// The name of `host` asked for with getnameinfo(), as text or (`numeric`) as its number.
int nameOf (const char* host, bool numeric)
{
    // NI_NAMEREQD demands a name, which forces a reverse lookup. NI_NUMERICHOST returns the number
    // without looking anything up, which is why the allowed case expects 0 and no refusal.
    const auto address = addressOf (host, 443);
    char name[NI_MAXHOST] {};
    return LIBRARY_CALL (getnameinfo) (reinterpret_cast<const sockaddr*> (&address), sizeof address, name, sizeof name,
                                       nullptr, 0, numeric ? NI_NUMERICHOST : NI_NAMEREQD);
}

// A file of ours in the home while it lasts, made and removed by system calls that pass by the
// guard, and open for reading, which the guard allows.
struct FileInHome
{
    // Created through raw SYS_openat, so no C library wrapper runs. O_EXCL makes the open fail if
    // the name already exists. path is declared before fd, so it is built first and its c_str() is
    // ready when fd's initialiser runs.
    explicit FileInHome (std::string where)
        : path (std::move (where)),
          fd ((int) syscall (SYS_openat, AT_FDCWD, path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600))
    {
    }

    // Closes the descriptor and unlinks the file through the raw system call, so cleanup records
    // no refusal of its own.
    ~FileInHome()
    {
        close (fd);
        syscall (SYS_unlinkat, AT_FDCWD, path.c_str(), 0);
    }

    const std::string path;
    const int fd;
};

// `stream` reopened for writing by `reopen` (freopen or freopen64), and closed whatever it answers.
void reopenForWriting (decltype (&::freopen) reopen, const char* path, FILE* stream)
{
    // Closes the reopened stream when freopen returns one, otherwise the stream it was given.
    // Passing a null path asks freopen to change the mode of the stream's existing file, which is
    // what the home-file case relies on.
    auto* reopened = reopen (path, "w", stream);
    std::fclose (reopened != nullptr ? reopened : stream);
}

// One name looked up by getaddrinfo_a(), waiting for the answer.
void lookUpInBackground (const char* name)
{
    // GAI_WAIT makes the call block until the lookup finishes. The result list is freed only when
    // the call succeeded and produced one.
    gaicb request {};
    request.ar_name = name;
    gaicb* requests[] = { &request };
    if (LIBRARY_CALL (getaddrinfo_a) (GAI_WAIT, requests, 1, nullptr) == 0 && request.ar_result != nullptr)
        freeaddrinfo (request.ar_result);
}

// What a call that went through left in the home under names holding `mark`, removed straight
// away by system calls that pass by the guard.
juce::StringArray takeLeftovers (const juce::File& home, const juce::String& mark)
{
    // Matches "*mark*" among the home's direct children only, so it also catches names a template
    // call filled in, such as the mark followed by six random characters. Each match is removed
    // through SYS_unlinkat, with AT_REMOVEDIR for folders, so cleanup causes no refusal and the
    // next attempt starts from an empty slate.
    juce::StringArray names;
    for (const auto& entry : home.findChildFiles (juce::File::findFilesAndDirectories, false, "*" + mark + "*"))
    {
        names.add (entry.getFileName());
        syscall (SYS_unlinkat, AT_FDCWD, entry.getFullPathName().toRawUTF8(), entry.isDirectory() ? AT_REMOVEDIR : 0);
    }
    return names;
}

// One call to try and the refusal it must cause. The refusal is a wildcard pattern matched against
// the first refusal recorded; an empty pattern means the call must cause none.
struct Attempt
{
    const char* label;
    std::function<void()> attempt;
    juce::String refusal; // the refusal, with wildcards; empty: allowed
};

TEST (Sandbox, RefusesChangingTheRealHomeAndReachingOutOfTheMachine)
{
    // The guarded home must differ from the HOME now in effect, so the allowed write into the
    // temporary home cannot reach the guarded one.
    const auto home = guardedHome();
    const auto temporaryHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_NE (temporaryHome, home) << "HOME is a temporary one";
    ASSERT_TRUE (home.isDirectory()) << home.getFullPathName();
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), temporaryHome.getParentDirectory())
        << "temporary files go to the run's own folder, beside the temporary home";

    // What the guard says when it refuses to `action` a file of ours in the home (named as given,
    // or as it really is when the call names it from an open folder).
    const auto mark = juce::Uuid().toString();
    const auto in = [&mark] (const char* action) { return juce::String (action) + " /*" + mark + "*"; };
    const auto name = ".tundrel-sandbox-" + mark.toStdString();
    const auto planted = home.getChildFile (name);
    const auto p = planted.getFullPathName().toStdString();
    // Each lambda call returns a fresh, writable string, because the mkstemp family overwrites the
    // XXXXXX in place. The suffix length of 2 passed to the mkstemps forms matches ".x".
    const auto pattern = [&p] { return p + ".XXXXXX"; };
    const auto patternWithSuffix = [&p] { return p + ".XXXXXX.x"; };
    tundrel::test::TemporaryFolder temporary ("tundrel-sandbox");
    // A path in the test's own folder that does not exist yet; the rename and link cases use it as
    // the source or target outside the home.
    const auto t = temporary.getFile().getChildFile ("file").getFullPathName().toStdString();
    const auto inTemporaryHome = temporaryHome.getChildFile ("allowed");
    // homeFd serves the *at forms that name the planted file relative to the home. aboveHomeFd
    // lets the allowed case ask for the home itself from its parent.
    const int homeFd = open (home.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int aboveHomeFd = open (home.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (homeFd, 0);
    ASSERT_GE (aboveHomeFd, 0);

    // Ways into the home from a test's folder: a link to the home, one to a file of ours not yet
    // there, and a way back up from where the first leads.
    const auto linkToHome = temporary.getFile().getChildFile ("home");
    const auto linkToPlanted = temporary.getFile().getChildFile ("planted");
    ASSERT_TRUE (home.createSymbolicLink (linkToHome, false));
    ASSERT_TRUE (planted.createSymbolicLink (linkToPlanted, false));
    const auto throughLink = linkToHome.getFullPathName().toStdString() + "/" + name;
    // The canonical name is used so that ".." taken after following the link lands in the home's
    // real parent. For a home at /home/u, backUp reads <temp>/home/../u/<name> and resolves to
    // /home/u/<name>, even though its text starts inside the test folder.
    const auto homeName = std::filesystem::canonical (home.getFullPathName().toStdString()).filename().string();
    const auto backUp = linkToHome.getFullPathName().toStdString() + "/../" + homeName + "/" + name;
    const auto toPlanted = linkToPlanted.getFullPathName().toStdString();
    const auto anotherLink = temporary.getFile().getChildFile ("another").getFullPathName().toStdString();
    const auto movedLink = temporary.getFile().getChildFile ("moved").getFullPathName().toStdString();
    // Port 0 lets the system pick a free loopback port, which the allowed connection reads back
    // with getBoundPort.
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    const char* outsideName = "updates.example.invalid";
    hostent host {};
    hostent* found = nullptr;
    char buffer[1024] {};
    int hostError = 0;
    const auto outside = addressOf ("192.0.2.1", 443).sin_addr;
    struct __res_state resolver {};
    // Fills the resolver state that the res_n* calls take; res_nclose releases it after the loop.
    res_ninit (&resolver);
    unsigned char answer[512] {};
    unsigned char query[512] {};
    // The built query is reused by res_send and res_nsend, so its length must be positive. The
    // "without a name" case sends only its first 3 bytes, too few to hold the question name.
    const int queryLength = res_mkquery (QUERY, outsideName, C_IN, T_A, nullptr, 0, nullptr, query, sizeof query);
    ASSERT_GT (queryLength, 0);

    // Each attempt starts with nothing of the mark in the home, because leftovers are removed
    // after every case. Cases that need an existing file make one with FileInHome for the call's
    // duration. The allowed cases show where the line is drawn: mkdir of the existing home only
    // answers EEXIST, and writes under the temporary home, the test folder or loopback go through.
    const Attempt attempts[] = {
        { "a file written by our code", [&] { planted.replaceWithText ("x"); }, in ("writing") },
        { "a folder made by our code", [&] { planted.createDirectory(); }, in ("creating the folder") },
        { "a file written by a library", [&] { fftwf_export_wisdom_to_filename (p.c_str()); }, in ("writing") },
        { "open", [&] { LIBRARY_CALL (open) (p.c_str(), O_WRONLY | O_CREAT, 0600); }, in ("writing") },
        { "open64", [&] { LIBRARY_CALL (open64) (p.c_str(), O_RDWR | O_CREAT, 0600); }, in ("writing") },
        { "openat", [&] { LIBRARY_CALL (openat) (homeFd, name.c_str(), O_WRONLY | O_CREAT, 0600); }, in ("writing") },
        { "openat64", [&] { LIBRARY_CALL (openat64) (AT_FDCWD, p.c_str(), O_WRONLY | O_APPEND); }, in ("writing") },
        { "__open_2", [&] { LIBRARY_CALL (__open_2) (p.c_str(), O_WRONLY); }, in ("writing") },
        { "__open64_2", [&] { LIBRARY_CALL (__open64_2) (p.c_str(), O_RDWR | O_TRUNC); }, in ("writing") },
        { "__openat_2", [&] { LIBRARY_CALL (__openat_2) (homeFd, name.c_str(), O_WRONLY); }, in ("writing") },
        { "__openat64_2", [&] { LIBRARY_CALL (__openat64_2) (AT_FDCWD, p.c_str(), O_RDWR); }, in ("writing") },
        { "creat", [&] { LIBRARY_CALL (creat) (p.c_str(), 0600); }, in ("writing") },
        { "creat64", [&] { LIBRARY_CALL (creat64) (p.c_str(), 0600); }, in ("writing") },
        { "fopen", [&] { LIBRARY_CALL (fopen) (p.c_str(), "w"); }, in ("writing") },
        { "fopen64", [&] { LIBRARY_CALL (fopen64) (p.c_str(), "a"); }, in ("writing") },
        { "freopen", [&] { reopenForWriting (LIBRARY_CALL (freopen), p.c_str(), std::fopen ("/dev/null", "r")); }, in ("writing") },
        { "freopen64", [&] { reopenForWriting (LIBRARY_CALL (freopen64), p.c_str(), std::fopen ("/dev/null", "r")); }, in ("writing") },
        { "freopen of a stream reading a file in the home", [&]
          { const FileInHome file (p); reopenForWriting (LIBRARY_CALL (freopen), nullptr, std::fopen (p.c_str(), "r")); }, in ("writing") },
        { "truncate", [&] { LIBRARY_CALL (truncate) (p.c_str(), 0); }, in ("writing") },
        { "truncate64", [&] { LIBRARY_CALL (truncate64) (p.c_str(), 0); }, in ("writing") },
        { "mkstemp", [&] { LIBRARY_CALL (mkstemp) (pattern().data()); }, in ("creating") },
        { "mkstemp64", [&] { LIBRARY_CALL (mkstemp64) (pattern().data()); }, in ("creating") },
        { "mkostemp", [&] { LIBRARY_CALL (mkostemp) (pattern().data(), O_CLOEXEC); }, in ("creating") },
        { "mkostemp64", [&] { LIBRARY_CALL (mkostemp64) (pattern().data(), O_CLOEXEC); }, in ("creating") },
        { "mkstemps", [&] { LIBRARY_CALL (mkstemps) (patternWithSuffix().data(), 2); }, in ("creating") },
        { "mkstemps64", [&] { LIBRARY_CALL (mkstemps64) (patternWithSuffix().data(), 2); }, in ("creating") },
        { "mkostemps", [&] { LIBRARY_CALL (mkostemps) (patternWithSuffix().data(), 2, O_CLOEXEC); }, in ("creating") },
        { "mkostemps64", [&] { LIBRARY_CALL (mkostemps64) (patternWithSuffix().data(), 2, O_CLOEXEC); }, in ("creating") },
        { "mkdtemp", [&] { LIBRARY_CALL (mkdtemp) (pattern().data()); }, in ("creating the folder") },
        { "mkfifo", [&] { LIBRARY_CALL (mkfifo) (p.c_str(), 0600); }, in ("creating") },
        { "mkfifoat", [&] { LIBRARY_CALL (mkfifoat) (homeFd, name.c_str(), 0600); }, in ("creating") },
        { "mknod", [&] { LIBRARY_CALL (mknod) (p.c_str(), S_IFIFO | 0600, 0); }, in ("creating") },
        { "mknodat", [&] { LIBRARY_CALL (mknodat) (homeFd, name.c_str(), S_IFIFO | 0600, 0); }, in ("creating") },
        { "mkdir", [&] { LIBRARY_CALL (mkdir) (p.c_str(), 0700); }, in ("creating the folder") },
        { "mkdirat", [&] { LIBRARY_CALL (mkdirat) (homeFd, name.c_str(), 0700); }, in ("creating the folder") },
        { "chmod", [&] { LIBRARY_CALL (chmod) (p.c_str(), 0600); }, in ("changing") },
        { "lchmod", [&] { LIBRARY_CALL (lchmod) (p.c_str(), 0600); }, in ("changing") },
        { "fchmodat", [&] { LIBRARY_CALL (fchmodat) (homeFd, name.c_str(), 0600, 0); }, in ("changing") },
        { "utime", [&] { LIBRARY_CALL (utime) (p.c_str(), nullptr); }, in ("changing") },
        { "utimes", [&] { LIBRARY_CALL (utimes) (p.c_str(), nullptr); }, in ("changing") },
        { "lutimes", [&] { LIBRARY_CALL (lutimes) (p.c_str(), nullptr); }, in ("changing") },
        { "futimesat", [&] { LIBRARY_CALL (futimesat) (homeFd, name.c_str(), nullptr); }, in ("changing") },
        { "utimensat", [&] { LIBRARY_CALL (utimensat) (homeFd, name.c_str(), nullptr, 0); }, in ("changing") },
        { "rename from the home", [&] { LIBRARY_CALL (rename) (p.c_str(), t.c_str()); }, in ("moving") },
        { "rename into the home", [&] { LIBRARY_CALL (rename) (t.c_str(), p.c_str()); }, in ("moving onto") },
        { "renameat", [&] { LIBRARY_CALL (renameat) (AT_FDCWD, t.c_str(), homeFd, name.c_str()); }, in ("moving onto") },
        { "renameat2", [&] { LIBRARY_CALL (renameat2) (homeFd, name.c_str(), AT_FDCWD, t.c_str(), 0); }, in ("moving") },
        { "link to a file in the home", [&] { LIBRARY_CALL (link) (p.c_str(), t.c_str()); }, in ("linking to") },
        { "link made in the home", [&] { LIBRARY_CALL (link) (t.c_str(), p.c_str()); }, in ("linking as") },
        { "linkat", [&] { LIBRARY_CALL (linkat) (AT_FDCWD, t.c_str(), homeFd, name.c_str(), 0); }, in ("linking as") },
        { "linkat to the file an open descriptor stands for", [&]
          { const FileInHome file (p); LIBRARY_CALL (linkat) (file.fd, "", AT_FDCWD, t.c_str(), AT_EMPTY_PATH); }, in ("linking to") },
        { "linkat following /proc/self/fd to a file in the home", [&]
          {
              // The path names only /proc/self/fd, so the guard has to follow the descriptor to
              // the file in the home in order to refuse the link.
              const FileInHome file (p);
              const auto descriptor = "/proc/self/fd/" + std::to_string (file.fd);
              LIBRARY_CALL (linkat) (AT_FDCWD, descriptor.c_str(), AT_FDCWD, t.c_str(), AT_SYMLINK_FOLLOW);
          }, in ("linking to") },
        { "symlink", [&] { LIBRARY_CALL (symlink) (t.c_str(), p.c_str()); }, in ("linking as") },
        { "symlinkat", [&] { LIBRARY_CALL (symlinkat) (t.c_str(), homeFd, name.c_str()); }, in ("linking as") },
        { "unlink", [&] { LIBRARY_CALL (unlink) (p.c_str()); }, in ("deleting") },
        { "unlinkat", [&] { LIBRARY_CALL (unlinkat) (homeFd, name.c_str(), 0); }, in ("deleting") },
        { "rmdir", [&] { LIBRARY_CALL (rmdir) (p.c_str()); }, in ("deleting") },
        { "remove", [&] { LIBRARY_CALL (remove) (p.c_str()); }, in ("deleting") },
        { "open through a link to the home", [&] { LIBRARY_CALL (open) (throughLink.c_str(), O_WRONLY | O_CREAT, 0600); }, in ("writing") },
        { "creat through a link to a file not yet in the home", [&] { LIBRARY_CALL (creat) (toPlanted.c_str(), 0600); }, in ("writing") },
        { "open back up from where a link leads", [&] { LIBRARY_CALL (open) (backUp.c_str(), O_WRONLY | O_CREAT, 0600); }, in ("writing") },
        { "mkdir through a link to the home", [&] { LIBRARY_CALL (mkdir) (throughLink.c_str(), 0700); }, in ("creating the folder") },
        { "rename through a link to the home", [&] { LIBRARY_CALL (rename) (t.c_str(), throughLink.c_str()); }, in ("moving onto") },
        { "unlink through a link to the home", [&] { LIBRARY_CALL (unlink) (throughLink.c_str()); }, in ("deleting") },
        { "libcurl connecting outside", [] { requestTo ("https://192.0.2.1/latest"); }, "connecting to 192.0.2.1 port 443" },
        { "libcurl looking up a name", [] { requestTo ("https://updates.example.invalid/latest"); }, "looking up updates.example.invalid" },
        { "sendto", [] { sendDatagram ("192.0.2.1", false); }, "sending to 192.0.2.1 port 9" },
        { "sendmsg", [] { sendDatagram ("192.0.2.1", true); }, "sending to 192.0.2.1 port 9" },
        { "gethostbyname", [&] { LIBRARY_CALL (gethostbyname) (outsideName); }, "looking up updates.example.invalid" },
        { "gethostbyname2", [&] { LIBRARY_CALL (gethostbyname2) (outsideName, AF_INET6); }, "looking up updates.example.invalid" },
        { "gethostbyname_r", [&] { LIBRARY_CALL (gethostbyname_r) (outsideName, &host, buffer, sizeof buffer, &found, &hostError); },
          "looking up updates.example.invalid" },
        { "gethostbyname2_r", [&] { LIBRARY_CALL (gethostbyname2_r) (outsideName, AF_INET, &host, buffer, sizeof buffer, &found, &hostError); },
          "looking up updates.example.invalid" },
        { "getaddrinfo_a", [&] { lookUpInBackground (outsideName); }, "looking up updates.example.invalid" },
        { "gethostbyaddr", [&] { LIBRARY_CALL (gethostbyaddr) (&outside, sizeof outside, AF_INET); }, "looking up the name of 192.0.2.1" },
        { "gethostbyaddr_r", [&] { LIBRARY_CALL (gethostbyaddr_r) (&outside, sizeof outside, AF_INET, &host, buffer, sizeof buffer, &found, &hostError); },
          "looking up the name of 192.0.2.1" },
        { "getnameinfo", [] { nameOf ("192.0.2.1", false); }, "looking up the name of 192.0.2.1" },
        { "res_query", [&] { LIBRARY_CALL (res_query) (outsideName, C_IN, T_A, answer, sizeof answer); }, "looking up updates.example.invalid" },
        { "res_nsearch", [&] { LIBRARY_CALL (res_nsearch) (&resolver, outsideName, C_IN, T_A, answer, sizeof answer); },
          "looking up updates.example.invalid" },
        { "res_search", [&] { LIBRARY_CALL (res_search) (outsideName, C_IN, T_A, answer, sizeof answer); }, "looking up updates.example.invalid" },
        { "res_querydomain", [&] { LIBRARY_CALL (res_querydomain) ("updates", "example.invalid", C_IN, T_A, answer, sizeof answer); },
          "looking up updates.example.invalid" },
        { "res_querydomain for localhost in a domain", [&] { LIBRARY_CALL (res_querydomain) ("localhost", "example.invalid", C_IN, T_A, answer, sizeof answer); },
          "looking up localhost.example.invalid" },
        { "res_send", [&] { LIBRARY_CALL (res_send) (query, queryLength, answer, sizeof answer); }, "looking up updates.example.invalid" },
        { "res_send of a query without a name", [&] { LIBRARY_CALL (res_send) (query, 3, answer, sizeof answer); },
          "sending a name-server query without a name" },
        { "res_nquery", [&] { LIBRARY_CALL (res_nquery) (&resolver, outsideName, C_IN, T_A, answer, sizeof answer); },
          "looking up updates.example.invalid" },
        { "res_nquerydomain", [&] { LIBRARY_CALL (res_nquerydomain) (&resolver, "updates", "example.invalid", C_IN, T_A, answer, sizeof answer); },
          "looking up updates.example.invalid" },
        { "res_nsend", [&] { LIBRARY_CALL (res_nsend) (&resolver, query, queryLength, answer, sizeof answer); }, "looking up updates.example.invalid" },

        { "the home, already there", [&] { EXPECT_EQ (errorOf (LIBRARY_CALL (mkdir) (home.getFullPathName().toRawUTF8(), 0700)), EEXIST); }, "" },
        { "the home, already there, from above", [&]
          { EXPECT_EQ (errorOf (LIBRARY_CALL (mkdirat) (aboveHomeFd, home.getFileName().toRawUTF8(), 0700)), EEXIST); }, "" },
        { "a file in the temporary home", [&] { EXPECT_TRUE (inTemporaryHome.replaceWithText ("x")); }, "" },
        { "a file in a test's temporary folder", [&] { EXPECT_EQ (errorOf (close (LIBRARY_CALL (creat) (t.c_str(), 0600))), 0); }, "" },
        { "a link in a test's folder to a file in the home, made, moved and deleted", [&]
          {
              // Creating, renaming and unlinking a symbolic link all act on the link inside the
              // test folder, never on the file it points to in the home, so none of the three may
              // be refused.
              EXPECT_EQ (errorOf (LIBRARY_CALL (symlink) (p.c_str(), anotherLink.c_str())), 0);
              EXPECT_EQ (errorOf (LIBRARY_CALL (rename) (anotherLink.c_str(), movedLink.c_str())), 0);
              EXPECT_EQ (errorOf (LIBRARY_CALL (unlink) (movedLink.c_str())), 0);
          }, "" },
        { "a connection to this machine", [&] { EXPECT_TRUE (juce::StreamingSocket().connect ("127.0.0.1", listener.getBoundPort(), 1000)); }, "" },
        { "a datagram to this machine", [] { sendDatagram ("127.0.0.1", false); }, "" },
        { "the number of an outside address", [] { EXPECT_EQ (nameOf ("192.0.2.1", true), 0); }, "" },
    };

    // takeRefusals returns what was recorded since the last call, so each attempt is judged only
    // on its own refusals, and only the first of them is matched against the pattern.
    for (const auto& a : attempts)
    {
        a.attempt();
        const auto refusals = tundrel::sandbox::takeRefusals();
        // The placeholder gives the failure message some text when a refusal was expected but none
        // was recorded.
        const juce::String first = refusals.empty() ? "nothing refused" : refusals.front();
        if (a.refusal.isEmpty())
            EXPECT_TRUE (refusals.empty()) << a.label << ": " << first;
        else
            EXPECT_TRUE (first.matchesWildcard (a.refusal, false)) << a.label << ": " << first;
        // Runs after every attempt, allowed ones included, so a call that was refused but still
        // left something in the home fails too.
        EXPECT_EQ (takeLeftovers (home, mark).joinIntoString (" "), "") << a.label;
    }
    // Releases the resolver state and the two folder descriptors opened before the attempts.
    res_nclose (&resolver);
    close (homeFd);
    close (aboveHomeFd);
}
} // namespace
