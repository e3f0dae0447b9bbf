// The accessibility module: ATK objects over the program's published tree, exposed on AT-SPI2 by
// atk-bridge. Loaded with dlopen only when an accessibility bus is announced; the only code of
// the program that includes GLib, ATK or D-Bus headers. It never touches a widget or a window.
//
// Threads and lifetimes. The module has one thread of its own, which runs GLib's main loop on the
// default main context (atk-bridge attaches its D-Bus connection there) and makes every GLib and
// ATK call, client queries and events alike. Other threads only hand it work under fLock and
// wake it through an eventfd: they never call GLib, so nothing GLib does can block them. The
// thread is started by the entry point and ended by ShutDown, which leaves the bus first
// (atk_bridge_adaptor_cleanup), then ends the loop and joins the thread; the ATK objects die with
// the thread's last references. A bus that does not answer (a stopped daemon, a socket that
// accepts and never speaks) can hold the thread in libdbus, which has no limit of its own: a quit
// must not wait for that. ShutDown waits kShutDownLimit for the thread; after that it lets go of
// the program (no call reaches it any more) and of the thread, which keeps the module's memory
// alive through its own reference and ends whenever libdbus lets it. A client may hold an object
// after its node has gone: every callback looks its node up by id in the current copy and answers
// as for a defunct object when it is not there.
#include <atk-bridge.h>
#include <atspi/atspi.h>
#include <dlfcn.h>
#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "AccessModule.h"
#include "access/program/AccessBusWatch.h"

namespace quorell_access {

Module* gModule = nullptr;
namespace {
// Whether a module runs, for the entry point to refuse a second one.
std::atomic<bool> gRunning{false};
// How long a quit waits for the module's thread to leave the bus: far longer than leaving a bus
// that answers takes, short enough that a quit still feels immediate.
constexpr std::chrono::milliseconds kShutDownLimit{400};
// How long a bus may take to answer before it is given up: a bus that answers does so in a few
// milliseconds, even on a loaded machine; a stopped daemon never does.
constexpr int kBusAnswerLimitMs = 2000;
}  // namespace

Module::~Module() {
    if (fWakeFd >= 0) close(fWakeFd);
}

bool Module::Start() {
    fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fWakeFd < 0) return false;
    gModule = this;
    try {
        fThread = std::thread([self = shared_from_this()] { self->Run(); });
    } catch (const std::system_error&) {
        gModule = nullptr;
        fStopped = true;
        return false;
    }
    return true;
}

void Module::Wake() {
    const uint64_t one = 1;
    // A full counter already wakes the thread; nothing is lost when this write fails.
    if (write(fWakeFd, &one, sizeof one) < 0) return;
}

bool Module::Publish(std::shared_ptr<const CheckedTree> checked) {
    // The check's verdict, made as the program published it: the tree is not walked again here.
    // Its strings are valid UTF-8 already, as D-Bus wants.
    if (!checked || !checked->wellFormed) {
        g_warning("quorell-access: a tree was dropped: %s", checked ? checked->reason.c_str() : "");
        return false;
    }
    {
        platform::MutexLock hold(fLock);
        if (fStopping || fStopped) return false;
        fPending = std::move(checked);
        ++fPublishedCount;
    }
    Wake();
    return true;
}

bool Module::OfferKey(KeyTicket ticket, const KeyEvent& key) {
    {
        platform::MutexLock hold(fLock);
        if (fStopping || fStopped) return false;
        fKeys.push_back({ticket, key, std::chrono::steady_clock::now()});
        // The key's text goes to D-Bus as the event's string.
        fKeys.back().key.text = platform::access::ValidUtf8(key.text);
    }
    Wake();
    return true;
}

void Module::WaitUntilPublished() {
    platform::MutexLock hold(fLock);
    const uint64_t wanted = fPublishedCount;
    hold.Wait(fApplied,
              [&]() REQUIRES(fLock) { return fAppliedCount >= wanted || fStopping || fStopped; });
}

void Module::ShutDown() {
    platform::MutexLock once(fShutDownLock);
    if (fShutDown) return;
    fShutDown = true;
    bool ended = false;
    {
        platform::MutexLock hold(fLock);
        fStopping = true;
        fApplied.notify_all();
    }
    Wake();
    {
        platform::MutexLock hold(fLock);
        ended =
            hold.WaitFor(fApplied, kShutDownLimit, [this]() REQUIRES(fLock) { return fStopped; });
    }
    {
        platform::MutexLock hold(fProgramLock);
        fProgramGone = true;
    }
    if (!fThread.joinable()) return;
    if (ended) {
        fThread.join();
    } else {
        fThread.detach();  // held in libdbus: it ends on its own, and finds nothing to call
    }
}

void Module::Answer(KeyTicket ticket, bool consumed) const {
    platform::MutexLock hold(fProgramLock);
    if (!fProgramGone && fKeyDecided) fKeyDecided(ticket, consumed);
}

void Module::Run() {
    AtkUtilClass* util = HookUtil();
    // Ours while the module runs: no other code of the program's uses GLib.
    const GLogFunc previousLog = g_log_set_default_handler(&Module::Logged, this);
    fRoot = NewApplication();
    fChecked = CheckedTree::Check(std::make_shared<Tree>());

    fLoop = g_main_loop_new(nullptr, FALSE);
    const guint source = g_unix_fd_add(fWakeFd, G_IO_IN, &Module::Woken, this);
    Connect();
    // What was handed over before the loop ran is taken as soon as it runs.
    Wake();
    g_main_loop_run(fLoop);

    g_source_remove(source);
    if (fAnnounceSource) g_source_remove(fAnnounceSource);
    fAnnounceSource = 0;
    fObjects.Clear();
    g_object_unref(fRoot);
    fRoot = nullptr;
    g_main_loop_unref(fLoop);
    fLoop = nullptr;
    if (fBus) dbus_connection_unref(fBus);
    fBus = nullptr;
    g_type_class_unref(util);
    g_log_set_default_handler(previousLog, nullptr);
    if (const uint64_t bad = fBadCalls.load()) {
        std::fprintf(stderr,
                     "quorell-access: %llu client calls for an interface the object does not have "
                     "were answered with an error\n",
                     static_cast<unsigned long long>(bad));
    }

    // Keys offered before the shut-down began (none come after) are let through, so that the
    // program never waits for an answer that would not come; then ShutDown may return.
    std::deque<OfferedKey> unanswered;
    {
        platform::MutexLock hold(fLock);
        unanswered.swap(fKeys);
    }
    for (const OfferedKey& offered : unanswered) Answer(offered.ticket, false);
    {
        platform::MutexLock hold(fLock);
        fStopped = true;
        fApplied.notify_all();
    }
    gModule = nullptr;
    gRunning.store(false);
}

// One key at a time, the newest tree before each: a client reading the window while a slow
// reader decides keys reads what is on screen, and its queries are answered between keys.
gboolean Module::Woken(gint fd, GIOCondition, gpointer self) {
    auto* module = static_cast<Module*>(self);
    uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0) {
        // Nothing to read: another wake-up already took it. The work below is still looked at.
    }
    std::shared_ptr<const CheckedTree> tree;
    std::deque<OfferedKey> key;  // one at most
    uint64_t published = 0;
    bool stopping = false;
    bool more = false;
    bool follow = false;
    {
        platform::MutexLock hold(module->fLock);
        follow = module->fFollow;
        module->fFollow = false;
        tree = std::move(module->fPending);
        module->fPending.reset();
        published = module->fPublishedCount;
        stopping = module->fStopping;
        if (!stopping && !module->fKeys.empty()) {
            key.push_back(std::move(module->fKeys.front()));
            module->fKeys.pop_front();
        }
        more = !module->fKeys.empty();
    }
    if (follow && !stopping) module->Follow();
    if (tree) module->Apply(std::move(tree));
    {
        platform::MutexLock hold(module->fLock);
        module->fAppliedCount = published;
        module->fApplied.notify_all();
    }
    if (!key.empty()) module->Decide(key.front());
    if (stopping) {
        // Off the bus first, while the loop still runs: the bridge says goodbye to the registry.
        // Not over a connection that has gone: the bridge would try to make a new one. Keys
        // still queued are let through unasked as the thread ends.
        if (module->BusAlive()) atk_bridge_adaptor_cleanup();
        g_main_loop_quit(module->fLoop);
    } else if (more) {
        module->Wake();  // the next key after whatever else the loop has to do
    }
    return G_SOURCE_CONTINUE;
}

// atk-bridge checks a client's call against the object's interfaces with g_return_val_if_fail,
// which answers the client with an error and writes a CRITICAL line: a careless or hostile
// client would fill standard error with them, so they are only counted.
void Module::Logged(const gchar* domain, GLogLevelFlags level, const gchar* message,
                    gpointer self) {
    if ((level & G_LOG_LEVEL_CRITICAL) && message &&
        std::strstr(message, "assertion 'ATK_IS_") != nullptr) {
        static_cast<Module*>(self)->fBadCalls.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

std::string Module::AnnouncedAddress() {
    // libatspi takes AT_SPI_BUS_ADDRESS before anything else, and tries each entry of an
    // address in turn, by any transport (one runs a program). The program sets it to the one
    // entry it checked, a socket of this user's; anything else (an address the program did not
    // set, or one of several entries) is not connected to: libatspi would find its own.
    const char* announced = std::getenv("AT_SPI_BUS_ADDRESS");
    const std::string address = announced ? announced : "";
    std::vector<std::string> sockets;
    std::string refusal;
    if (!platform::LocalSockets(address, &sockets, &refusal) || sockets.size() != 1 ||
        sockets.front() != address) {
        return {};
    }
    return address;
}

bool Module::BusAnswers(const std::string& address, std::string* serverId) {
    // atk-bridge's registration on the bus waits for the bus's answers with no limit: a bus
    // that takes the connection and never answers would hold this thread, and with it every
    // later bus, for ever. The bus is asked first, with a limit; one that stays silent is given
    // up, and the next announcement is followed as after a bus that has gone.
    if (platform::AccessBusWatch::Answers(
            address.c_str(), kBusAnswerLimitMs, [this] { return !Stopping(); }, serverId)) {
        return true;
    }
    if (!Stopping()) {
        std::fprintf(stderr,
                     "quorell-access: the accessibility bus did not answer within %d ms; "
                     "going on without it\n",
                     kBusAnswerLimitMs);
    }
    return false;
}

void Module::Connect() {
    const std::string address = AnnouncedAddress();
    if (!address.empty() && BusAnswers(address)) Join();
}

void Module::Join() {
    // A failure (no bus to reach after all) leaves the module running quietly: the program goes
    // on, and queries simply never come until a bus is announced again.
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) return;
    // The connection atk-bridge took, watched so that a bus that dies is noticed before the
    // bridge is asked to use it again (its key path reconnects and aborts on no connection).
    fBus = atspi_get_a11y_bus();
    if (fBus) dbus_connection_ref(fBus);
    fBusGone.store(false);
}

void Module::Leave() {
    // The bridge's cleanup only sends (which fails quietly over a connection that has closed,
    // and never waits on one that has not) and closes; it makes no new connection. The objects
    // it knew carry its old D-Bus ids, which a new bridge would hand out as paths it does not
    // know: they go too, and new ones stand for the same nodes. Then everything starts as on a
    // first bus: the application is embedded again and clients find it with the tree as it is.
    atk_bridge_adaptor_cleanup();
    if (fBus) dbus_connection_unref(fBus);
    fBus = nullptr;
    fObjects.Clear();
    for (const Node& node : Current()->nodes) fObjects.Add(node);
    fBusGone.store(true);
}

void Module::Follow() {
    if (Connected()) {
        // Still connected: the bus announced may be this one, whose registry the bridge
        // follows by itself, or a new one, also at the same address (a launcher started anew
        // takes the same socket path). A daemon that hangs (stopped, or stalled after the
        // login) keeps its connections open for as long as it likes, and would keep the
        // program off every later bus: the newest is followed as soon as it answers, and this
        // connection is left at once. Buses are told apart by the id each gives itself.
        const std::string address = AnnouncedAddress();
        std::string announcedId;
        if (address.empty() || !BusAnswers(address, &announcedId)) return;
        char* connectedId = dbus_connection_get_server_id(fBus);
        const bool same = connectedId && announcedId == connectedId;
        dbus_free(connectedId);
        if (same) return;
        Leave();
        Join();
        return;
    }
    Leave();
    Connect();
}

void Module::BusAnnounced() {
    {
        platform::MutexLock hold(fLock);
        if (fStopping || fStopped) return;
        fFollow = true;
    }
    Wake();
}

bool Module::Perform(const Request& request) const {
    platform::MutexLock hold(fProgramLock);
    return !fProgramGone && fPerform && fPerform(request);
}

guint Module::AddKeyListener(AtkKeySnoopFunc listener, gpointer data) {
    const guint id = fNextKeyListener++;
    fKeyListeners[id] = {listener, data};
    fKeyListenerCount.store(static_cast<int>(fKeyListeners.size()));
    // atk-bridge listens to ATK only once the registry has told it of a client (a reader), a few
    // milliseconds into the loop or whenever a reader first comes, and its key listener is the
    // last it adds. What was signalled before went nowhere: a start's first activation and focus
    // among it. They are told again once the bridge's call has returned, unless a change told
    // them meanwhile.
    if (fKeyListeners.size() == 1 && fAnnounceSource == 0 && Current()) {
        fAnnounceWindow = Current()->activeWindow;
        fAnnounceFocus = Current()->focus;
        fAnnounceSource = g_idle_add(&Module::AnnounceCurrent, this);
    }
    return id;
}

gboolean Module::AnnounceCurrent(gpointer self) {
    auto* module = static_cast<Module*>(self);
    module->fAnnounceSource = 0;
    const Tree* tree = module->Current();
    if (tree == nullptr) return G_SOURCE_REMOVE;
    AtkObject* window = module->ObjectOf(tree->activeWindow);
    if (window && tree->activeWindow == module->fAnnounceWindow) {
        atk_object_notify_state_change(window, ATK_STATE_ACTIVE, TRUE);
        g_signal_emit_by_name(window, "activate");
    }
    AtkObject* focus = module->ObjectOf(tree->focus);
    if (focus && tree->focus == module->fAnnounceFocus) {
        atk_object_notify_state_change(focus, ATK_STATE_FOCUSED, TRUE);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        atk_focus_tracker_notify(focus);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return G_SOURCE_REMOVE;
}

void Module::RemoveKeyListener(guint id) {
    fKeyListeners.erase(id);
    fKeyListenerCount.store(static_cast<int>(fKeyListeners.size()));
}

bool Module::Connected() const {
    if (fBus == nullptr || fBusGone.load()) return false;
    // libdbus learns that its socket has closed only when it reads from it, which the main loop
    // may not have done yet: read now (without waiting), so that a bus that has gone is known
    // before the bridge is asked to use it.
    dbus_connection_read_write(fBus, 0);
    return dbus_connection_get_is_connected(fBus);
}

bool Module::BusAlive() {
    if (!Connected()) fBusGone.store(true);
    return !fBusGone.load();
}

bool Module::Stopping() const {
    platform::MutexLock hold(fLock);
    return fStopping;
}

void Module::Decide(const OfferedKey& offered) {
    const KeyTicket ticket = offered.ticket;
    const KeyEvent& key = offered.key;
    // Past the program's limit it has acted on the key: asking a reader now would only make it
    // hear keys long gone, and hold up everything behind them.
    if (std::chrono::steady_clock::now() - offered.offered >=
        std::chrono::milliseconds(platform::access::kKeyAnswerLimitMs)) {
        Answer(ticket, false);
        return;
    }
    // No bus, or one on its way out: no reader to ask, and nothing may enter the bridge, whose
    // key path reconnects and aborts in libdbus when there is no connection to be had.
    if (Stopping() || !BusAlive()) {
        Answer(ticket, false);
        return;
    }
    AtkKeyEventStruct event{};
    event.type = key.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    event.state = key.modifiers;
    event.keyval = key.keysym;
    event.length = static_cast<gint>(key.text.size());
    event.string = const_cast<gchar*>(key.text.c_str());
    event.keycode = key.keycode;
    event.timestamp = key.time;
    bool consumed = false;
    // A listener may remove itself (or others) while it is called.
    const auto listeners = fKeyListeners;
    for (const auto& [id, listener] : listeners) {
        if (fKeyListeners.count(id) && listener.first(&event, listener.second)) consumed = true;
    }
    Answer(ticket, consumed);
}

}  // namespace quorell_access

namespace quorell_access {
namespace {

// What the program holds: its deletion ends the module, and lets go of the module's memory
// unless a thread held in libdbus still needs it.
class Handle final : public AccessModule {
public:
    explicit Handle(std::shared_ptr<Module> module) : fModule(std::move(module)) {}
    ~Handle() override { fModule->ShutDown(); }
    bool Publish(std::shared_ptr<const CheckedTree> checked) override {
        return fModule->Publish(std::move(checked));
    }
    bool WantsKeys() const override { return fModule->WantsKeys(); }
    bool OfferKey(KeyTicket ticket, const KeyEvent& key) override {
        return fModule->OfferKey(ticket, key);
    }
    void BusAnnounced() override { fModule->BusAnnounced(); }
    void WaitUntilPublished() override { fModule->WaitUntilPublished(); }
    void ShutDown() override { fModule->ShutDown(); }

private:
    const std::shared_ptr<Module> fModule;
};

}  // namespace
}  // namespace quorell_access

extern "C" __attribute__((visibility("default"))) platform::access::AccessModule*
quorell_access_start(const platform::access::AccessStart& start) {
    using quorell_access::Module;
    if (start.version != platform::access::kAccessContractVersion ||
        quorell_access::gRunning.exchange(true)) {
        return nullptr;
    }
    auto module = std::make_shared<Module>(start);
    if (!module->Start()) {
        quorell_access::gRunning.store(false);
        return nullptr;
    }
    return new quorell_access::Handle(std::move(module));
}

// atk-bridge asks a key's question of the registry in a loop of its own, and when that loop ends
// (the answer, or its half-second check) it moves libatspi's connection back to the main loop
// through this call, which looks the connection up again. Where the accessibility bus has gone
// meanwhile (a session that ends while a reader is still deciding a key), the look-up connects
// anew, finds nothing, and libatspi hands no connection to its GLib set-up, which ends the
// process. Defined here, ahead of libatspi in the module's own lookup scope, the call asks for
// the connection first and, with none, leaves things as they are: there is nothing to move.
extern "C" __attribute__((visibility("default"))) void atspi_set_main_context(GMainContext* cnx) {
    using SetMainContext = void (*)(GMainContext*);
    static const auto real =
        reinterpret_cast<SetMainContext>(dlsym(RTLD_NEXT, "atspi_set_main_context"));
    if (real == nullptr || atspi_get_a11y_bus() == nullptr) return;
    real(cnx);
}
