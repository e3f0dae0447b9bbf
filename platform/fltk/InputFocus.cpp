#include "InputFocus.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr long kSourceApplication = 1;  // _NET_ACTIVE_WINDOW from an application, not a pager
constexpr size_t kStartupChunk = 20;    // the bytes of text one startup-info message carries

Window Root() {
    return RootWindow(fl_display, fl_screen);
}

// Whether the window manager has said, on the root window, that it takes _NET_ACTIVE_WINDOW.
bool TakesActiveWindow() {
    const Atom supported = XInternAtom(fl_display, "_NET_SUPPORTED", False);
    const Atom active = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, Root(), supported, 0, 4096, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success) {
        return false;
    }
    bool found = false;
    if (data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);  // longs, as Xlib gives
        found = std::find(atoms, atoms + count, active) != atoms + count;
    }
    if (data) XFree(data);
    return found;
}

bool CanBeSeen(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(fl_display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// A window of our own that is never mapped: what a timestamp or a startup message needs.
Window HelperWindow(long events) {
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.event_mask = events;
    return XCreateWindow(fl_display, Root(), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
}

// The number after the last "_TIME" of a startup id ("launcher-1234-host-quorell-0_TIME5678"),
// or 0 when there is none.
unsigned long StartupTime(const std::string& id) {
    const size_t at = id.rfind("_TIME");
    if (at == std::string::npos) return 0;
    const std::string digits = id.substr(at + 5);
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const unsigned long long time = std::strtoull(digits.c_str(), nullptr, 10);
    return time <= 0xffffffffull ? static_cast<unsigned long>(time) : 0;  // server times are 32-bit
}

}  // namespace

bool WindowManagerRuns() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(fl_display, Root(), &attributes) &&
           (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}

void ActivateWindow(Fl_Window* window, unsigned long userTime) {
    const Window xid = window && window->shown() ? fl_xid(window) : 0;
    if (xid == 0) return;
    if (WindowManagerRuns() && TakesActiveWindow()) {
        // The window manager alone may move the focus between programs; it lets a program the
        // user has just started take it from another one, which this time shows.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xid;
        event.xclient.message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = kSourceApplication;
        event.xclient.data.l[1] = static_cast<long>(userTime);
        event.xclient.data.l[2] = None;  // the launch has no window of its own that was active
        XSendEvent(fl_display, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        // Nobody else gives the focus: a window that cannot be seen cannot take it.
        XRaiseWindow(fl_display, xid);
        if (CanBeSeen(xid)) {
            XSetInputFocus(fl_display, xid, RevertToParent, userTime ? userTime : CurrentTime);
        }
    }
    XFlush(fl_display);
}

unsigned long LaunchUserTime(const std::string& startupId) {
    if (const unsigned long time = StartupTime(startupId)) return time;
    // A property change is stamped with the server's time: appending nothing to a property of a
    // window of our own changes nothing and tells the time.
    const Window helper = HelperWindow(PropertyChangeMask);
    const unsigned char nothing[4] = {};
    XChangeProperty(fl_display, helper, XInternAtom(fl_display, "TIMESTAMP", False), XA_INTEGER, 32,
                    PropModeAppend, nothing, 0);
    XEvent event;
    XWindowEvent(fl_display, helper, PropertyChangeMask, &event);
    XDestroyWindow(fl_display, helper);
    return event.xproperty.time;
}

void CompleteStartup(const std::string& startupId) {
    if (startupId.empty()) return;
    // The message's text, with the value quoted: remove: ID="..." and a NUL.
    std::string text = "remove: ID=\"";
    for (char c : startupId) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    text += "\"";
    text += '\0';
    const Window helper = HelperWindow(0);
    const Atom begin = XInternAtom(fl_display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(fl_display, "_NET_STARTUP_INFO", False);
    for (size_t at = 0; at < text.size(); at += kStartupChunk) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = helper;
        event.xclient.message_type = at == 0 ? begin : more;
        event.xclient.format = 8;
        const size_t length = std::min(kStartupChunk, text.size() - at);
        std::memcpy(event.xclient.data.b, text.data() + at, length);
        XSendEvent(fl_display, Root(), False, PropertyChangeMask, &event);
    }
    XDestroyWindow(fl_display, helper);
    XFlush(fl_display);
}

}  // namespace platform
