// Starts a program and reports, as one line "ms_to_map ms_to_drawn peak_rss_kib", the time from
// exec until its first top-level window is mapped, until that window's first complete drawing
// (the last drawing into it before it has stayed unchanged for kSettled), and the program's peak
// resident memory. The program is ended with SIGTERM once its window is drawn. Needs an X server
// with DAMAGE and without a window manager (Xvfb), where top-level windows are the root's own
// children.
// Usage: startup_probe PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

// A window left unchanged this long after its last drawing is complete: far longer than any gap
// between the drawings of one start, far shorter than the time before anything else would draw.
constexpr double kSettledMs = 150;

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double ms = -1, drawn = -1;
    Window window = 0;
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify) {
                // Each new top-level window is watched from its creation (the toolkit's first is
                // one that is never shown): the first drawing may come before the map is seen.
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportRawRectangles);
            } else if (event.type == MapNotify && ms < 0) {
                window = event.xmap.window;
                ms = MsSince(start);
            } else if (event.type == damageEvent + XDamageNotify &&
                       reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable == window) {
                drawn = MsSince(start);
            }
        }
        if (ms >= 0 && drawn >= 0 && MsSince(start) - drawn >= kSettledMs) break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval timeout{ms < 0 ? 10 : 0, ms < 0 ? 0 : 20000};
        if (select(fd + 1, &fds, nullptr, nullptr, &timeout) <= 0 && ms < 0) {
            std::fprintf(stderr, "no window was mapped within 10 s\n");
            break;
        }
    }
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::printf("%.2f %.2f %ld\n", ms, drawn, usage.ru_maxrss);
    XCloseDisplay(display);
    return ms < 0 ? 1 : 0;
}
