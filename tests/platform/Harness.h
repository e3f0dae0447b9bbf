// Runs a test as the program runs: the application's loop in the main thread, the test's steps
// in a driver thread that talks to windows through the Be API and waits with synchronous sends.
#ifndef QUORELL_TESTS_PLATFORM_HARNESS_H
#define QUORELL_TESTS_PLATFORM_HARNESS_H

#include <Application.h>
#include <Messenger.h>
#include <Window.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fltk/Toolkit.h"

namespace testing_support {

constexpr uint32 kSync = 'SYNC';

// Returns once `looper` has handled everything posted to it before this call.
// Main thread only. A key as the toolkit gets it from the server: the keyboard event offered to
// `window` (and, while a menu is open, to the pull-down that holds the keyboard), and as a
// shortcut when nothing takes it.
inline void PressKey(Fl_Window* window, int key, int state = 0, const char* text = "") {
    // A writable copy, as the toolkit's own event text is: it changes a letter's case in place
    // when it offers the key to the shortcuts.
    std::string writable = text;
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = writable.data();
    Fl::e_length = static_cast<int>(writable.size());
    Fl::handle(FL_KEYBOARD, window);
    Fl::e_state = 0;
    Fl::e_text = nullptr;
    Fl::e_length = 0;
}

// Main thread: a press and release of the left button at (x, y) in the window's pixels.
inline void ClickAt(Fl_Window* window, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window->x() + x;
    Fl::e_y_root = window->y() + y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, window);
}

inline void Sync(const BLooper* looper) {
    BMessage reply;
    BMessenger(looper).SendMessage(kSync, &reply);
}

// Runs `work` in the main thread (where the toolkit's events are handled) and waits for it.
inline void InMain(const std::function<void()>& work) {
    platform::RunInMainThreadAndWait(work);
}

// A window of the tests' usual frame that keeps the code of every message it handles but the
// harness's own kSync, in the order they came.
class RecordingWindow : public BWindow {
public:
    explicit RecordingWindow(const char* title)
        : BWindow(BRect(100, 100, 410, 350), title, B_TITLED_WINDOW, B_NOT_RESIZABLE) {}
    void MessageReceived(BMessage* message) override {
        if (message->what != kSync) codes.push_back(message->what);
    }
    // The codes so far, read from another thread: after everything posted before the call.
    std::vector<uint32> Codes() {
        Sync(this);
        Lock();
        std::vector<uint32> out = codes;
        Unlock();
        return out;
    }

    // Written by the window's thread; read elsewhere only once a Sync has returned.
    std::vector<uint32> codes;
};

class TestApp : public BApplication {
public:
    explicit TestApp(const char* signature = "application/x-vnd.Test-Platform")
        : BApplication(signature) {}
    // `setup` runs in ReadyToRun; then `driver` runs in a thread of its own. Run returns when
    // the driver (or anything else) has made the application quit.
    void Start(std::function<void()> setup, std::function<void()> driver) {
        fSetup = std::move(setup);
        fDriver = std::move(driver);
        Run();
        if (fThread.joinable()) fThread.join();
    }
    void ReadyToRun() override {
        if (fSetup) fSetup();
        fThread = std::thread(fDriver);
    }

private:
    std::function<void()> fSetup;
    std::function<void()> fDriver;
    std::thread fThread;
};

// Shows a new W in ReadyToRun, runs `driver` on it from the driver thread, then asks the
// application to quit; returns when Run has returned.
template <typename W>
void WithShown(const char* signature, const std::function<void(W*)>& driver) {
    TestApp app(signature);
    W* window = nullptr;
    app.Start(
        [&] {
            window = new W();
            window->Show();
        },
        [&] {
            driver(window);
            be_app->PostMessage(B_QUIT_REQUESTED);
        });
}

}  // namespace testing_support

#endif
