#include "Application.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include <FL/Fl.H>

#include "Alerts.h"
#include "FontSetup.h"
#include "InputFocus.h"
#include "Toolkit.h"
#include "Window.h"
#include "WindowPeer.h"
#include "fltk/access/AccessHooks.h"
#include "internal/Diagnostics.h"
#include "internal/MessageCodes.h"
#include "internal/MessageQueue.h"
#include "launch/LaunchChannel.h"
#include "launch/TerminationSignals.h"

BApplication* be_app = nullptr;

BApplication::BApplication(const char* signature) : fSignature(signature ? signature : "") {
    be_app = this;
    platform::InitToolkit();
}

BApplication::~BApplication() {
    Queue().Close();
    if (be_app == this) be_app = nullptr;
}

uint32 BApplication::LaunchFlags() {
    size_t size = 0;
    const void* data = AppResources()->LoadResource('APPF', 1, &size);
    if (data == nullptr || size != sizeof(uint32)) return B_MULTIPLE_LAUNCH;
    uint32 flags;
    std::memcpy(&flags, data, sizeof flags);
    return flags;
}

thread_id BApplication::Run() {
    assert(platform::IsMainThread());  // the thread that made the application, and the toolkit
    // The display first: a launch that cannot show anything must not claim the channel.
    platform::OpenDisplay();
    using platform::LaunchChannel;
    LaunchChannel::Role role = LaunchChannel::Role::Unavailable;
    std::string reason;
    const bool single = (LaunchFlags() & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH && !fLaunchChannel;
    // A launcher's startup id: its notification ends when a window of this launch is up.
    const char* startup = std::getenv("DESKTOP_STARTUP_ID");
    const std::string startupId = startup ? startup : "";
    int signals;
    {
        // A signal in the middle of asking the holder would cut the wait for its answer short,
        // and the holder would be replaced: held back until the channel is settled, and taken
        // by the handler when this ends.
        const platform::TerminationSignalsBlocked later;
        if (single) {
            const char* display = std::getenv("DISPLAY");
            // The running window may take the focus from the program the user was in only for
            // an action of the user's newer than the last one there: the launcher's, or, for a
            // plain exec, now.
            const auto describe = [&startupId] {
                platform::LaunchRequest request;
                request.userTime = platform::LaunchUserTime(startupId);
                return request;
            };
            fLaunchChannel =
                LaunchChannel::Open(fSignature, display ? display : "", &role, &reason, describe);
        }
        // From here on TERM, INT and HUP end the program as a quit does, and by the same
        // signal. After the channel: both need descriptors, and the channel matters more.
        signals = platform::CatchTerminationSignals();
    }
    if (single && role == LaunchChannel::Role::Secondary) {  // handed over
        // The launcher's busy pointer stops here: the running window has come forward.
        platform::CompleteStartup(startupId);
        if (const int signal = platform::TakeTerminationSignal()) platform::EndBySignal(signal);
        platform::ReleaseTerminationSignals();
        return 0;
    }
    if (single && role == LaunchChannel::Role::Unavailable) {
        platform::Report("running without single launch: %s", reason.c_str());
    }
    // A later launch of the same user asks to come forward, whatever the main thread is waiting
    // in: served where it is noticed.
    if (fLaunchChannel) {
        platform::WatchDescriptor(fLaunchChannel->fd(), [this] { ServeLaunches(); });
    }
    if (signals >= 0) {
        platform::WatchDescriptor(signals, [this] {
            if (const int signal = platform::TakeTerminationSignal()) QuitForSignal(signal);
        });
    }
    ReadyToRun();
    platform::CompleteStartup(startupId);
    // The window is made and shown: before anything draws it, the toolkit's options are read.
    platform::FinishFontSetup();
    while (!fDone) {
        platform::RunMainThreadTasks();
        while (!fDone) {
            std::unique_ptr<BMessage> message = Queue().TryPop();
            if (!message) break;
            HandleMessage(message.get());
            platform::AccessMayHaveChanged();
        }
        if (fDone) break;
        platform::AccessPublishIfChanged();
        platform::WaitForEvents();
    }
    // Windows that quit last may still have a destroy task queued.
    platform::RunMainThreadTasks();
    // The accessibility side is closed before a signal that came in ends the program below,
    // which does not come back.
    if (signals >= 0) platform::StopWatching(signals);
    platform::AccessQuit();
    // Quit: later launches start afresh.
    if (fLaunchChannel) {
        platform::StopWatching(fLaunchChannel->fd());
        fLaunchChannel.reset();
    }
    if (fEndingSignal != 0) platform::EndBySignal(fEndingSignal);
    platform::ReleaseTerminationSignals();
    fDone = false;
    fQuitting = false;
    return 0;
}

void BApplication::QuitForSignal(int signal) {
    // Nobody is asked: the signal's sender wants the program gone. A window's thread that waits
    // on an alert would keep it from quitting, so the alerts are answered as their close box
    // would.
    fEndingSignal = signal;
    platform::AnswerAlertsAtOnce();
    Quit();
}

void BApplication::MessageQueued() {
    platform::WakeMainThread();
}

bool BApplication::InLooperThread() const {
    return platform::IsMainThread();
}

bool BApplication::Lock() {
    // The application's messages run in the main thread, which holds the toolkit lock.
    platform::LockToolkit();
    return true;
}

void BApplication::Unlock() {
    platform::UnlockToolkit();
}

void BApplication::DispatchMessage(BMessage* message) {
    switch (message->what) {
        case B_QUIT_REQUESTED:
            if (!fQuitting && QuitRequested()) BeginQuit();
            break;
        case platform::kQuitRefused:
            fQuitting = false;
            break;
        case platform::kQuitNow:
            Quit();
            break;
        default:
            MessageReceived(message);
    }
}

std::vector<BWindow*> BApplication::WindowsNow() const {
    std::lock_guard<std::mutex> hold(fWindowsLock);
    return fWindows;
}

void BApplication::BeginQuit() {
    fQuitting = true;
    for (BWindow* window : WindowsNow()) {
        if (window->fShownOnce) {
            window->PostMessage(platform::kQuitAsked);
        } else if (window->QuitRequested()) {
            window->Quit();  // never shown: deleted at once, here in the main thread
        } else {
            fQuitting = false;
            return;
        }
    }
    if (CountWindows() == 0) fDone = true;
}

void BApplication::Quit() {
    if (!platform::IsMainThread()) {
        PostMessage(platform::kQuitNow);
        return;
    }
    fQuitting = true;
    for (BWindow* window : WindowsNow()) window->Quit();
    if (CountWindows() == 0) fDone = true;
}

void BApplication::ServeLaunches() {
    // The launching process hears back only once the windows have been raised. What has not
    // fully arrived waits for the channel's next call: the main thread never waits for a peer.
    fLaunchChannel->Serve([this](const platform::LaunchRequest& request) {
        std::lock_guard<std::mutex> hold(fWindowsLock);
        for (BWindow* window : fWindows) window->Activate();
        // Raised is not enough: the keyboard would stay in the program the user was in, which
        // a screen reader goes on speaking. It goes to the alert that is up, else the first
        // window shown, as a window manager lets a program that the user has just started
        // take it.
        Fl_Window* target = Fl::modal();
        for (BWindow* window : fWindows) {
            if (target == nullptr && window->fShownOnce) target = window->fPeer->window.get();
        }
        platform::ActivateWindow(target, request.userTime);
    });
}

int32 BApplication::CountWindows() const {
    std::lock_guard<std::mutex> hold(fWindowsLock);
    return static_cast<int32>(fWindows.size());
}

void BApplication::AddWindow(BWindow* window) {
    std::lock_guard<std::mutex> hold(fWindowsLock);
    fWindows.push_back(window);
}

void BApplication::RemoveWindow(BWindow* window) {
    bool none;
    {
        std::lock_guard<std::mutex> hold(fWindowsLock);
        fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
        none = fWindows.empty();
    }
    if (none && fQuitting) {
        fDone = true;
        // The last window may go in its owner's thread, while the main loop sleeps.
        platform::WakeMainThread();
    }
}

BResources* BApplication::AppResources() {
    static BResources resources = [] {
        size_t count = 0;
        const BResourceItem* items = be_executable_resources(&count);
        return BResources(items, count);
    }();
    return &resources;
}
