#include "../Application.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../Window.h"
#include "../internal/LaunchChannel.h"
#include "../internal/MessageCodes.h"
#include "../internal/MessageQueue.h"
#include "Toolkit.h"

BApplication* be_app = nullptr;

namespace {

// The toolkit's own message ("Can't open display") says nothing of what to do.
void Fatal(const char* format, ...) {
    std::fprintf(stderr, "%s: ", be_app ? be_app->Signature() : "application");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr,
                 "\nThis program needs a graphical display: set DISPLAY to a running X server.\n");
    std::exit(1);
}

}  // namespace

BApplication::BApplication(const char* signature) : fSignature(signature ? signature : "") {
    be_app = this;
    platform::InitToolkit();
    Fl::fatal = Fatal;
}

void LaunchRequested(int, void* app) {
    // The application's own channel: a later launch of the same user asks to come forward.
    static_cast<BApplication*>(app)->PostMessage(platform::kActivate);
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
    if ((LaunchFlags() & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH && !fLaunchChannel) {
        const char* display = std::getenv("DISPLAY");
        platform::LaunchChannel::Role role;
        fLaunchChannel = platform::LaunchChannel::Open(fSignature, display ? display : "", &role);
        if (role == platform::LaunchChannel::Role::Secondary) return 0;  // handed over
        if (fLaunchChannel) Fl::add_fd(fLaunchChannel->fd(), FL_READ, LaunchRequested, this);
    }
    platform::OpenDisplay();
    ReadyToRun();
    while (!fDone) {
        platform::RunMainThreadTasks();
        while (!fDone) {
            std::unique_ptr<BMessage> message = Queue().TryPop();
            if (!message) break;
            HandleMessage(message.get());
        }
        if (fDone) break;
        platform::WaitForEvents();
    }
    // Windows that quit last may still have a destroy task queued.
    platform::RunMainThreadTasks();
    // Quit: later launches start afresh.
    if (fLaunchChannel) {
        Fl::remove_fd(fLaunchChannel->fd());
        fLaunchChannel.reset();
    }
    fDone = false;
    fQuitting = false;
    return 0;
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
        case platform::kActivate:
            ActivateWindows();
            break;
        default:
            MessageReceived(message);
    }
}

void BApplication::BeginQuit() {
    fQuitting = true;
    std::vector<BWindow*> windows;
    {
        std::lock_guard<std::mutex> hold(fWindowsLock);
        windows = fWindows;
    }
    for (BWindow* window : windows) {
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
    std::vector<BWindow*> windows;
    {
        std::lock_guard<std::mutex> hold(fWindowsLock);
        windows = fWindows;
    }
    for (BWindow* window : windows) window->Quit();
    if (CountWindows() == 0) fDone = true;
}

void BApplication::ActivateWindows() {
    if (!fLaunchChannel) return;  // a request left over from a loop that has ended
    // Answered here, in the loop, so the launching process hears back only once it is done.
    fLaunchChannel->Serve([this] {
        std::lock_guard<std::mutex> hold(fWindowsLock);
        for (BWindow* window : fWindows) window->Activate();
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
    if (none && fQuitting) fDone = true;
}

BResources* BApplication::AppResources() {
    static BResources resources = [] {
        size_t count = 0;
        const BResourceItem* items = be_executable_resources(&count);
        return BResources(items, count);
    }();
    return &resources;
}
