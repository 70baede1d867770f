// JUCE 7.0.5 looks up some window-manager atoms without creating them and then uses them
// unchecked when it opens a top-level window; on a bare Xvfb (no window manager) they do not
// exist and the X server kills the process with BadAtom. Creating them before JUCE connects
// lets desktop tests open real windows. The connection stays open so the server keeps them.
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));

        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
            return;

        display = openDisplay (nullptr);
        if (display != nullptr)
        {
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                internAtom (display, name, 0);

            flush (display);
        }
    }

    void* display = nullptr; // held for the whole run
};

const WindowManagerAtoms atomsBeforeJuceConnects;
} // namespace
