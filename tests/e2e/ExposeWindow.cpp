// Makes a window's program draw the whole window again, as when another window that covered it
// goes away: the server clears the window and reports it exposed. Nothing else changes: no
// window is mapped, the pointer crosses no window edge, the input focus stays where it is.
// Usage: expose_window WINDOW-ID
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "ToolDisplay.h"

int main(int argc, char** argv) {
    Display* display = OpenToolDisplay(argc, argv, "WINDOW-ID");
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "no window 0x%lx\n", window);
        return 1;
    }
    // A width and height of 0 clear the whole window; True sends it an Expose for it.
    XClearArea(display, window, 0, 0, 0, 0, True);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
