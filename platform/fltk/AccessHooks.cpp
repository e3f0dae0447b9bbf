#include "AccessHooks.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <deque>
#include <memory>
#include <string>

#include "../internal/AccessBusWatch.h"
#include "../internal/AccessLoader.h"
#include "AccessProducer.h"
#include "MenuState.h"
#include "Toolkit.h"

namespace platform {
namespace {

// All of this belongs to the main thread, the toolkit's.
struct Watches {
    std::unique_ptr<AccessLoader> loader;
    std::unique_ptr<AccessBusWatch> bus;
    Atom busProperty = None;
    bool started = false;
};

Watches& TheWatches() {
    static Watches watches;
    return watches;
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

void BusReadable(int fd, void*) {
    Watches& watches = TheWatches();
    // Read every time: nested loops (an alert's) call this too, and a descriptor left readable
    // would wake them again at once.
    if (!watches.bus || !watches.bus->Read()) {
        Fl::remove_fd(fd);
        watches.bus.reset();
        return;
    }
    watches.loader->SetAnnounced(AccessLoader::Source::kSessionBus, watches.bus->Announced());
}

bool RootHasBusProperty() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), TheWatches().busProperty,
                           0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return status == Success && type != None;
}

int RootPropertyChanged(void* event, void*) {
    const XEvent* x = static_cast<const XEvent*>(event);
    Watches& watches = TheWatches();
    if (x->type == PropertyNotify && x->xproperty.atom == watches.busProperty &&
        x->xproperty.window == RootWindow(fl_display, fl_screen)) {
        watches.loader->SetAnnounced(AccessLoader::Source::kRootWindow,
                                     x->xproperty.state == PropertyNewValue);
    }
    return 0;  // the toolkit still sees every event
}

// Keys reach a screen reader before the program: a key it takes (a command of its own) never
// reaches the program. Asking takes a round trip to the accessibility side, which the toolkit's
// thread never waits for: the key is held, and so is every key and click behind it, so that
// input keeps its order, while the loop goes on; the answer (or the time limit) delivers or drops
// it. With nobody asking for keys, input goes straight through.
constexpr double kKeyAnswerLimit = 0.1;  // seconds: a reader slower than this loses its say

struct HeldInput {
    XEvent event;
    access::KeyTicket ticket = 0;  // 0: not offered, only held behind one that is
    bool decided = false;
    bool consumed = false;
};

struct Keys {
    std::deque<HeldInput> held;
    access::KeyTicket nextTicket = 1;
    bool replaying = false;  // the next event the handler sees is one being delivered
};

Keys& TheKeys() {
    static Keys keys;
    return keys;
}

bool IsInput(const XEvent& event) {
    return event.type == KeyPress || event.type == KeyRelease || event.type == ButtonPress ||
           event.type == ButtonRelease;
}

// The key as ATK describes it: its text where it types a visible character (or with Ctrl), else
// the key's name ("space", "Tab"), which screen readers match their commands against.
access::KeyEvent KeyEventOf(const XEvent& event) {
    XKeyEvent key = event.xkey;
    char text[32] = {};
    KeySym keysym = NoSymbol;
    const int length = XLookupString(&key, text, sizeof text - 1, &keysym, nullptr);
    access::KeyEvent out;
    out.press = event.type == KeyPress;
    out.keysym = static_cast<uint32_t>(keysym);
    out.keycode = static_cast<uint16_t>(key.keycode);
    out.modifiers = key.state;
    out.time = static_cast<uint32_t>(key.time);
    const bool visible = length == 1 && std::iswgraph(static_cast<unsigned char>(text[0]));
    if (length > 0 && (visible || (key.state & ControlMask))) {
        out.text.assign(text, static_cast<size_t>(length));
    } else if (const char* name = XKeysymToString(keysym)) {
        out.text = name;
    }
    return out;
}

void DeliverDecided() {
    Keys& keys = TheKeys();
    while (!keys.held.empty() && keys.held.front().decided) {
        const HeldInput input = keys.held.front();
        keys.held.pop_front();  // first: a delivery may run a loop of its own that comes here
        if (input.consumed) continue;
        keys.replaying = true;
        fl_handle(input.event);
        keys.replaying = false;
    }
}

void KeyAnswered(access::KeyTicket ticket, bool consumed);

void KeyTimedOut(void* ticket) {
    KeyAnswered(static_cast<access::KeyTicket>(reinterpret_cast<uintptr_t>(ticket)), false);
}

void KeyAnswered(access::KeyTicket ticket, bool consumed) {
    for (HeldInput& input : TheKeys().held) {
        if (input.ticket != ticket || input.decided) continue;
        input.decided = true;
        input.consumed = consumed;
        Fl::remove_timeout(KeyTimedOut, reinterpret_cast<void*>(static_cast<uintptr_t>(ticket)));
        break;
    }
    DeliverDecided();  // an answer that came too late finds nothing and changes nothing
}

int InputArrived(void* event, void*) {
    Keys& keys = TheKeys();
    if (static_cast<const XEvent*>(event)->type != MotionNotify) AccessMayHaveChanged();
    if (keys.replaying) {
        keys.replaying = false;
        return 0;
    }
    const XEvent& x = *static_cast<const XEvent*>(event);
    if (!IsInput(x)) return 0;
    AccessLoader* loader = TheWatches().loader.get();
    access::AccessModule* module = loader ? loader->Module() : nullptr;
    const bool offer = (x.type == KeyPress || x.type == KeyRelease) && module &&
                       module->WantsKeys() && fl_find(x.xkey.window) != nullptr;
    if (!offer && keys.held.empty()) return 0;
    HeldInput input;
    input.event = x;
    input.decided = true;
    if (offer) {
        const access::KeyTicket ticket = keys.nextTicket++;
        if (module->OfferKey(ticket, KeyEventOf(x))) {
            input.ticket = ticket;
            input.decided = false;
            Fl::add_timeout(kKeyAnswerLimit, KeyTimedOut,
                            reinterpret_cast<void*>(static_cast<uintptr_t>(ticket)));
        }
    }
    keys.held.push_back(input);
    DeliverDecided();
    return 1;  // held: the toolkit sees it when it is delivered
}

}  // namespace

void AccessWindowShown() {
#ifdef QUORELL_ACCESS_DIR
    Watches& watches = TheWatches();
    if (watches.started || fl_display == nullptr) return;
    watches.started = true;
    const std::string version = std::to_string(FL_MAJOR_VERSION) + "." +
                                std::to_string(FL_MINOR_VERSION) + "." +
                                std::to_string(FL_PATCH_VERSION);
    watches.loader = std::make_unique<AccessLoader>(AccessLoader::ModulePaths(QUORELL_ACCESS_DIR),
                                                    "FLTK", version);
    // The module's thread may not wait for the toolkit: its requests become tasks of the main
    // thread, carried out there in order with the clicks and keys around them.
    watches.loader->SetRequestHandler([](const access::Request& request) {
        // The lists keep one item selected: no click or key takes a selection away, so neither
        // does a client (as single-selection lists elsewhere refuse it).
        if (request.kind == access::RequestKind::kDeselectChild ||
            request.kind == access::RequestKind::kClearSelection) {
            return false;
        }
        PostToMainThread([request] { AccessCarryOut(request); });
        return true;
    });
    watches.loader->SetKeyHandler([](access::KeyTicket ticket, bool consumed) {
        PostToMainThread([ticket, consumed] { KeyAnswered(ticket, consumed); });
    });
    // The first tree is built by the main loop's next turn, which nothing else may bring soon.
    watches.loader->SetLoadedHandler([](double) {
        AccessMayHaveChanged();
        WakeMainThread();
    });
    // An open menu's highlight follows the pointer: the one change a pointer move makes.
    SetMenuChangeHook([](const MenuBarState&) { AccessMayHaveChanged(); });
    Fl::add_system_handler(InputArrived, nullptr);

    // The root window: a property set later (a screen reader started after us) is seen too.
    const Window root = RootWindow(fl_display, fl_screen);
    watches.busProperty = XInternAtom(fl_display, "AT_SPI_BUS", False);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, root, &attributes)) {
        XSelectInput(fl_display, root, attributes.your_event_mask | PropertyChangeMask);
    }
    Fl::add_system_handler(RootPropertyChanged, nullptr);
    if (RootHasBusProperty()) {
        watches.loader->SetAnnounced(AccessLoader::Source::kRootWindow, true);
    }

    const std::string address = SessionBusAddress();
    watches.bus = AccessBusWatch::Connect(address.c_str());
    if (watches.bus) Fl::add_fd(watches.bus->fd(), FL_READ, BusReadable, nullptr);
#endif
}

void AccessQuit() {
    Watches& watches = TheWatches();
    if (!watches.started) return;
    if (watches.bus) Fl::remove_fd(watches.bus->fd());
    watches.bus.reset();
    Fl::remove_system_handler(RootPropertyChanged);
    if (watches.loader) watches.loader->ShutDown();
    // Whatever is still held goes to the program now, in order: nobody answers any more.
    Fl::remove_system_handler(InputArrived);
    for (HeldInput& input : TheKeys().held) {
        if (input.ticket) {
            Fl::remove_timeout(KeyTimedOut,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(input.ticket)));
        }
        input.decided = true;
    }
    DeliverDecided();
    watches.started = false;
}

AccessLoader* Accessibility() {
    return TheWatches().loader.get();
}

}  // namespace platform
