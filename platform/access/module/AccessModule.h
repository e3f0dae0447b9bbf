// Private to the module: what its files share. The module over the published tree, the objects
// it hands to ATK (one per node, found by id), and each ATK interface family's class set-up.
// Only platform/access/ includes this; no file outside sees GLib through it.
#ifndef QUORELL_PLATFORM_ACCESS_MODULE_ACCESSMODULE_H
#define QUORELL_PLATFORM_ACCESS_MODULE_ACCESSMODULE_H

#include <atk/atk.h>
#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "access/contract/AccessChanges.h"
#include "access/contract/AccessTree.h"
#include "access/contract/Utf8.h"
#include "internal/Mutex.h"

// Not an anonymous namespace: GLib's type system looks these names up after dlopen.
namespace quorell_access {

using platform::access::AccessModule;
using platform::access::AccessStart;
using platform::access::Change;
using platform::access::CheckedTree;
using platform::access::KeyEvent;
using platform::access::KeyTicket;
using platform::access::Node;
using platform::access::NodeId;
using platform::access::RelationType;
using platform::access::Request;
using platform::access::RequestKind;
using platform::access::Role;
using platform::access::Tree;
namespace state = platform::access;

// The instance and class of every object over a node; the node is found by id.
struct Accessible {
    AtkObject parent;
    NodeId id;
};
struct AccessibleClass {
    AtkObjectClass parentClass;
};

inline NodeId IdOf(gpointer object) {
    return reinterpret_cast<Accessible*>(object)->id;
}

// ---- AccessObject.cpp: how nodes look to ATK -----------------------------------------------
AtkRole AtkRoleOf(Role role);
// The node's own state bits and the ATK states each stands for.
struct StateMap {
    uint32_t bit;
    AtkStateType atk;
};
extern const StateMap kStates[13];
// AtkObject and AtkComponent, which every object over a node has.
void InitialiseAccessibleClass(gpointer klass, gpointer);
void InitialiseComponent(gpointer iface, gpointer);
// A point on the screen in `node`'s parent's or window's coordinates, as a client asks for it.
void FromScreen(const Node* node, AtkCoordType coordinates, gint* x, gint* y);
// ---- One file each: AccessAction.cpp, AccessText.cpp, AccessSelection.cpp ------------------
void InitialiseAction(gpointer iface, gpointer);
void InitialiseText(gpointer iface, gpointer);
void InitialiseSelection(gpointer iface, gpointer);
// ---- AccessApplication.cpp: the root object and AtkUtil's hooks ---------------------------
void InitialiseApplicationClass(gpointer klass, gpointer);
// Points AtkUtil at the module (its root, toolkit, key listeners); returns the class reference
// to give back with g_type_class_unref.
AtkUtilClass* HookUtil();

// ---- AccessRegistry.cpp: node ids to objects ------------------------------------------------
// The application object, of its own type; one reference for the caller.
AtkObject* NewApplication();
// The module's thread only. An object is made for each node that comes, and kept (one
// reference) while its node is in the tree; a node that goes is retired first, so that nothing
// looks it up any more, and released once its last event is out.
class Registry {
public:
    Registry() = default;
    ~Registry() { Clear(); }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Borrowed; null for a node that is not (or no longer) in the tree.
    AtkObject* Find(NodeId id) const;
    // Also a retired object not yet released: what a "removed" event names.
    AtkObject* FindAny(NodeId id) const;
    void Add(const Node& node);
    void Retire(NodeId id);
    // Drops our reference; `tell`: first tells the bridge the object is defunct (it lets go).
    void Release(NodeId id, bool tell);
    void Clear();

private:
    std::unordered_map<NodeId, AtkObject*> fLive;     // one reference each
    std::unordered_map<NodeId, AtkObject*> fRetired;  // one reference each
};

// A key as the program offered it, and when.
struct OfferedKey {
    KeyTicket ticket;
    KeyEvent key;
    std::chrono::steady_clock::time_point offered;
};

// ---- AccessThread.cpp: the module's thread and lifetime ------------------------------------
// Shared by the handle the program holds and the module's thread: a thread that a bus keeps
// blocked past ShutDown's limit is left behind with its own reference, and the module's memory
// lives on until it ends (normally when the process does).
class Module final : public std::enable_shared_from_this<Module> {
public:
    explicit Module(const AccessStart& start)
        : fPerform(start.perform),
          fKeyDecided(start.keyDecided),
          fToolkitName(platform::access::ValidUtf8(start.toolkitName)),
          fToolkitVersion(platform::access::ValidUtf8(start.toolkitVersion)) {}
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool Start();

    // AccessModule's calls, from any thread; see access/contract/AccessTree.h.
    bool Publish(std::shared_ptr<const CheckedTree> checked);
    bool WantsKeys() const { return fKeyListenerCount.load() > 0 && !fBusGone.load(); }
    bool OfferKey(KeyTicket ticket, const KeyEvent& key);
    void WaitUntilPublished();
    void ShutDown();
    void BusAnnounced();

    // The module's thread only, from here on.
    const Node* Find(NodeId id) const { return fChecked ? fChecked->index.Find(id) : nullptr; }
    NodeId ParentOf(NodeId id) const { return fChecked ? fChecked->index.ParentOf(id) : 0; }
    const Tree* Current() const { return fChecked ? fChecked->tree.get() : nullptr; }
    AtkObject* ObjectOf(NodeId id) const { return fObjects.Find(id); }
    AtkObject* Root() const { return fRoot; }
    // Hands a client's request to the program, which checks it against its newest tree (a node
    // that has gone is in none); false is an answer, never a fault.
    bool Perform(const Request& request) const;
    const char* ToolkitName() const { return fToolkitName.c_str(); }
    const char* ToolkitVersion() const { return fToolkitVersion.c_str(); }
    guint AddKeyListener(AtkKeySnoopFunc listener, gpointer data);
    void RemoveKeyListener(guint id);

private:
    void Run();
    // The bus announced now: the one checked entry the program set, or empty.
    static std::string AnnouncedAddress();
    // Whether the bus at `address` answers within the limit, and the id it gives itself; says
    // so in one line when it does not.
    bool BusAnswers(const std::string& address, std::string* serverId = nullptr);
    // Starts atk-bridge on the bus announced now, once it answers, and keeps its connection to
    // watch; Join does it for a bus that has just answered.
    void Connect();
    void Join();
    // Leaves atk-bridge's connection and everything that belonged to it.
    void Leave();
    // After a new announcement: leaves a connection that has gone, or one to another bus than
    // the one announced now (which has answered), and connects to the announced one.
    void Follow();
    static gboolean Woken(gint fd, GIOCondition, gpointer self);
    static gboolean AnnounceCurrent(gpointer self);
    static void Logged(const gchar* domain, GLogLevelFlags level, const gchar* message,
                       gpointer self);
    void Decide(const OfferedKey& offered);
    // The one way to the program's key answers: nothing once ShutDown has let go of it.
    void Answer(KeyTicket ticket, bool consumed) const;
    // Whether atk-bridge's connection is up now; BusAlive also remembers when it is not, so
    // that keys are no longer wanted.
    bool Connected() const;
    bool BusAlive();
    bool Stopping() const;
    void Wake();
    // AccessSignals.cpp: takes the checked tree in and tells clients what changed.
    void Apply(std::shared_ptr<const CheckedTree> checked);
    void Emit(const Change& change);

    // Constant after construction.
    // The program's calls (AccessStart's), made only under fProgramLock.
    const std::function<bool(const Request&)> fPerform;
    const std::function<void(KeyTicket, bool)> fKeyDecided;
    const std::string fToolkitName;
    const std::string fToolkitVersion;
    int fWakeFd = -1;
    std::thread fThread;

    // What other threads hand over.
    mutable platform::Mutex fLock;
    std::condition_variable fApplied;
    std::shared_ptr<const CheckedTree> fPending GUARDED_BY(fLock);
    uint64_t fPublishedCount GUARDED_BY(fLock) = 0;
    uint64_t fAppliedCount GUARDED_BY(fLock) = 0;
    std::deque<OfferedKey> fKeys GUARDED_BY(fLock);
    bool fStopping GUARDED_BY(fLock) = false;
    bool fFollow GUARDED_BY(fLock) = false;   // a bus was announced since the thread last looked
    bool fStopped GUARDED_BY(fLock) = false;  // the thread has ended, or never started

    // Held while the program is called: once ShutDown has set fProgramGone, no call reaches the
    // program, whatever the thread still does.
    mutable platform::Mutex fProgramLock;
    bool fProgramGone GUARDED_BY(fProgramLock) = false;

    std::atomic<int> fKeyListenerCount{0};
    std::atomic<uint64_t> fBadCalls{0};  // client calls refused by the bridge, not logged
    std::atomic<bool> fBusGone{false};   // the accessibility bus has gone: no key is asked about
    platform::Mutex fShutDownLock;       // one ShutDown at a time
    bool fShutDown GUARDED_BY(fShutDownLock) = false;

    // The module's thread only.
    GMainLoop* fLoop = nullptr;
    DBusConnection* fBus = nullptr;               // atk-bridge's connection, one reference of ours
    std::shared_ptr<const CheckedTree> fChecked;  // the tree taken in last, with its index
    Registry fObjects;
    AtkObject* fRoot = nullptr;
    std::map<guint, std::pair<AtkKeySnoopFunc, gpointer>> fKeyListeners;
    guint fNextKeyListener = 1;
    // A pending AnnounceCurrent, or 0, with the active window and focus when it was asked for.
    guint fAnnounceSource = 0;
    NodeId fAnnounceWindow = 0;
    NodeId fAnnounceFocus = 0;
};

// The one running module: ATK's global hooks carry no data of their own. Set before its thread
// starts and cleared by that thread as it ends; read on that thread only.
extern Module* gModule;

inline const Node* NodeOf(gpointer object) {
    return gModule ? gModule->Find(IdOf(object)) : nullptr;
}

}  // namespace quorell_access

#endif
