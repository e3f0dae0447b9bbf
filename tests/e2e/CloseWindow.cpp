// Asks an X window to close the way a window manager's close button does: a WM_DELETE_WINDOW
// client message. Usage: close_window WINDOW-ID
#include <X11/Xlib.h>

#include <cstdlib>

#include "ToolDisplay.h"

int main(int argc, char** argv) {
    Display* display = OpenToolDisplay(argc, argv, "WINDOW-ID");
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
