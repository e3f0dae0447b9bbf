#include "AccessHooks.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>
#include <memory>
#include <string>

#include "../internal/AccessBusWatch.h"
#include "../internal/AccessLoader.h"
#include "AccessProducer.h"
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
        PostToMainThread([request] { AccessCarryOut(request); });
        return true;
    });
    // The first tree is built by the main loop's next turn, which nothing else may bring soon.
    watches.loader->SetLoadedHandler([](double) { WakeMainThread(); });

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
    watches.started = false;
}

AccessLoader* Accessibility() {
    return TheWatches().loader.get();
}

}  // namespace platform
