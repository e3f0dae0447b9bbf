// The program's side of accessibility has one owner, AccessSide below: the side for a bus, the
// loader and its module, the keys held for a screen reader, the memory of the trees (ids, the
// published tree and who described each node) and the flag that something may have changed.
//
// Lifetime: the owner is made on first use and lives until the process ends, so that a window's
// thread may mark a change at any time, also while the program quits. Its side start at the
// first window shown (AccessWindowShown) and end here, in AccessQuit, when the application's loop
// ends: the module leaves the bus and its thread is joined, held input is delivered, and no
// module call reaches the program afterwards. Everything but the flag belongs to the main thread.
#include "AccessHooks.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "AccessProducer.h"
#include "KeyText.h"
#include "access/contract/AccessTree.h"
#include "access/program/AccessBusWatch.h"
#include "access/program/AccessLoader.h"
#include "fltk/Toolkit.h"
#include "fltk/menus/MenuState.h"
#include "internal/Diagnostics.h"

namespace platform {
namespace {

// Keys reach a screen reader before the program: a key it takes (a command of its own) never
// reaches the program. Asking takes a round trip to the accessibility side, which the toolkit's
// thread never waits for: the key is held, and so is every key and click behind it, so that
// input keeps its order, while the loop goes on; the answer (or the time limit) delivers or drops
// it. With nobody asking for keys, input goes straight through. A reader slower than the
// contract's limit loses its say.
constexpr double kKeyAnswerLimit = access::kKeyAnswerLimitMs / 1000.0;  // seconds, as FLTK counts

struct HeldInput {
    XEvent event;
    access::KeyTicket ticket = 0;  // 0: not offered, only held behind one that is
    bool decided = false;
    bool consumed = false;
};

class AccessSide {
public:
    // Any thread.
    void MayHaveChanged() { fMayHaveChanged.store(true); }
    bool TakeMayHaveChanged() { return fMayHaveChanged.exchange(false); }

    // Main thread: the published tree and who described its nodes, built anew when something
    // may have changed; false when the module does not run.
    bool PublishIfChanged();
    bool CarryOut(const access::Request& request,
                  const std::shared_ptr<const access::Tree>& checkedOn);
    // Main thread, at the end: the trees' memory goes before the windows it points into.
    void Forget() {
        fPublished = {};
        fChecked.reset();
        fAlive.clear();
        fReuse.reset();
    }

    // The main thread's, from the first window shown to AccessQuit.
    std::unique_ptr<AccessLoader> loader;
    std::unique_ptr<AccessBusWatch> bus;
    Atom busProperty = None;
    bool started = false;
    bool refusalTold = false;    // a bus of another user is refused in one line, once
    bool transportTold = false;  // ... and so is an address that is not only local sockets
    std::deque<HeldInput> held;
    access::KeyTicket nextTicket = 1;
    bool replaying = false;  // the next event the handler sees is one being delivered

private:
    // The main thread's. What a build leaves for the next is kept while the module runs: only
    // then are the windows' drawings noted.
    AccessMemory fMemory;
    std::unique_ptr<AccessReuse> fReuse;
    AccessSnapshot fPublished;
    // fPublished's tree as the loader checked it (the same tree, or its copy in valid UTF-8),
    // with the index that check made: requests are checked again against it.
    std::shared_ptr<const access::CheckedTree> fChecked;
    std::unordered_map<const Fl_Widget*, std::unique_ptr<Fl_Widget_Tracker>> fAlive;
    // Any thread. Pointer moves come by the hundred a second and change nothing of the tree by
    // themselves; only after something else may the tree be built again.
    std::atomic<bool> fMayHaveChanged{true};
};

AccessSide& Side() {
    static AccessSide side;
    return side;
}

bool AccessSide::PublishIfChanged() {
    if (loader == nullptr || loader->Module() == nullptr) return false;
    if (!TakeMayHaveChanged()) return true;
    if (fReuse == nullptr) {
        fReuse = std::make_unique<AccessReuse>();
        // A window drawn in a wait of the toolkit's own (a timer's key delivery, a nested
        // loop) has the loop turn again to tell it.
        fReuse->SetWake([] {
            AccessMayHaveChanged();
            WakeMainThread();
        });
    }
    // What the windows are about to draw says which parts changed; drawn now, it is not told
    // twice. Only those parts are described again.
    fReuse->DrawPending();
    if (!fReuse->MayDiffer()) return true;
    AccessSnapshot built = AccessBuild(fMemory, *fReuse).Run();
    // An equal tree has the same nodes of the same things: the targets kept are as good.
    if (fPublished.tree && !built.changed) return true;
    fPublished = std::move(built);
    fAlive.clear();
    for (const auto& [id, target] : fPublished.targets) {
        if (fAlive.count(target.widget)) continue;
        fAlive.emplace(target.widget,
                       std::make_unique<Fl_Widget_Tracker>(const_cast<Fl_Widget*>(target.widget)));
    }
    fChecked = loader->Publish(fPublished.tree);
    return true;
}

bool AccessSide::CarryOut(const access::Request& request,
                          const std::shared_ptr<const access::Tree>& checkedOn) {
    // Against what is shown now: whatever changed since the last turn of the loop is
    // published first, and the target is looked up in that tree. The request was checked
    // against the latest tree when it came; a tree published since may have changed what it
    // means (a button no longer enabled), so against that one it is checked again.
    if (!PublishIfChanged() || !fPublished.tree || !fChecked) return false;
    if (fChecked->tree != checkedOn && !access::IsValidRequest(fChecked->index, request)) {
        return false;
    }
    const auto target = fPublished.targets.find(request.target);
    if (target == fPublished.targets.end()) return false;
    // A widget deleted since is no target: its part went with it.
    const auto alive = fAlive.find(target->second.widget);
    if (alive == fAlive.end() || alive->second->deleted()) return false;
    const auto child = fPublished.targets.find(request.child);
    const AccessTarget* childTarget = child == fPublished.targets.end() ? nullptr : &child->second;
    return target->second.part->Perform(request, target->second, childTarget);
}

// The session bus's address as libdbus finds it: the environment, else the user's runtime
// folder's "bus", which desktops with a user bus rely on.
std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        return std::string("unix:path=") + runtime + "/bus";
    }
    return {};
}

// `address` as shown in a line of stderr: another user may have written it, so in plain
// characters, and at most 200.
std::string Shown(const std::string& address) {
    std::string shown = address.substr(0, 200);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return shown;
}

// Whether the bus at `address` runs as this user: another user who may use the display (or the
// session's environment) must not get to read the window and press its buttons. A refusal is
// said once on stderr.
bool OwnBus(const char* what, const std::string& address, long user) {
    if (user < 0 || user == static_cast<long>(getuid())) return user >= 0;
    AccessSide& side = Side();
    if (!side.refusalTold) {
        side.refusalTold = true;
        Report("not using the %s at \"%s\": it belongs to user %ld, not to this one", what,
               Shown(address).c_str(), user);
    }
    return false;
}

// The one entry of an accessibility bus's address that may be handed on: a local socket that
// takes a connection, of this user's; empty when there is none. An address that names any
// other transport is refused whole, said once on stderr.
std::string UsableBus(const std::string& address) {
    if (address.empty()) return {};
    const AccessBusWatch::LocalBus bus = AccessBusWatch::CheckLocalBus(address);
    AccessSide& side = Side();
    if (!bus.refusal.empty()) {
        if (!side.transportTold) {
            side.transportTold = true;
            Report("not using the accessibility bus at \"%s\": %s", Shown(address).c_str(),
                   bus.refusal.c_str());
        }
        return {};
    }
    return OwnBus("accessibility bus", address, bus.user) ? bus.address : std::string();
}

// The session bus's own answer: where the accessibility bus is, checked before it is used.
void AnnounceSessionBus() {
    AccessSide& side = Side();
    const std::string usable = UsableBus(side.bus->AccessAddress());
    side.loader->SetAnnounced(AccessLoader::Source::kSessionBus, !usable.empty(), usable);
}

// The root window's AT_SPI_BUS as text; empty when it is not there or is no address's text.
std::string RootBusAddress() {
    constexpr long kLongestAddress = 1024;  // in 32-bit units, as X counts: 4 KiB
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen),
                                          Side().busProperty, 0, kLongestAddress, False, XA_STRING,
                                          &type, &format, &count, &after, &data);
    std::string address;
    if (status == Success && type == XA_STRING && format == 8 && after == 0 && data) {
        address.assign(reinterpret_cast<const char*>(data), count);
        address.erase(std::min(address.find('\0'), address.size()));
    }
    if (data) XFree(data);
    return address;
}

// The root window is asked only where there is no session bus to ask: libatspi would take the
// property first, and any client of the display may set it.
void AnnounceRootBus(bool set) {
    AccessSide& side = Side();
    if (side.bus) return;
    const std::string usable = UsableBus(set ? RootBusAddress() : std::string());
    side.loader->SetAnnounced(AccessLoader::Source::kRootWindow, !usable.empty(), usable);
}

// The bus that AT_SPI_BUS_ADDRESS names, where it does: a sandbox names its bus so, with nobody
// to announce it on the session bus or the root window. Checked as any other, and announced when
// it passes (then nothing else is watched: libatspi too would take it before anything else);
// otherwise one line says why not, and the others are asked as without it.
bool AnnounceEnvironmentBus() {
    const char* given = std::getenv("AT_SPI_BUS_ADDRESS");
    if (given == nullptr || *given == '\0') return false;
    const AccessBusWatch::LocalBus bus = AccessBusWatch::CheckLocalBus(given);
    std::string why = bus.refusal;
    if (why.empty() && bus.user < 0) why = "nothing there takes a connection";
    if (why.empty() && bus.user != static_cast<long>(getuid())) {
        why = "it belongs to user " + std::to_string(bus.user) + ", not to this one";
    }
    if (why.empty()) {
        Side().loader->SetAnnounced(AccessLoader::Source::kEnvironment, true, bus.address);
        return true;
    }
    Report("not using the accessibility bus that AT_SPI_BUS_ADDRESS names, \"%s\": %s",
           Shown(given).c_str(), why.c_str());
    return false;
}

void BusReadable(int fd, void*) {
    AccessSide& side = Side();
    // Read every time: nested loops (an alert's) call this too, and a descriptor left readable
    // would wake them again at once.
    const std::string before = side.bus ? side.bus->AccessAddress() : std::string();
    if (!side.bus || !side.bus->Read()) {
        Fl::remove_fd(fd);
        side.bus.reset();
        AnnounceRootBus(true);  // no session bus any more: the root window's word counts now
        return;
    }
    // Checked once for each address told, however much else the bus says.
    if (side.bus->AccessAddress() != before) AnnounceSessionBus();
}

int RootPropertyChanged(void* event, void*) {
    const XEvent* x = static_cast<const XEvent*>(event);
    AccessSide& side = Side();
    if (x->type == PropertyNotify && x->xproperty.atom == side.busProperty &&
        x->xproperty.window == RootWindow(fl_display, fl_screen)) {
        AnnounceRootBus(x->xproperty.state == PropertyNewValue);
    }
    return 0;  // the toolkit still sees every event
}

bool IsInput(const XEvent& event) {
    return event.type == KeyPress || event.type == KeyRelease || event.type == ButtonPress ||
           event.type == ButtonRelease;
}

// The key as ATK describes it: the character it types where that is visible, Ctrl or not, else
// the key's name ("space", "Tab"), which screen readers match their commands against. Only the
// keysym is taken from the lookup (Shift, Caps Lock and the keyboard's groups applied): its
// bytes are in the locale's character set, which D-Bus does not take, and with Ctrl they are a
// control code where a reader wants the letter.
access::KeyEvent KeyEventOf(const XEvent& event) {
    XKeyEvent key = event.xkey;
    KeySym keysym = NoSymbol;
    XLookupString(&key, nullptr, 0, &keysym, nullptr);
    access::KeyEvent out;
    out.press = event.type == KeyPress;
    out.keysym = static_cast<uint32_t>(keysym);
    out.keycode = static_cast<uint16_t>(key.keycode);
    out.modifiers = key.state;
    out.time = static_cast<uint32_t>(key.time);
    out.text = KeyText(out.keysym, XKeysymToString(keysym));
    return out;
}

void DeliverDecided() {
    AccessSide& side = Side();
    while (!side.held.empty() && side.held.front().decided) {
        const HeldInput input = side.held.front();
        side.held.pop_front();  // first: a delivery may run a loop of its own that comes here
        if (input.consumed) continue;
        side.replaying = true;
        fl_handle(input.event);
        side.replaying = false;
    }
}

void KeyAnswered(access::KeyTicket ticket, bool consumed);

void KeyTimedOut(void* ticket) {
    KeyAnswered(static_cast<access::KeyTicket>(reinterpret_cast<uintptr_t>(ticket)), false);
}

void KeyAnswered(access::KeyTicket ticket, bool consumed) {
    for (HeldInput& input : Side().held) {
        if (input.ticket != ticket || input.decided) continue;
        input.decided = true;
        input.consumed = consumed;
        Fl::remove_timeout(KeyTimedOut, reinterpret_cast<void*>(static_cast<uintptr_t>(ticket)));
        break;
    }
    DeliverDecided();  // an answer that came too late finds nothing and changes nothing
}

int InputArrived(void* event, void*) {
    AccessSide& side = Side();
    if (static_cast<const XEvent*>(event)->type != MotionNotify) AccessMayHaveChanged();
    if (side.replaying) {
        side.replaying = false;
        return 0;
    }
    const XEvent& x = *static_cast<const XEvent*>(event);
    if (!IsInput(x)) return 0;
    AccessLoader* loader = side.loader.get();
    access::AccessModule* module = loader ? loader->Module() : nullptr;
    const bool offer = (x.type == KeyPress || x.type == KeyRelease) && module &&
                       module->WantsKeys() && fl_find(x.xkey.window) != nullptr;
    if (!offer && side.held.empty()) return 0;
    HeldInput input;
    input.event = x;
    input.decided = true;
    if (offer) {
        const access::KeyTicket ticket = side.nextTicket++;
        if (module->OfferKey(ticket, KeyEventOf(x))) {
            input.ticket = ticket;
            input.decided = false;
            Fl::add_timeout(kKeyAnswerLimit, KeyTimedOut,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(ticket)));
        }
    }
    side.held.push_back(input);
    DeliverDecided();
    return 1;  // held: the toolkit sees it when it is delivered
}

}  // namespace

void AccessWindowShown() {
#ifdef QUORELL_ACCESS_DIR
    AccessSide& side = Side();
    if (side.started || fl_display == nullptr) return;
    side.started = true;
    const std::string version = std::to_string(FL_MAJOR_VERSION) + "." +
                                std::to_string(FL_MINOR_VERSION) + "." +
                                std::to_string(FL_PATCH_VERSION);
    side.loader = std::make_unique<AccessLoader>(AccessLoader::ModulePaths(QUORELL_ACCESS_DIR),
                                                 "FLTK", version);
    // The module's thread may not wait for the toolkit: its requests become tasks of the main
    // thread, carried out there in order with the clicks and keys around them.
    side.loader->SetRequestHandler(
        [](const access::Request& request, const std::shared_ptr<const access::Tree>& checkedOn) {
            PostToMainThread([request, checkedOn] { Side().CarryOut(request, checkedOn); });
            return true;
        });
    side.loader->SetKeyHandler([](access::KeyTicket ticket, bool consumed) {
        PostToMainThread([ticket, consumed] { KeyAnswered(ticket, consumed); });
    });
    // The first tree is built by the main loop's next turn, which nothing else may bring soon.
    side.loader->SetLoadedHandler([](double) {
        AccessMayHaveChanged();
        WakeMainThread();
    });
    // An open menu's highlight follows the pointer: the one change a pointer move makes. The
    // menu draws in a window of its own, so its bar is told.
    SetMenuChangeHook([](const MenuBarState& bar) {
        AccessMarkChanged(dynamic_cast<const Fl_Widget*>(&bar));
        AccessMayHaveChanged();
    });
    Fl::add_system_handler(InputArrived, nullptr);

    // The root window: a property set later (a screen reader started after us) is seen too.
    const Window root = RootWindow(fl_display, fl_screen);
    side.busProperty = XInternAtom(fl_display, "AT_SPI_BUS", False);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, root, &attributes)) {
        XSelectInput(fl_display, root, attributes.your_event_mask | PropertyChangeMask);
    }
    Fl::add_system_handler(RootPropertyChanged, nullptr);

    // A bus the environment names comes first, as libatspi takes it first.
    if (AnnounceEnvironmentBus()) return;
    // The session bus next, as the root window is asked only where there is none.
    const std::string address = SessionBusAddress();
    side.bus = AccessBusWatch::Connect(address.c_str());
    if (side.bus && !OwnBus("session bus", address, side.bus->PeerUser())) side.bus.reset();
    if (side.bus) {
        Fl::add_fd(side.bus->fd(), FL_READ, BusReadable, nullptr);
    } else {
        AnnounceRootBus(true);
    }
#endif
}

void AccessQuit() {
    AccessSide& side = Side();
    if (!side.started) return;
    if (side.bus) Fl::remove_fd(side.bus->fd());
    side.bus.reset();
    Fl::remove_system_handler(RootPropertyChanged);
    if (side.loader) side.loader->ShutDown();
    // Whatever is still held goes to the program now, in order: nobody answers any more.
    Fl::remove_system_handler(InputArrived);
    for (HeldInput& input : side.held) {
        if (input.ticket) {
            Fl::remove_timeout(KeyTimedOut,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(input.ticket)));
        }
        input.decided = true;
    }
    DeliverDecided();
    side.Forget();
    side.started = false;
}

void AccessMayHaveChanged() {
    Side().MayHaveChanged();
}

void AccessPublishIfChanged() {
    Side().PublishIfChanged();
}

AccessLoader* Accessibility() {
    return Side().loader.get();
}

}  // namespace platform
