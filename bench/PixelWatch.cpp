// Watches an X display from outside the program being measured.
//
//   pixelwatch TITLE DX DY RRGGBB TOLERANCE TIMEOUT_S INTERVAL_MS
//
// Finds the first viewable window whose name contains TITLE, prints
// "mapped <t>" when it is first seen, then polls the pixel at (DX, DY) from
// the window's top-left corner (negative DY counts from the bottom) and prints
// "matched <t>" when its colour is within TOLERANCE of RRGGBB, then exits 0.
// With FDX FDY, every poll also reads the frame mark there (Watch.h).
// Times are CLOCK_MONOTONIC seconds, the clock of Python's time.monotonic().
// Exits 1 on timeout.
#include "bench/Watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// Xlib's default handler ends the process on a protocol error. A watched window can vanish between
// two calls, so errors are dropped here and callers go by the zero or null that the failed call
// returns.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool nameContains(Display* display, Window window, const char* title)
{
    bool found = false;
    XTextProperty property{};
    if (XGetWMName(display, window, &property) != 0 && property.value != nullptr) {
        found = std::strstr(reinterpret_cast<const char*>(property.value), title) != nullptr;
        XFree(property.value);
    }
    // The older WM_NAME had no match; a client may set its title only, or differently, in the EWMH
    // property.
    if (!found) {
        static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
        static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        Atom type{};
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so at most 4096 bytes of the title are searched. Xlib
        // adds a zero byte after the data, which strstr needs.
        if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            found = std::strstr(reinterpret_cast<const char*>(data), title) != nullptr;
            XFree(data);
        }
    }
    return found;
}

// Depth-first search below `parent`, returning 0 when nothing matches. Window managers often put a
// client inside a frame window, so the title may sit deeper than the root's children; a depth of 3
// examines four levels.
Window findWindow(Display* display, Window parent, const char* title, int depth)
{
    Window root{};
    Window parentOut{};
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int index = 0; index < count && found == 0; ++index) {
        XWindowAttributes attributes{};
        // A window is viewable only if its ancestors are mapped too, so skipping one that isn't
        // loses no viewable descendant.
        if (XGetWindowAttributes(display, children[index], &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        if (nameContains(display, children[index], title)) {
            found = children[index];
        } else if (depth > 0) {
            found = findWindow(display, children[index], title, depth - 1);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Reads from the root window, so the result is what the screen shows there, including anything
// that covers the watched window. The pixel is taken as 0xRRGGBB: 0x1EE11E gives 30, 225, 30.
bool readPixel(Display* display, Window root, int x, int y, int rgb[3])
{
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    rgb[0] = static_cast<int>((pixel >> 16) & 0xFF);
    rgb[1] = static_cast<int>((pixel >> 8) & 0xFF);
    rgb[2] = static_cast<int>(pixel & 0xFF);
    XDestroyImage(image);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<Watch> watch = Watch::fromArguments(argc, argv, "pixelwatch");
    if (!watch) {
        return 2;
    }
    const char* title = watch->title;
    const int dx = watch->dx;
    const int dy = watch->dy;
    const double deadline = watch->deadline;
    const useconds_t interval = watch->interval;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    XSetErrorHandler(&ignoreErrors);
    const Window root = DefaultRootWindow(display);
    std::printf("ready %.6f\n", now());
    // Piped output is block-buffered, so without the flush a reader would get the line late.
    std::fflush(stdout);

    Window window = 0;
    while (now() < deadline) {
        // Once found, the window is kept and the tree is not searched again.
        if (window == 0) {
            window = findWindow(display, root, title, 3);
            if (window != 0) {
                std::printf("mapped %.6f\n", now());
                std::fflush(stdout);
            }
        }
        if (window != 0) {
            XWindowAttributes attributes{};
            Window child{};
            int x = 0;
            int y = 0;
            // Asked anew at each poll, so a moved or resized window is followed. The attributes
            // give a position relative to the parent, hence the translation to root coordinates.
            if (XGetWindowAttributes(display, window, &attributes) != 0 &&
                XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) != 0) {
                const int px = x + dx;
                // With the window's top at 100 and a height of 400, a dy of -1 gives 499, its last
                // row.
                const int py = dy >= 0 ? y + dy : y + attributes.height + dy;
                if (watch->countsFrames) {
                    int mark[3] = {};
                    // Taken before the read, so the time of the round trip to the server isn't
                    // added to the frame's.
                    const double seen = now();
                    if (readPixel(display, root, x + watch->frameDx,
                                  watch->frameDy >= 0 ? y + watch->frameDy : y + attributes.height + watch->frameDy,
                                  mark)) {
                        watch->sawFrameMark(mark, seen);
                    }
                }
                int rgb[3] = {};
                if (readPixel(display, root, px, py, rgb) && watch->matches(rgb)) {
                    std::printf("matched %.6f\n", now());
                    std::fflush(stdout);
                    XCloseDisplay(display);
                    return 0;
                }
            }
        }
        // Comes on top of the time the reads take, so polls are further apart than the interval.
        usleep(interval);
    }
    XCloseDisplay(display);
    return 1;
}
