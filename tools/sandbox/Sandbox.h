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
// From then on the program's own calls that would change something under the real home (HOME as
// it was, and the account's home folder: write, create, move, link, delete or change a file
// there), send or connect to an address outside 127.0.0.0/8 and ::1, or look up a name other than
// localhost or the name of an outside address are refused and recorded: this program defines
// those C library functions, so calls from every library it loads come here first. A folder that
// is already there is not made again, so asking for it only answers EEXIST. The source, build and
// run folders are allowed even inside the real home, and the real home stays guarded when it lies
// in the temporary folder. Programs it starts are not watched; they only inherit the temporary
// home and TMPDIR.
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
