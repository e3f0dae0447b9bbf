#include "Toolkit.h"

#include "Atoms.h"
#include "DisplayFaults.h"
#include "FontSetup.h"
#include "Style.h"
#include "fltk/access/AccessHooks.h"
#include "internal/Diagnostics.h"
#include "internal/Mutex.h"
#include "internal/Waiting.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xresource.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Set once by InitToolkit, before any other thread of the layer exists; constant after that.
std::thread::id gMainThread;
// Each thread's own count of how often it holds the toolkit lock.
thread_local int tLockDepth = 0;

// The objects that other threads wait on or post to are made once and never destroyed: an exit
// while a window's thread still waits (on an alert, say) must not destroy them under it; exit()
// would wait for good in the condition variable's destructor.
// Tasks for the main thread.
Mutex& gTasksLock = *new Mutex;
std::vector<std::function<void()>>& gTasks GUARDED_BY(gTasksLock) =
    *new std::vector<std::function<void()>>;
// Any thread sets it with the wake-up it sends; the main loop clears it (see WakeMainThread).
std::atomic<bool> gWakePending{false};

// Threads other than the main one wait here for a condition that another thread makes true.
// gWaitLock guards no data of its own: the conditions are atomics; see NotifyWaiters.
std::mutex& gWaitLock = *new std::mutex;
std::condition_variable& gWaitSignal = *new std::condition_variable;
// Main thread only writes it: true while it waits by pumping events, when a notification
// must wake it too. Read by any notifying thread.
std::atomic<bool> gMainWaiting{false};

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Connecting takes two descriptors at once, the socket and the authority file. When the second
// is missing Xlib only reports the server's refusal, and errno no longer tells why. EMFILE or
// ENFILE when two descriptors cannot be had, else 0.
int DescriptorShortage() {
    const int first = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int second = first < 0 ? -1 : socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int error = second < 0 ? errno : 0;  // of the call that failed, before the closes
    if (second >= 0) close(second);
    if (first >= 0) close(first);
    return OutOfDescriptors(error) ? error : 0;
}

// The toolkit's own message ("Can't open display") says nothing of what to do. Running out of
// file descriptors (`error`) is no reason to look for another X server.
const char* DisplayAdvice(int error) {
    return OutOfDescriptors(error)
               ? nullptr
               : "This program needs a graphical display: set DISPLAY to a running X server.";
}

[[noreturn]] void ExitWithoutDisplay(int error, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ExitWithoutDisplay(int error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ExitFatallyV(format, args, DisplayAdvice(error));
}

// The toolkit's fatal errors end the program as the layer's own do.
void ToolkitFatal(const char* format, ...) {
    // First, before any call can change it: why the toolkit gave up.
    const int error = errno;
    va_list args;
    va_start(args, format);
    ExitFatallyV(format, args, DisplayAdvice(error));
}

// The toolkit's errors go out as the layer's own lines do, with the program's name. After some the
// toolkit ends the program itself ("Unable to find fonts", then exit(1)).
void ToolkitError(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    Report("%s", line.c_str());
}

void IgnoreWarning(const char*, ...) {}

}  // namespace

void InitToolkit() {
    // Once per process: later applications (one after another, as tests make them) reuse it.
    static bool initialised = false;
    if (initialised) return;
    initialised = true;
    gMainThread = std::this_thread::get_id();
    Fl::fatal = ToolkitFatal;
    Fl::error = ToolkitError;
    StartFontSetup();
    Fl::lock();
    tLockDepth = 1;
}

bool IsMainThread() {
    return std::this_thread::get_id() == gMainThread;
}

void OpenDisplay() {
    assert(IsMainThread());
    if (fl_display) return;
    StartFontSetup();
    InstallDisplayFaultHandlers();  // the server may go away while the display opens
    errno = 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const int error = errno;  // before any other call
        const char* name = XDisplayName(nullptr);
        const int shortage = OutOfDescriptors(error) ? error : DescriptorShortage();
        if (shortage != 0) {
            ExitWithoutDisplay(shortage, "Can't open display %s: no file descriptor was left",
                               name);
        }
        ExitWithoutDisplay(error, "Can't open display: %s", name);
    }
    InternToolkitAtomsAndWait(display);
    // The toolkit asks for an input method here and warns that there is none (see XOpenIM
    // below); that is as it should be, so nobody hears of it.
    const auto warning = Fl::warning;
    Fl::warning = IgnoreWarning;
    fl_open_display(display);
    Fl::warning = warning;
    // The user's character set where the program has chosen none, as the toolkit's own display
    // opening would take it (this one leaves the locale alone): keys offered to a screen reader
    // are told as the characters they type in it.
    const char* chosen = std::setlocale(LC_CTYPE, nullptr);
    if (chosen == nullptr || std::strcmp(chosen, "C") == 0) std::setlocale(LC_CTYPE, "");
    PrepareLook(display);  // while fontconfig's set-up may still run
    WaitForFontSetup();
    SetUpLook();
}

bool HoldsToolkitLock() {
    return tLockDepth > 0;
}

void LockToolkit() {
    Fl::lock();
    ++tLockDepth;
}

void UnlockToolkit() {
    assert(tLockDepth > 0);
    // A thread other than the main one that lets go of the toolkit leaves the main loop work it
    // would not wake for by itself: widgets to redraw, or X events that this thread's Xlib calls
    // read from the connection into Xlib's queue (the main thread's wait watches only the
    // connection, and its check of the queue may have come before these calls).
    const bool last = --tLockDepth == 0;
    const bool wake =
        last && !IsMainThread() && (Fl::damage() != 0 || (fl_display && XQLength(fl_display) > 0));
    Fl::unlock();
    if (wake) WakeMainThread();
}

namespace {

// Lets go of every level of the toolkit lock the calling thread holds, for a wait.
int ReleaseToolkit() {
    const int levels = tLockDepth;
    for (int i = 0; i < levels; ++i) UnlockToolkit();
    return levels;
}

void ReacquireToolkit(int levels) {
    for (int i = 0; i < levels; ++i) LockToolkit();
}

}  // namespace

// The main thread waits for events with no timeout, so that an idle program does not wake at all:
// only an X event, a descriptor it watches (the launch channel) or a wake-up ends the wait. Every
// change that gives the main loop work is therefore followed by a wake-up: a task
// (PostToMainThread), a message for the application (MessageQueued), a window thread's change on
// screen (UnlockToolkit), the end of Run (RemoveWindow), a condition the main thread waits for
// (NotifyWaiters). None may be lost, or the work would wait for good:
// - A wake-up is a pointer written to the toolkit's pipe, which its wait watches. gWakePending is
//   true from the moment one is sent until the main loop clears the flag, right after its wait has
//   returned and before it looks for work.
// - A thread that finds the flag true sends nothing. Then the one sent since the last clear has
//   either not been read, and the next wait returns at once; or it has been read by a wait that
//   has not cleared the flag yet, and the loop will clear it and only then look for work. It finds
//   this thread's work, queued before this thread looked at the flag: the flag's operations are
//   sequentially consistent, and the work is handed over under a lock the loop takes after the
//   clear.
// - Only the toolkit's wait reads the pipe, and each such wait is ours (WaitForEvents), so each
//   read is followed by a clear before the loop looks for work. A loop of the toolkit's own (its
//   pull-down menus run one inside the click's handler, which is why the layer draws its own)
//   would read the pipe without clearing the flag, and later wake-ups would be skipped: none runs.
// - The pipe's write end does not block: at most one wake-up is in it at a time.
void WakeMainThread() {
    if (!gWakePending.exchange(true)) Fl::awake();
}

void PostToMainThread(std::function<void()> task) {
    {
        MutexLock hold(gTasksLock);
        gTasks.push_back(std::move(task));
    }
    WakeMainThread();
}

void RunMainThreadTasks() {
    assert(IsMainThread());
    std::vector<std::function<void()>> tasks;
    {
        MutexLock hold(gTasksLock);
        tasks.swap(gTasks);
    }
    for (auto& task : tasks) task();
    if (!tasks.empty()) AccessMayHaveChanged();
}

void WaitForEvents() {
    assert(IsMainThread());
    FinishFontSetup();  // the toolkit's events and drawings may read its options
    Fl::wait();         // no timeout: see WakeMainThread
    gWakePending = false;
}

void NotifyWaiters() {
    // Empty, and needed: it prevents a lost wake-up. A waiter checks its condition and goes to
    // sleep while holding gWaitLock. The condition was made true before this call, without the
    // lock; taking the lock once here means any waiter that saw it false is asleep by now (and
    // gets the notification), or has not checked yet (and will see it true).
    { std::lock_guard<std::mutex> hold(gWaitLock); }
    gWaitSignal.notify_all();
    if (gMainWaiting) WakeMainThread();
}

void WaitUntil(const std::function<bool()>& done) {
    if (IsMainThread()) {
        const bool outer = gMainWaiting.exchange(true);
        while (!done()) {
            WaitForEvents();
            RunMainThreadTasks();
        }
        gMainWaiting = outer;
        return;
    }
    const int levels = ReleaseToolkit();
    {
        std::unique_lock<std::mutex> hold(gWaitLock);
        gWaitSignal.wait(hold, done);
    }
    ReacquireToolkit(levels);
}

void RunInMainThreadOrPost(std::function<void()> task) {
    if (IsMainThread()) {
        task();
    } else {
        PostToMainThread(std::move(task));
    }
}

void RunInMainThreadAndWait(const std::function<void()>& task) {
    if (IsMainThread()) {
        task();
        return;
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    PostToMainThread([&task, finished] {
        task();
        finished->store(true);
        NotifyWaiters();
    });
    WaitUntil([&] { return finished->load(); });
}

namespace {

// A descriptor the main thread's waits watch. Main thread only, like the toolkit's own list.
struct Watch {
    int fd;
    std::function<void()> serve;
    bool resting = false;  // taken off the toolkit's list for a moment: see ServeWatch
};
// Made once and never destroyed, like the objects above: a fatal exit may come at any time.
std::vector<std::unique_ptr<Watch>>& gWatches = *new std::vector<std::unique_ptr<Watch>>;

// Long enough that a descriptor which cannot be served costs nothing worth measuring, short
// enough that what makes it servable again (a descriptor freed elsewhere) is taken up soon.
constexpr double kRestSeconds = 0.1;

Watch* FindWatch(int fd) {
    for (auto& watch : gWatches) {
        if (watch->fd == fd) return watch.get();
    }
    return nullptr;
}

void ServeWatch(int fd, void*);

bool StillReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

void RearmWatch(void* data) {
    auto* watch = static_cast<Watch*>(data);
    watch->resting = false;
    Fl::add_fd(watch->fd, FL_READ, ServeWatch);
}

// The toolkit calls this from any wait in the main thread, with its lock held.
void ServeWatch(int fd, void*) {
    Watch* watch = FindWatch(fd);
    if (watch == nullptr) return;
    const std::function<void()> serve = watch->serve;  // a copy: serving may stop the watch
    serve();
    watch = FindWatch(fd);
    if (watch == nullptr || !StillReadable(fd)) return;
    // Level-triggered: left readable, every wait would end at once and call again, for good.
    Fl::remove_fd(fd);
    watch->resting = true;
    Fl::add_timeout(kRestSeconds, RearmWatch, watch);
}

}  // namespace

void WatchDescriptor(int fd, std::function<void()> serve) {
    assert(IsMainThread());
    if (Watch* watch = FindWatch(fd)) {
        watch->serve = std::move(serve);
        return;
    }
    gWatches.push_back(std::make_unique<Watch>(Watch{fd, std::move(serve)}));
    Fl::add_fd(fd, FL_READ, ServeWatch);
}

void StopWatching(int fd) {
    assert(IsMainThread());
    for (size_t i = 0; i < gWatches.size(); ++i) {
        Watch* watch = gWatches[i].get();
        if (watch->fd != fd) continue;
        if (watch->resting) {
            Fl::remove_timeout(RearmWatch, watch);
        } else {
            Fl::remove_fd(fd);
        }
        gWatches.erase(gWatches.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

}  // namespace platform

// The program has no input method, before its first frame or after: nothing in it takes text,
// only keys (Tab, Space, Enter, arrows, the Ctrl shortcuts), which the toolkit reads with
// XLookupString when there is none. The toolkit opens one in every program as it opens the
// display; opening it costs Xlib's locale set-up and a parse of the locale's whole compose table,
// more than the rest of opening the display. This definition comes before Xlib's for every caller
// in the process, and says there is none, as Xlib does when no method can be had. Dead keys and
// Compose then compose nothing; a key such as dead_acute arrives as itself, which nothing here
// takes, as before.
extern "C" XIM XOpenIM(Display*, XrmDatabase, char*, char*) {
    return nullptr;
}
