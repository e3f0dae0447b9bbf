// Fires a seeded random storm of real input (XTest clicks, pointer moves and keys) at the built
// program on an X server of its own, then checks that it is still alive and answering: its window
// is there, a second start hands over to it, and it ends with status 0 when asked to close.
// Usage: input_storm QUORELL [--seconds S | --events N] [--rate PER_SECOND] [--seed N] [--quiet]
// The rate (500 events a second unless given) is far beyond a person's and well within what the
// program handles on a loaded machine: a storm the program cannot keep up with only queues input,
// and then no answer in time says nothing about the program.
// Exit status 0 when the program came through, 1 when it died or stopped answering, 2 on misuse.
// A Quit chosen from a menu by the storm is a sound end: the program is started again and the
// storm goes on. Ctrl+Q is left out of the keys only because it would do the same too often.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string program;
    double seconds = 60;
    long events = 0;  // when set, the storm's length instead of the time
    unsigned seed = 1;
    double rate = 500;
    bool quiet = false;
};

// Windows come and go under the storm (alerts, a program that quit): asking about one that has
// just gone is no error of the program's.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// An X server of its own, so that the storm's pointer and keys reach no other test's windows.
pid_t StartServer(std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const std::string fd = std::to_string(fds[1]);
        close(fds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x1024x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof number) - 1) {
        const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
        if (n <= 0 || std::strchr(number, '\n')) break;
        got += n;
    }
    close(fds[0]);
    if (std::strchr(number, '\n') == nullptr) return -1;
    *std::strchr(number, '\n') = 0;
    display = std::string(":") + number;
    return pid;
}

pid_t StartProgram(const std::string& program) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

std::string NameOf(Display* display, Window window) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(display, window, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

// The program's main window: a mapped top-level window whose title starts with "Quorell" and is
// not an alert's ("Using Quorell", "About Quorell" start otherwise).
Window FindMainWindow(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
        if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
        if (NameOf(display, children[i]).rfind("Quorell", 0) == 0) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

Window WaitForMainWindow(Display* display, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (Window w = FindMainWindow(display)) return w;
        Sleep(20);
    }
    return 0;
}

// A click on the last row of an open menu goes to the row above: the first menu's last item is
// Quit, which would end most runs within a second. Keys still choose it now and then.
int AvoidLastRow(Display* display, int x, int y) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return y;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes menu;
        if (!XGetWindowAttributes(display, children[i], &menu)) continue;
        if (menu.map_state != IsViewable || !menu.override_redirect) continue;
        const int row = menu.height / 3;
        if (x >= menu.x && x < menu.x + menu.width && y >= menu.y + menu.height - row &&
            y < menu.y + menu.height) {
            y -= row;
        }
    }
    if (children) XFree(children);
    return y;
}

// Whether `pid` has ended; sets `status` when it has.
bool Ended(pid_t pid, int& status) {
    return waitpid(pid, &status, WNOHANG) == pid;
}

std::string Describe(int status) {
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

void CloseWindow(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

// The processor time `pid` has used, in clock ticks; -1 when it cannot be read.
long CpuTicks(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* after = read ? std::strrchr(line, ')') : nullptr;
    long utime = 0, stime = 0;
    // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime
    // stime.
    if (after == nullptr ||
        std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                    &stime) != 2) {
        return -1;
    }
    return utime + stime;
}

// Waits (up to 30 s) until `pid` has used no processor time for half a second.
void WaitUntilIdle(pid_t pid) {
    long last = CpuTicks(pid);
    int still = 0;
    for (int waited = 0; waited < 30000 && still < 5; waited += 100) {
        Sleep(100);
        const long now = CpuTicks(pid);
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

struct Key {
    KeySym sym;
    bool shift;
    bool control;
};

std::vector<Key> StormKeys() {
    std::vector<Key> keys = {
        {XK_Tab, false, false},    {XK_Tab, true, false},       {XK_Up, false, false},
        {XK_Down, false, false},   {XK_Left, false, false},     {XK_Right, false, false},
        {XK_Return, false, false}, {XK_Escape, false, false},   {XK_BackSpace, false, false},
        {XK_space, false, false},  {XK_KP_Enter, false, false}, {XK_Home, false, false},
        {XK_End, false, false},    {XK_F10, false, false},      {XK_Up, true, false},
    };
    for (KeySym letter = XK_a; letter <= XK_z; ++letter) {
        if (letter != XK_q) keys.push_back({letter, false, true});
    }
    return keys;
}

void Press(Display* display, const Key& key) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(display, key.sym);
    if (code == 0) return;
    if (key.shift) XTestFakeKeyEvent(display, shift, True, 0);
    if (key.control) XTestFakeKeyEvent(display, control, True, 0);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    if (key.control) XTestFakeKeyEvent(display, control, False, 0);
    if (key.shift) XTestFakeKeyEvent(display, shift, False, 0);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    if (argc < 2) return false;
    options.program = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--events" && hasValue) {
            options.events = std::atol(argv[++i]);
        } else if (arg == "--rate" && hasValue) {
            options.rate = std::atof(argv[++i]);
            if (options.rate <= 0) return false;
        } else if (arg == "--seed" && hasValue) {
            options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s QUORELL [--seconds S | --events N] [--rate PER_SECOND] [--seed N] "
                     "[--quiet]\n",
                     argv[0]);
        return 2;
    }
    std::string displayName;
    const pid_t server = StartServer(displayName);
    if (server <= 0) {
        std::fprintf(stderr, "input storm: cannot start Xvfb\n");
        return 1;
    }
    // A runtime directory of its own, so that no other Quorell takes the starts over.
    std::string pattern = (std::filesystem::temp_directory_path() / "input-storm-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    char* runtime = mkdtemp(buffer.data());
    if (runtime == nullptr) {
        std::fprintf(stderr, "input storm: cannot make a runtime directory\n");
        return 1;
    }
    setenv("DISPLAY", displayName.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    unsetenv("FLTK_SCALING_FACTOR");

    int result = 1;
    XSetErrorHandler(IgnoreXErrors);
    Display* display = XOpenDisplay(displayName.c_str());
    pid_t program = -1;
    int status = 0;
    long sent = 0;
    int restarts = 0;
    const std::vector<Key> keys = StormKeys();
    std::mt19937 random(options.seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto start = Clock::now();
    auto stormOver = [&] {
        if (options.events > 0) return sent >= options.events;
        return std::chrono::duration<double>(Clock::now() - start).count() >= options.seconds;
    };

    int dummy = 0;
    if (display == nullptr || !XTestQueryExtension(display, &dummy, &dummy, &dummy, &dummy)) {
        std::fprintf(stderr, "input storm: no display with the XTest extension\n");
        goto done;
    }
    program = StartProgram(options.program);
    while (!stormOver()) {
        const Window window = WaitForMainWindow(display, 5000);
        if (window == 0) {
            if (Ended(program, status)) {
                std::fprintf(stderr, "input storm: the program ended (%s) after %ld events\n",
                             Describe(status).c_str(), sent);
            } else {
                std::fprintf(stderr, "input storm: no window after %ld events\n", sent);
            }
            goto done;
        }
        XWindowAttributes where;
        Window child = 0;
        int wx = 0, wy = 0;
        XGetWindowAttributes(display, window, &where);
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &wx, &wy, &child);
        const int barHeight = where.height / 10;  // the menu bar's strip and a little more
        while (!stormOver()) {
            // Half the events go to the menu bar's strip and the menus below it, the rest anywhere
            // over the window and a margin around it, where clicks land outside an open menu.
            const int kind = below(100);
            int x = wx - 30 + below(where.width + 60);
            int y = wy - 30 + below(where.height + 60);
            if (kind < 50) {
                x = wx + below(where.width / 2 + 40);
                y = wy + (below(3) == 0 ? below(barHeight) : below(where.height / 2));
            }
            if (kind < 30 || (kind >= 50 && kind < 70)) {
                y = AvoidLastRow(display, x, y);
                XTestFakeMotionEvent(display, -1, x, y, 0);
                XTestFakeButtonEvent(display, 1, True, 0);
                if (below(4) == 0) XTestFakeMotionEvent(display, -1, x + below(41) - 20, y, 0);
                XTestFakeButtonEvent(display, 1, False, 0);
            } else if (kind < 40 || kind >= 85) {
                XTestFakeMotionEvent(display, -1, x, y, 0);
            } else {
                Press(display, keys[below(static_cast<int>(keys.size()))]);
            }
            XSync(display, False);
            ++sent;
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                            static_cast<double>(sent) / options.rate)));
            if (Ended(program, status)) break;
        }
        if (program > 0 && waitpid(program, &status, WNOHANG) == 0) continue;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "input storm: the program died (%s) after %ld events\n",
                         Describe(status).c_str(), sent);
            goto done;
        }
        // A Quit from a menu: a sound end. Start again and go on.
        ++restarts;
        program = StartProgram(options.program);
    }

    {
        const Window window = WaitForMainWindow(display, 5000);
        if (window == 0 || Ended(program, status)) {
            std::fprintf(stderr, "input storm: the program is gone after %ld events\n", sent);
            goto done;
        }
        // Whatever input is still queued is handled first: the program's time stops growing.
        WaitUntilIdle(program);
        // A second start must hand over to the running program and end with status 0.
        const pid_t second = StartProgram(options.program);
        int secondStatus = -1;
        for (int waited = 0; waited < 10000 && !Ended(second, secondStatus); waited += 20)
            Sleep(20);
        if (secondStatus == -1) {
            kill(second, SIGKILL);
            waitpid(second, &secondStatus, 0);
            std::fprintf(stderr, "input storm: a second start got no answer after the storm\n");
            goto done;
        }
        if (!WIFEXITED(secondStatus) || WEXITSTATUS(secondStatus) != 0) {
            std::fprintf(stderr, "input storm: a second start ended with %s\n",
                         Describe(secondStatus).c_str());
            goto done;
        }
        // An alert the storm left open answers to Escape; the window then closes when asked.
        for (int attempt = 0; attempt < 50 && !Ended(program, status); ++attempt) {
            if (Window w = FindMainWindow(display)) CloseWindow(display, w);
            Press(display, {XK_Escape, false, false});
            XSync(display, False);
            Sleep(100);
        }
        if (waitpid(program, &status, WNOHANG) == 0) {
            std::fprintf(stderr, "input storm: the program did not close when asked\n");
            goto done;
        }
        program = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "input storm: closing ended with %s\n", Describe(status).c_str());
            goto done;
        }
        result = 0;
        if (!options.quiet) {
            std::printf(
                "input storm: survived %ld events in %.0f s (seed %u, %d restarts by Quit)\n", sent,
                std::chrono::duration<double>(Clock::now() - start).count(), options.seed,
                restarts);
        }
    }

done:
    if (program > 0 && waitpid(program, &status, WNOHANG) == 0) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
    }
    if (display) XCloseDisplay(display);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::error_code ignored;
    if (std::filesystem::remove_all(runtime, ignored) == static_cast<std::uintmax_t>(-1))
        std::fprintf(stderr, "input storm: cannot remove %s\n", runtime);
    return result;
}
