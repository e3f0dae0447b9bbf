// The main loop waits for events without a timeout, so every hand-off from another thread must
// wake it. The hand-offs here race the loop's going to sleep, many times over: a lost wake-up
// would hang, and a watchdog turns the hang into a failure. And a program with nothing to do does
// not wake at all.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros.
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "Harness.h"
#include "View.h"
#include "fltk/Toolkit.h"
#include "fltk/ViewPeer.h"

using testing_support::InMain;

namespace {

using std::chrono::milliseconds;

constexpr uint32 kTask = 'TASK';
constexpr uint32 kAppMessage = 'APPM';
constexpr uint32 kRedraw = 'RDRW';
constexpr uint32 kPing = 'PING';
constexpr uint32 kThreadId = 'TID ';

// Ends the test process, saying where, when the test has not finished within a generous time:
// a lost wake-up leaves a thread waiting for good, and nothing else would end the wait.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : fThread([this, limit] {
              std::unique_lock<std::mutex> hold(fLock);
              if (!fDone.wait_for(hold, limit, [this] { return fFinished; })) {
                  std::fprintf(stderr, "hung: %s\n", fStep.load());
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(fLock);
            fFinished = true;
        }
        fDone.notify_all();
        fThread.join();
    }
    void Step(const char* step) { fStep = step; }

private:
    std::mutex fLock;
    std::condition_variable fDone;
    bool fFinished = false;  // under fLock
    std::atomic<const char*> fStep{"starting"};
    std::thread fThread;  // last: starts once the rest is made
};

// Counts how often the main thread draws it.
class DrawCounter : public Fl_Widget {
public:
    DrawCounter(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override { ++draws; }
    std::atomic<int> draws{0};
};

// Hands work to the main thread from its own thread. Placed away from where the other tests'
// windows and alerts go, so that they cause it no events (an Expose when one goes) while it idles.
class HandOffWindow : public BWindow {
public:
    HandOffWindow()
        : BWindow(BRect(900, 600, 1099, 699), "hand-off", B_TITLED_WINDOW, B_NOT_RESIZABLE) {
        panel = new BView(BRect(0, 0, 199, 99), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        AddChild(panel);
    }
    void MessageReceived(BMessage* message) override {
        switch (message->what) {
            case kTask:
                platform::RunInMainThreadAndWait([this] { ++tasks; });
                break;
            case kAppMessage: {
                BMessage reply;
                BMessenger(be_app).SendMessage(kPing, &reply);
                appReplies += reply.what == B_MESSAGE_NOT_UNDERSTOOD ? 1 : 0;
                break;
            }
            case kRedraw:
                counter->redraw();
                break;
            case kThreadId:
                thread = static_cast<long>(syscall(SYS_gettid));
                break;
            default:
                BWindow::MessageReceived(message);
        }
    }
    // After CloseGate, holds the window's answer back until Release(), so that the application's
    // quit is under way while the test acts.
    // The hook runs with the window locked, and the window's lock is the toolkit's: it lets go
    // while it waits, or the main thread could not make the test's next window.
    bool QuitRequested() override {
        Unlock();
        {
            std::unique_lock<std::mutex> hold(fGateLock);
            fAsked = true;
            fGate.notify_all();
            fGate.wait(hold, [this] { return fOpen; });
        }
        Lock();
        return true;
    }
    void CloseGate() {
        std::lock_guard<std::mutex> hold(fGateLock);
        fOpen = false;
    }
    void WaitUntilAskedToQuit() {
        std::unique_lock<std::mutex> hold(fGateLock);
        fGate.wait(hold, [this] { return fAsked; });
    }
    // Notifies under the lock: once the window has its answer it may be deleted at any time,
    // condition variable and all.
    void Release() {
        std::lock_guard<std::mutex> hold(fGateLock);
        fOpen = true;
        fGate.notify_all();
    }

    BView* panel;
    DrawCounter* counter = nullptr;  // set in the main thread before Show; owned by the panel
    std::atomic<int> tasks{0};       // tasks run in the main thread
    std::atomic<int> appReplies{0};  // answers from the application's loop
    std::atomic<long> thread{0};     // the window thread's id, once asked with kThreadId

private:
    std::mutex fGateLock;
    std::condition_variable fGate;
    bool fAsked = false;  // under fGateLock
    bool fOpen = true;    // under fGateLock
};

// Waits, without touching the main thread, until the counter has been drawn more than `before`
// times. The watchdog ends a wait that never ends.
void WaitForDraw(const DrawCounter* counter, int before) {
    while (counter->draws.load() <= before) std::this_thread::sleep_for(milliseconds(1));
}

// Context switches so far of one thread of this process.
long SwitchesOf(long thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    long total = 0;
    bool found = false;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            total += std::atol(line.c_str() + line.find(':') + 1);
            found = true;
        }
    }
    return found ? total : -1;
}

class MainLoop : public ::testing::Test {
protected:
    // ReadyToRun shows a HandOffWindow; once the main thread has drawn it, `driver` runs on it in
    // the driver thread; then the application is asked to quit, unless the driver ends it itself.
    void WithIdleWindow(const std::function<void(HandOffWindow*)>& driver, bool quit = true) {
        app.Start(
            [&] {
                window = new HandOffWindow();
                Fl_Group::current(nullptr);
                window->counter = new DrawCounter(10, 10, 20, 20);
                platform::WidgetOf(window->panel)->as_group()->add(window->counter);
                window->Show();
            },
            [&] {
                watchdog.Step("the window's first drawing");
                WaitForDraw(window->counter, 0);
                driver(window);
                if (!quit) return;
                watchdog.Step("the quit");
                be_app->PostMessage(B_QUIT_REQUESTED);
            });
    }

    Watchdog watchdog{std::chrono::seconds(40)};
    testing_support::TestApp app;
    HandOffWindow* window = nullptr;
};

// The pauses before each hand-off: some arrive while the loop is still busy with the last one,
// some just as it goes to sleep, some after it has slept for a while.
constexpr std::chrono::microseconds kPauses[] = {
    std::chrono::microseconds(0),   std::chrono::microseconds(0),   std::chrono::microseconds(10),
    std::chrono::microseconds(50),  std::chrono::microseconds(200), std::chrono::microseconds(1000),
    std::chrono::microseconds(3000)};
constexpr int kRounds = 150;
constexpr int kLongPauseEvery = 30;

TEST_F(MainLoop, HandOffsFromAnyThreadReachTheIdleLoop) {
    WithIdleWindow([&](HandOffWindow* w) {
        int tasksRun = 0;
        const struct {
            const char* what;  // the watchdog's name for the step
            std::function<void()> handOff;
        } handOffs[] = {
            {"a task from a plain thread", [&] { InMain([&] { ++tasksRun; }); }},
            {"a message from a plain thread to the application",
             [&] {
                 BMessage reply;
                 ASSERT_EQ(BMessenger(be_app).SendMessage(kPing, &reply), B_OK);
                 EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);
             }},
            {"a redraw from a plain thread holding the window's lock",
             [&] {
                 w->Lock();
                 const int before = w->counter->draws;
                 w->counter->redraw();
                 w->Unlock();
                 WaitForDraw(w->counter, before);
             }},
            {"a task from the window's thread",
             [&] {
                 BMessage reply;
                 BMessenger(w).SendMessage(kTask, &reply);
             }},
            {"a message from the window's thread to the application",
             [&] {
                 BMessage reply;
                 BMessenger(w).SendMessage(kAppMessage, &reply);
             }},
            {"a redraw from the window's thread",
             [&] {
                 const int before = w->counter->draws;
                 w->PostMessage(kRedraw);
                 WaitForDraw(w->counter, before);
             }},
        };
        for (const auto& h : handOffs) {
            watchdog.Step(h.what);
            for (int round = 0; round < kRounds; ++round) {
                std::this_thread::sleep_for(round % kLongPauseEvery == kLongPauseEvery - 1
                                                ? milliseconds(50)
                                                : kPauses[round % std::size(kPauses)]);
                h.handOff();
            }
        }
        EXPECT_EQ(tasksRun, kRounds);
        EXPECT_EQ(w->tasks.load(), kRounds);
        EXPECT_EQ(w->appReplies.load(), kRounds);
    });
}

// A window that was never shown may be deleted by the thread that made it. When it is the last
// one while the application quits, Run must end, though the main loop is asleep by then.
TEST_F(MainLoop, RunEndsWhenTheLastWindowGoesInAnotherThread) {
    WithIdleWindow(
        [&](HandOffWindow* w) {
            w->CloseGate();
            be_app->PostMessage(B_QUIT_REQUESTED);
            watchdog.Step("the shown window asked to quit");
            w->WaitUntilAskedToQuit();
            // Made after the application asked its windows: the quit does not know of it.
            watchdog.Step("a window made while the quit is under way");
            auto* late = new BWindow(BRect(900, 750, 999, 799), "late", B_TITLED_WINDOW, 0);
            w->Release();
            watchdog.Step("the shown window's end");
            while (be_app->CountWindows() > 1) std::this_thread::sleep_for(milliseconds(1));
            std::this_thread::sleep_for(milliseconds(50));  // the main loop falls asleep
            // Nothing may wake the main loop but the deletion itself: no quit request follows.
            watchdog.Step("Run's end after the last window went");
            delete late;
        },
        false);
    EXPECT_EQ(app.CountWindows(), 0);
}

TEST_F(MainLoop, AnIdleProgramDoesNotWake) {
    WithIdleWindow([&](HandOffWindow* w) {
        BMessage reply;
        ASSERT_EQ(BMessenger(w).SendMessage(kThreadId, &reply), B_OK);
        InMain([] {});
        std::this_thread::sleep_for(milliseconds(300));  // the last events of the start settle
        // The program's own threads: the main one and the window's. Not the test's, nor a
        // sanitizer's, which keep their own hours.
        const long threads[] = {static_cast<long>(getpid()), w->thread.load()};
        long before = 0;
        for (long t : threads) before += SwitchesOf(t);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        long after = 0;
        for (long t : threads) {
            const long switches = SwitchesOf(t);
            ASSERT_GE(switches, 0) << "thread " << t;
            after += switches;
        }
        // A wait with a timeout of a second shows five.
        EXPECT_LE(after - before, 2) << "context switches of the idle program's threads in 5 s";
    });
}

}  // namespace
