// Prints the startup-notification messages sent to the root window, one line each as the
// launcher reads them ("remove: ID=..."), for SECONDS seconds or until COUNT have come.
// Usage: startup_messages SECONDS COUNT; prints "listening" once it listens.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: startup_messages SECONDS COUNT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_messages: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    // Startup messages go to the root window for clients that listen for its property changes.
    XSelectInput(display, root, PropertyChangeMask);
    const Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSync(display, False);
    std::puts("listening");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    int wanted = std::atoi(argv[2]);
    std::string text;  // the message being put together, 20 bytes an event
    while (wanted > 0 && std::chrono::steady_clock::now() < end) {
        if (XPending(display) == 0) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.format != 8) continue;
        if (event.xclient.message_type == begin) text.clear();
        if (event.xclient.message_type != begin && event.xclient.message_type != more) continue;
        for (char c : event.xclient.data.b) {
            if (c == '\0') {
                std::puts(text.c_str());
                std::fflush(stdout);
                text.clear();
                --wanted;
                break;
            }
            text += c;
        }
    }
    XCloseDisplay(display);
    return wanted > 0 ? 1 : 0;
}
