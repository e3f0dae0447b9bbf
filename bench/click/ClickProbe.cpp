// Click to photon: starts a program, and in each round clicks a list line, lets the window settle,
// then clicks a button and measures the time from that click until the window's last drawing
// after it (a drawing reaches the window as one copy from its back buffer, so the last one is
// what the user sees). Prints the median and quartiles in ms. Drives the pointer with XTest and
// watches the window with DAMAGE; needs an X server without a window manager (Xvfb).
// Usage: click_probe ROUNDS LIST_X LIST_Y LINE BUTTON_X BUTTON_Y PROGRAM [ARGS...]
//        (positions in the window's pixels; the list line clicked alternates with the one LINE
//        pixels below)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// No drawing for this long after a click means the window has finished answering it.
constexpr auto kQuiet = std::chrono::milliseconds(40);
constexpr auto kGiveUp = std::chrono::seconds(10);

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Waits for events until nothing has been drawn for kQuiet; returns when the last drawing came
// (or `since` when nothing was drawn).
Clock::time_point LastDrawing(Display* display, int damageEvent, Clock::time_point since) {
    Clock::time_point last = since;
    bool drawn = false;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                last = Clock::now();
                drawn = true;
            }
        }
        const auto now = Clock::now();
        const auto quietSince = drawn ? last : since;
        if (now - quietSince >= kQuiet) return last;
        const int wait = static_cast<int>(Ms(kQuiet - (now - quietSince))) + 1;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, wait);
    }
}

void Click(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: %s ROUNDS LIST_X LIST_Y LINE BUTTON_X BUTTON_Y PROGRAM [ARGS...]\n",
                     argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const int listX = std::atoi(argv[2]), listY = std::atoi(argv[3]);
    const int line = std::atoi(argv[4]);
    const int buttonX = std::atoi(argv[5]), buttonY = std::atoi(argv[6]);
    Display* display = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0, major = 0, minor = 0, xtestEvent = 0, xtestError = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damageEvent, &damageError) ||
        !XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "needs an X server with DAMAGE and XTEST\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[7], argv + 7);
        _exit(127);
    }
    Window window = 0;
    const auto started = Clock::now();
    while (window == 0 && Clock::now() - started < kGiveUp) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root) window = event.xmap.window;
    }
    std::vector<double> times;
    if (window != 0) {
        XDamageCreate(display, window, XDamageReportRawRectangles);
        LastDrawing(display, damageEvent, Clock::now());  // the first frame
        int x = 0, y = 0;
        Window ignored;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &ignored);
        for (int i = 0; i < rounds; ++i) {
            // Two lines in turn: each list click changes the selection, as a user's does.
            Click(display, x + listX, y + listY + (i % 2) * line);
            LastDrawing(display, damageEvent, Clock::now());
            const auto clicked = Clock::now();
            Click(display, x + buttonX, y + buttonY);
            times.push_back(Ms(LastDrawing(display, damageEvent, clicked) - clicked));
        }
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    if (times.empty()) {
        std::fprintf(stderr, "no window was mapped\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[static_cast<size_t>(q * static_cast<double>(times.size() - 1))];
    };
    std::printf("%.3f %.3f %.3f\n", at(0.5), at(0.25), at(0.75));
    return 0;
}
