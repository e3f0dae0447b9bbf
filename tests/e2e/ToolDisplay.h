// The start every one-argument X tool of these tests shares: its argument, and the display.
#ifndef QUORELL_TESTS_E2E_TOOLDISPLAY_H
#define QUORELL_TESTS_E2E_TOOLDISPLAY_H

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

// The display, or the tool ends: status 2 with its usage line when it was not given exactly one
// argument (named `argument` there), 1 when there is no display.
inline Display* OpenToolDisplay(int argc, char** argv, const char* argument) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], argument);
        std::exit(2);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        std::exit(1);
    }
    return display;
}

#endif
