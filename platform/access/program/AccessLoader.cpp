#include "AccessLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace platform {

AccessLoader::AccessLoader(std::vector<std::string> modulePaths, std::string toolkitName,
                           std::string toolkitVersion)
    : fModulePaths(std::move(modulePaths)),
      fToolkitName(std::move(toolkitName)),
      fToolkitVersion(std::move(toolkitVersion)) {}

AccessLoader::~AccessLoader() {
    ShutDown();
}

std::vector<std::string> AccessLoader::ModulePaths(const char* relativeDir) {
    constexpr char kName[] = "quorell-access.so";
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    return {folder + kName, folder + relativeDir + "/" + kName};
}

void AccessLoader::SetRequestHandler(RequestHandler handler) {
    MutexLock hold(fLock);
    fRequestHandler = std::move(handler);
}

void AccessLoader::SetKeyHandler(KeyHandler handler) {
    MutexLock hold(fLock);
    fKeyHandler = std::move(handler);
}

void AccessLoader::SetLoadedHandler(LoadedHandler handler) {
    MutexLock hold(fLock);
    fLoadedHandler = std::move(handler);
}

void AccessLoader::SetAnnounced(Source, bool announced, const std::string& address) {
    MutexLock hold(fLock);
    if (!announced || fShuttingDown) return;
    // libatspi takes AT_SPI_BUS_ADDRESS before anything else it would look up, on each connect
    // (the first and any later one, after a bus restarted). Set here, before the loading thread
    // exists or the running module is told, so that atk-bridge's own reading of it follows this
    // write.
    if (!address.empty()) setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
    if (fState == State::kRunning) {
        fModule->BusAnnounced();  // returns at once
        return;
    }
    if (fState == State::kLoading) fAnnouncedWhileLoading = true;
    if (fState != State::kIdle) return;
    try {
        // The dynamic loader holds its lock while it maps the module's libraries: not on the
        // toolkit's thread, which would stall any window being mapped meanwhile.
        fLoader = std::thread(&AccessLoader::Load, this);
        fState = State::kLoading;
    } catch (const std::system_error&) {
        fState = State::kFailed;  // no thread to spare: no accessibility, the program goes on
    }
}

void AccessLoader::Load() {
    const auto start = std::chrono::steady_clock::now();
    access::AccessEntry entry = nullptr;
    for (const std::string& path : fModulePaths) {
        if (::access(path.c_str(), R_OK) != 0) continue;
        // Never closed: GLib's types and threads cannot be unloaded.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) continue;
        entry = reinterpret_cast<access::AccessEntry>(dlsym(module, access::kAccessEntryName));
        if (entry) break;
    }
    const access::AccessStart startInfo = ModuleStart();
    {
        // A quit while the libraries were mapped: no thread, GLib or bus for nothing.
        MutexLock hold(fLock);
        if (fShuttingDown) entry = nullptr;
    }
    access::AccessModule* module = entry ? entry(startInfo) : nullptr;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    LoadedHandler loaded;
    {
        MutexLock hold(fLock);
        if (module == nullptr) {
            fState = State::kFailed;  // silently: the program goes on without
        } else {
            fModule = module;
            fState = State::kRunning;
            if (fLatest) fModule->Publish(fLatest);
            // A bus announced again meanwhile (restarted, or at a new address) is followed as
            // one announced to the running module.
            if (fAnnouncedWhileLoading) fModule->BusAnnounced();
            loaded = fLoadedHandler;
        }
        fSettled.notify_all();
    }
    if (loaded) loaded(took.count());
}

std::shared_ptr<const access::CheckedTree> AccessLoader::Publish(
    std::shared_ptr<const access::Tree> tree) {
    // The one walk of this tree: the requests, the module and the caller all use what it made.
    std::shared_ptr<const access::CheckedTree> checked =
        access::CheckedTree::Check(std::move(tree));
    if (!checked) return nullptr;
    MutexLock hold(fLock);
    {
        MutexLock latest(fChecked->lock);
        fChecked->latest = checked;
    }
    fLatest = checked;
    // Under the lock, so that trees reach the module in the order they were published; the
    // module's Publish only queues.
    if (fModule) fModule->Publish(checked);
    return checked;
}

access::AccessModule* AccessLoader::Module() const {
    MutexLock hold(fLock);
    return fModule;
}

void AccessLoader::WaitUntilSettled() {
    MutexLock hold(fLock);
    hold.Wait(fSettled, [this]() REQUIRES(fLock) { return fState != State::kLoading; });
}

void AccessLoader::ShutDown() {
    std::thread loader;
    access::AccessModule* module = nullptr;
    {
        MutexLock hold(fLock);
        fShuttingDown = true;
        loader = std::move(fLoader);
    }
    if (loader.joinable()) loader.join();
    {
        MutexLock hold(fLock);
        module = fModule;
        fModule = nullptr;
        fState = State::kShutDown;
    }
    // Without the lock: nothing the module's thread calls takes it, but a module that is slow
    // to end need not hold the loader.
    delete module;
    MutexLock hold(fLock);
    fRequestHandler = nullptr;
    fKeyHandler = nullptr;
    fLoadedHandler = nullptr;
}

access::AccessStart AccessLoader::ModuleStart() const {
    access::AccessStart start;
    start.version = access::kAccessContractVersion;
    start.toolkitName = fToolkitName;
    start.toolkitVersion = fToolkitVersion;
    MutexLock hold(fLock);
    // Copies: the module holds them, and the loader is on no call's way.
    start.perform = [checked = fChecked,
                     handler = fRequestHandler](const access::Request& request) {
        std::shared_ptr<const access::Tree> tree;
        {
            MutexLock guard(checked->lock);
            // Against the newest tree: the module's own copy may be older.
            const access::CheckedTree* latest = checked->latest.get();
            if (!latest || !access::IsValidRequest(latest->index, request)) return false;
            tree = latest->tree;
        }
        return handler && handler(request, tree);
    };
    start.keyDecided = fKeyHandler;
    return start;
}

}  // namespace platform
