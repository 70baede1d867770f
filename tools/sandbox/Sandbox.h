#pragma once

// Keeps the test programs (and the gallery, which opens editors too) away from the user's home and
// from the network.
//
// `enter` gives the process a fresh temporary home: HOME and the XDG folders point into it (an XDG
// folder already set inside the temporary, source or build folder stays), and its
// application-data folder records an update check made just now, so that an editor opened there
// (in this process or in a program it starts, which inherits the environment) asks the network
// nothing. From then on the program's own calls that would create, change or delete
// files under the real home, connect to an address outside 127.0.0.0/8 and ::1, or look up a
// name other than localhost are refused and recorded: this program defines those C library
// functions, so calls from every library it loads come here first. Programs it starts are not
// watched; they only inherit the temporary home.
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

// Prints what was refused and not yet taken, removes the temporary home, and returns `status`, or
// 1 when something was refused.
int leave (int status);

// Records an update check made now in the application-data folder of the current HOME.
void markUpdateChecked();

// What was refused since the last call, one line each, oldest first.
std::vector<std::string> takeRefusals();
} // namespace tundrel::sandbox
