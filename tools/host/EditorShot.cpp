/*
 * Drives a hosted editor on an X display: a host window component holds the editor, each requested
 * size is asked of the editor, the message loop runs so it can settle and paint, synthetic clicks
 * arrive through the X test extension, and the window's pixels are read back from the server and
 * written as PNG. Each helper opens and closes a display connection of its own, separate from the
 * framework's, and syncs so the server has handled earlier requests before it reads or clicks.
 * prepareDisplay is meant to run before the framework first connects to the server.
 */
#include "EditorShot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <iostream>

namespace editorshot
{
namespace
{
// How long the message loop runs after a resize or after a click sequence, so the plug-in can lay
// out and repaint before the next step or the capture.
constexpr int settleMs = 1200;

// Owns one X connection for the length of one helper call and closes it on scope exit; display is
// null when the server cannot be reached, and every caller checks that before use.
struct DisplayConnection
{
    DisplayConnection() : display (XOpenDisplay (nullptr)) {}
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;
};

// Reads a window's pixels as the screen shows them, children included.
juce::Image captureWindow (Window window, int width, int height)
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        return {};

    // Waits until the server has processed all pending requests, so the pixels read below include
    // the latest drawing.
    XSync (connection.display, False);
    auto* pixels = XGetImage (connection.display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};

    // Extracts one colour field by its mask and scales it to 0..255: for a mask of 0xf800 the
    // shift becomes 11 and the field's maximum 31, so a field of 31 gives 255 and 16 gives 131;
    // the jmax keeps an empty mask from dividing by zero.
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
            mask >>= 1, ++shift;
        return (juce::uint8) (((pixel >> shift) & mask) * 255 / juce::jmax (1ul, mask));
    };

    // The image is not cleared, since every pixel is set below; XGetPixel deals with the server's
    // depth and byte order for each pixel.
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (pixels, x, y);
            image.setPixelAt (x, y, juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask),
                                                  channel (pixel, pixels->blue_mask)));
        }
    }

    // The XImage is freed here, before the connection closes at scope exit.
    XDestroyImage (pixels);
    return image;
}

// A left click at `where` in the window, through the X server as a user's click arrives; the
// pointer then goes back to the screen's far corner.
void clickInWindow (Window window, juce::Point<int> where)
{
    DisplayConnection connection;
    auto* display = connection.display;
    if (display == nullptr)
        return;

    // The pointer is moved onto the target first and the framework is given time to see the
    // motion, so the press arrives where the pointer already is, as a user's click would.
    XWarpPointer (display, None, window, 0, 0, 0, 0, where.x, where.y);
    XSync (display, False);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // Button 1 press and release are separated by a short dispatch so the framework handles the
    // press before the release arrives; CurrentTime lets the server stamp both events.
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    // The pointer is parked in the far corner again, as prepareDisplay does, so no hover look
    // stays in the capture; the longer settle then gives any menu or popup time to open and paint.
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, DisplayWidth (display, 0) - 1,
                  DisplayHeight (display, 0) - 1);
    XSync (display, False);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
}

// Top-level windows the X server shows: a menu or panel opened as a desktop window of its own
// adds one, whatever the plug-in window's pixels look like.
int countShownTopLevelWindows()
{
    DisplayConnection connection;
    auto* display = connection.display;
    if (display == nullptr)
        return 0;

    // Only direct children of the root are counted, and only those mapped and viewable; when the
    // tree query fails the count is 0.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;

    int shown = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            ++shown;
    }

    // XQueryTree allocates the children list, which has to be released with XFree.
    if (children != nullptr)
        XFree (children);
    return shown;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The old file is deleted first because FileOutputStream appends to an existing file instead
    // of truncating it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// The host's side of the window: a plain top-level component holding the hosted editor.
class HostWindow : public juce::Component
{
public:
    // The window joins the desktop as a bare top-level peer with no style flags, then holds the
    // editor as a child without owning it; the destructor detaches the editor, and in shootEditor
    // the window is destroyed before the editor it holds.
    explicit HostWindow (juce::AudioProcessorEditor& editorToShow) : editor (editorToShow)
    {
        setOpaque (true);
        setBounds (0, 0, 10, 10);
        addToDesktop (0);
        setVisible (true);
        addAndMakeVisible (editor);
    }

    ~HostWindow() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Asks the editor for a size; the plug-in may answer with another one within its limits.
    juce::Rectangle<int> resizeEditor (juce::Rectangle<int> wanted)
    {
        editor.setSize (wanted.getWidth(), wanted.getHeight());
        // The window takes the size the editor actually accepted, so the capture covers the
        // editor's bounds and not the request.
        setSize (editor.getWidth(), editor.getHeight());
        return editor.getLocalBounds();
    }

private:
    juce::AudioProcessorEditor& editor;
};
} // namespace

void prepareDisplay()
{
    // With DISPLAY unset this returns at once, so the commands that need no display run without
    // one.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;

    DisplayConnection connection;
    if (connection.display == nullptr)
        return;

    // XInternAtom with only_if_exists False creates each missing atom on the server, which keeps
    // it after this short connection closes.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                              "_MOTIF_WM_HINTS" })
        XInternAtom (connection.display, name, False);

    // the pointer waits in the screen's far corner, so no control in the shots shows its hover look
    XWarpPointer (connection.display, None, DefaultRootWindow (connection.display), 0, 0, 0, 0,
                  DisplayWidth (connection.display, 0) - 1, DisplayHeight (connection.display, 0) - 1);
    XSync (connection.display, False);
}

int shootEditor (juce::AudioPluginInstance& plugin, const juce::File& folder, const juce::Array<juce::Rectangle<int>>& sizes,
                 const juce::Array<juce::Point<int>>& clicks)
{
    // The editor is owned here and is declared before the window, so the window holding it is
    // destroyed first at scope exit.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "tundrel_host: the plug-in has no editor" << std::endl;
        return 1;
    }

    folder.createDirectory();
    HostWindow window (*editor);
    // The peer is the native window; its handle is the X window id used below for both clicks and
    // capture.
    auto* peer = window.getPeer();
    if (peer == nullptr)
    {
        std::cerr << "tundrel_host: no window on this display" << std::endl;
        return 1;
    }

    int failures = 0;
    for (const auto& wanted : sizes)
    {
        const auto got = window.resizeEditor (wanted);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
        // The top-level window count before the clicks is the baseline: 12 windows before and 13
        // after prints 1.
        const auto windowsBefore = countShownTopLevelWindows();
        for (const auto& where : clicks)
            clickInWindow ((Window) (juce::pointer_sized_uint) peer->getNativeHandle(), where);
        if (! clicks.isEmpty())
            std::cout << "clicks opened " << countShownTopLevelWindows() - windowsBefore << " desktop windows" << std::endl;

        // The file is named after the requested size, not the agreed one, so runs with the same
        // sizes overwrite the same files.
        const auto name = "editor-" + juce::String (wanted.getWidth()) + "x" + juce::String (wanted.getHeight()) + ".png";
        // Only the agreed editor area, from the window's top-left corner, is captured.
        const auto image = captureWindow ((Window) (juce::pointer_sized_uint) peer->getNativeHandle(), got.getWidth(), got.getHeight());
        const bool written = image.isValid() && writePng (image, folder.getChildFile (name));
        failures += written ? 0 : 1;

        std::cout << "shot " << wanted.getWidth() << "x" << wanted.getHeight() << " editor " << got.getWidth() << "x"
                  << got.getHeight() << " " << (written ? folder.getChildFile (name).getFullPathName() : juce::String ("failed"))
                  << std::endl;
    }

    // Any shot that could not be captured or written makes the result 1, though every size is
    // still attempted.
    return failures == 0 ? 0 : 1;
}
} // namespace editorshot
