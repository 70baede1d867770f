#pragma once

// Keeps the test programs (and the gallery, which opens editors too) away from the user's home and
// from the network.
//
// `enter` makes the run a folder of its own in the temporary folder and gives the process a fresh
// temporary home in it: HOME and the XDG folders point into that home (an XDG folder already set
// inside the temporary, source or build folder stays, unless the guard below would refuse writing
// there), TMPDIR at the run's folder, and the home's application-data folder records an update
// check made just now, so that an editor opened there (in this process or in a program it starts,
// which inherits the environment) asks the network nothing.
//
// From then on the guard refuses and records these calls, made by this program or by any library
// it loads (it defines the C library functions, so their calls come here first):
// - changing something under the real home (HOME as it was, and the account's home folder) through
//   a path: opening or reopening a file for writing (open, openat, creat, fopen, freopen, with
//   their large-file and fortified forms), truncate, making a file, folder, pipe or node (the
//   mkstemp and mkdtemp families, mkdir, mkfifo, mknod), changing its mode or times (chmod,
//   lchmod, fchmodat, utime, utimes, lutimes, futimesat, utimensat), moving, linking or deleting
//   it (rename, renameat2, link, symlink, unlink, rmdir, remove), and the *at forms of these. A
//   path counts where it really leads: through every symbolic link on the way, and the last one
//   when the call follows it, so a link elsewhere that leads into the home is the home; linkat()
//   of an open file (AT_EMPTY_PATH, or /proc/self/fd with AT_SYMLINK_FOLLOW) counts where that
//   file is, and so does freopen() without a path.
// - connecting or sending to an address outside 127.0.0.0/8 and ::1 (connect, sendto, sendmsg);
// - looking up a name other than localhost, or the name of an outside address: getaddrinfo,
//   getaddrinfo_a, gethostbyname and gethostbyaddr in all their forms, getnameinfo, and the
//   resolver's queries that go to the name server directly (res_query, res_search,
//   res_querydomain, res_send and their res_n forms; res_send by the name its query asks for).
// A folder that is already there is not made again, so asking for it only answers EEXIST. The
// source, build and run folders are allowed even inside the real home, and the real home stays
// guarded when it lies in the temporary folder.
//
// Nothing else is watched, in particular not: calls on an open descriptor instead of a path
// (write, ftruncate, fchmod, futimens and the like on a file opened before `enter`, passed in, or
// opened here for reading), owners (chown, lchown, fchownat), extended attributes, a local
// socket bound to a path, system calls made without the C library's functions, and the programs
// it starts, which only inherit the temporary home and TMPDIR.
//
//     int main (int argc, char** argv)
//     {
//         tundrel::sandbox::enter();      // before the framework starts
//         const auto status = run (argc, argv);
//         return tundrel::sandbox::leave (status);
//     }
#include <string>
#include <vector>

namespace tundrel::sandbox
{
void enter();

// Prints what was refused and not yet taken, removes the run's folder (the temporary home and the
// temporary files left in it), and returns `status`, or 1 when something was refused.
int leave (int status);

// Records an update check made now in the application-data folder of the current HOME.
void markUpdateChecked();

// What was refused since the last call, one line each, oldest first.
std::vector<std::string> takeRefusals();
} // namespace tundrel::sandbox
