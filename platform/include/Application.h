// BApplication: the application's loop, run in the thread that calls Run, which also pumps the
// toolkit's events. Launch messages (arguments, refs), pulses and the roster are not provided.
#ifndef QUORELL_PLATFORM_APPLICATION_H
#define QUORELL_PLATFORM_APPLICATION_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Looper.h"
#include "Resources.h"

class BWindow;
namespace platform {
class LaunchChannel;
}

class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;

    // Runs the loop until the application quits; ReadyToRun is called once when it starts.
    // An application whose APPF resource says B_SINGLE_LAUNCH (or B_EXCLUSIVE_LAUNCH) runs once
    // per user and display: a second Run brings the running instance's windows to the front
    // and returns at once, without ReadyToRun. Without an APPF resource launches are multiple.
    virtual thread_id Run();
    virtual void ReadyToRun() {}
    // B_QUIT_REQUESTED asks QuitRequested, then every window; the loop ends once all windows
    // have quit. A window that refuses cancels the quit. Quit() ends the loop unasked.
    void Quit() override;
    void DispatchMessage(BMessage* message) override;

    bool Lock() override;
    void Unlock() override;

    const char* Signature() const { return fSignature.c_str(); }
    int32 CountWindows() const;
    bool IsQuitting() const { return fQuitting; }
    // The APPF resource's flags, or B_MULTIPLE_LAUNCH when there is none.
    static uint32 LaunchFlags();

    static BResources* AppResources();

protected:
    void MessageQueued() override;
    bool InLooperThread() const override;

private:
    friend class BWindow;
    void AddWindow(BWindow* window);
    void RemoveWindow(BWindow* window);
    // A copy of the window list, taken under fWindowsLock: asking a window may add or remove
    // windows (a never-shown one is deleted at once).
    std::vector<BWindow*> WindowsNow() const;
    void BeginQuit();
    // Main thread, in whichever wait noticed a later launch: answers it and raises the windows.
    void ServeLaunches();
    // Main thread, in whichever wait noticed TERM, INT or HUP: quits unasked; Run then ends the
    // process by that signal.
    void QuitForSignal(int signal);

    const std::string fSignature;
    // Main thread only.
    std::unique_ptr<platform::LaunchChannel> fLaunchChannel;
    // Windows register and unregister from whichever thread makes or deletes them.
    mutable std::mutex fWindowsLock;
    // State below is protected by fWindowsLock.
    std::vector<BWindow*> fWindows;
    // Written in the main thread (and by RemoveWindow, wherever a window is deleted); read in
    // any thread.
    std::atomic<bool> fQuitting{false};
    std::atomic<bool> fDone{false};
    // Main thread only: the signal the quit under way was asked by, 0 for none.
    int fEndingSignal = 0;
};

extern BApplication* be_app;

#endif
