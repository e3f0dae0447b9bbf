// Private: the program's side of the accessibility module. Decides when to load it (an
// accessibility bus announced), loads it off the toolkit's thread and hands it the program's
// calls, which the module then makes itself: the loader is on no request's or key's way. No
// toolkit here: fltk/access/AccessHooks feeds it.
#ifndef QUORELL_PLATFORM_ACCESS_PROGRAM_ACCESSLOADER_H
#define QUORELL_PLATFORM_ACCESS_PROGRAM_ACCESSLOADER_H

#include <condition_variable>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/contract/AccessTree.h"
#include "internal/Mutex.h"

namespace platform {

class AccessLoader final {
public:
    // Queues the request as the toolkit event or message a mouse click would cause; true when
    // queued. Called on the module's thread once the request has been found valid
    // (IsValidRequest) against `checkedOn`, the latest tree published: it must not wait for the
    // toolkit or a window.
    using RequestHandler = std::function<bool(
        const access::Request&, const std::shared_ptr<const access::Tree>& checkedOn)>;
    using KeyHandler = std::function<void(access::KeyTicket, bool consumed)>;
    // Called on the loading thread once the module runs (how long dlopen and the start took).
    using LoadedHandler = std::function<void(double seconds)>;

    // `modulePaths` are tried in order; ModulePaths() gives the program's.
    AccessLoader(std::vector<std::string> modulePaths, std::string toolkitName,
                 std::string toolkitVersion);
    ~AccessLoader();
    AccessLoader(const AccessLoader&) = delete;
    AccessLoader& operator=(const AccessLoader&) = delete;

    // Where the program looks for the module, from its own executable: beside it, then the
    // installed library folder relative to it (`relativeDir`, "../lib/quorell").
    static std::vector<std::string> ModulePaths(const char* relativeDir);

    // Set these before anything can be announced; any thread.
    void SetRequestHandler(RequestHandler handler);
    void SetKeyHandler(KeyHandler handler);
    void SetLoadedHandler(LoadedHandler handler);

    // Who announces an accessibility bus: the environment (AT_SPI_BUS_ADDRESS), the session bus
    // (org.a11y.Bus has an owner) or the X root window's AT_SPI_BUS property; which one counts
    // is the caller's to decide, and all are taken alike here. The first announcement loads the
    // module, on a thread of its own; a later one is passed to the running module, which
    // follows it, also one that came while it loaded (a module once started stays until
    // ShutDown). `address` is the one entry of a local socket that the caller has checked
    // (AccessBusWatch::CheckLocalBus): the module connects to that one, and to nothing without
    // one, through AT_SPI_BUS_ADDRESS in the environment, which atk-bridge reads before anything
    // else; so the call that gives one belongs to the main thread, as changes of the
    // environment do.
    enum class Source { kEnvironment, kSessionBus, kRootWindow };
    void SetAnnounced(Source source, bool announced, const std::string& address = {});

    // Checks the tree (CheckedTree::Check, its one walk), keeps it as the latest for the
    // requests and hands the same checked tree to the module once it runs; returns it (null for
    // a null tree), so that the caller checks requests against its index too. Any thread.
    std::shared_ptr<const access::CheckedTree> Publish(std::shared_ptr<const access::Tree> tree);
    // The running module, or null (not announced, loading, missing, failed, shut down). The
    // pointer stays valid until ShutDown.
    access::AccessModule* Module() const;
    // Waits for a load under way to end (tests and benchmarks).
    void WaitUntilSettled();
    // Ends the module and waits for it; idempotent. Nothing reaches the handlers afterwards.
    void ShutDown();

    // What the module is given when it starts: its `perform` checks a request against the
    // latest tree published and hands it to the request handler; its `keyDecided` is the key
    // handler. The module holds its copies until its ShutDown; after the loader's, what this
    // gives does nothing.
    access::AccessStart ModuleStart() const;

private:
    enum class State { kIdle, kLoading, kRunning, kFailed, kShutDown };
    void Load();

    const std::vector<std::string> fModulePaths;
    const std::string fToolkitName;
    const std::string fToolkitVersion;

    mutable Mutex fLock;
    std::condition_variable fSettled;
    State fState GUARDED_BY(fLock) = State::kIdle;
    bool fShuttingDown GUARDED_BY(fLock) = false;
    // A bus announced again before the module ran.
    bool fAnnouncedWhileLoading GUARDED_BY(fLock) = false;
    std::shared_ptr<const access::CheckedTree> fLatest GUARDED_BY(fLock);
    // The latest tree again, with the index its check made, for the requests checked against
    // it: shared with the module's `perform`.
    struct Checked {
        Mutex lock;
        std::shared_ptr<const access::CheckedTree> latest GUARDED_BY(lock);
    };
    const std::shared_ptr<Checked> fChecked = std::make_shared<Checked>();
    access::AccessModule* fModule GUARDED_BY(fLock) = nullptr;
    RequestHandler fRequestHandler GUARDED_BY(fLock);
    KeyHandler fKeyHandler GUARDED_BY(fLock);
    LoadedHandler fLoadedHandler GUARDED_BY(fLock);
    std::thread fLoader GUARDED_BY(fLock);  // joined by ShutDown
};

}  // namespace platform

#endif
