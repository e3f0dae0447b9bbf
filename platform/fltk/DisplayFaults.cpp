// FLTK keeps each window's X ids, the window's and its back buffer's, in Fl_X, which it shows
// only to code that asks for its internals.
#define FL_INTERNALS
#include "DisplayFaults.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/extensions/render.h>

#include <array>
#include <cstdio>

#include "internal/Diagnostics.h"

namespace platform {
namespace {

// Ids of our windows and back buffers that another client destroyed. Requests that were on their
// way fail, and so does the toolkit's own clean-up when it closes the window (it destroys the
// window and frees the back buffer again): those failures are expected, and nobody's fault.
// A few ids are plenty: each is only met in the moments after its window went.
constexpr size_t kGoneIds = 32;
// Xlib's error handler and the toolkit's event handlers run in the thread that holds the
// toolkit lock: these belong to that lock.
std::array<XID, kGoneIds> gGone{};
size_t gNextGone = 0;

bool IsGone(XID id) {
    if (id == 0) return false;
    for (XID gone : gGone) {
        if (gone == id) return true;
    }
    return false;
}

void NoteGone(XID id) {
    if (id == 0 || IsGone(id)) return;
    gGone[gNextGone] = id;
    gNextGone = (gNextGone + 1) % kGoneIds;
}

// The RENDER extension's request and error codes, looked up at the first window destroyed by
// another client (0 before): the text drawing's picture of that window went with it, and the
// toolkit frees it again when it next draws elsewhere. Only the main thread writes them, with the
// toolkit lock held; the error handler reads them with the lock.
int gRenderRequest = 0;
int gRenderFirstError = 0;

bool IsFreeOfGonePicture(const XErrorEvent* error) {
    return gRenderRequest != 0 && error->request_code == gRenderRequest &&
           error->minor_code == X_RenderFreePicture &&
           error->error_code == gRenderFirstError + BadPicture;
}

void NoteGone(const Fl_X* window) {
    NoteGone(window->xid);
    NoteGone(window->other_xid);  // the back buffer goes with its window
}

// The toolkit's window that `id` belongs to, as window or back buffer; null for any other id.
const Fl_X* HolderOf(XID id) {
    for (const Fl_X* window = Fl_X::first; window; window = window->next) {
        if (window->xid == id || window->other_xid == id) return window;
    }
    return nullptr;
}

// Sees every event before the toolkit, which then closes the window as from its close button.
int NoteDestroyedWindow(void* event, void*) {
    const XEvent* xevent = static_cast<const XEvent*>(event);
    if (xevent->type != DestroyNotify) return 0;
    // Only windows the toolkit still holds: it lets go of a window before it destroys it itself.
    const Fl_Window* window = fl_find(xevent->xdestroywindow.window);
    if (window == nullptr || Fl_X::i(window) == nullptr) return 0;
    NoteGone(Fl_X::i(window));
    if (gRenderRequest == 0) {
        // A round trip, once, here where requests are allowed (never in the error handler).
        int firstEvent = 0;
        if (!XQueryExtension(fl_display, "RENDER", &gRenderRequest, &firstEvent,
                             &gRenderFirstError)) {
            gRenderRequest = -1;  // never matches a request
        }
    }
    return 0;
}

// Xlib's own handler ends the program on any error. Here the program goes on, as FLTK's own
// programs do: a failed request costs at most a piece of drawing.
int ReportProtocolError(Display* display, XErrorEvent* error) {
    const XID id = error->resourceid;
    if (IsGone(id) || IsFreeOfGonePicture(error)) return 0;
    // A window destroyed by another client fails requests before its DestroyNotify is read:
    // errors are handled as they arrive, events only when the toolkit gets to them.
    const bool noSuchWindow = error->error_code == BadWindow || error->error_code == BadDrawable ||
                              error->error_code >= FirstExtensionError;  // the back buffer's
    if (noSuchWindow) {
        if (const Fl_X* holder = HolderOf(id)) {
            NoteGone(holder);
            return 0;
        }
    }
    // Both texts come from Xlib's tables: no request is made, as none may be in this handler.
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    char code[16];
    std::snprintf(code, sizeof code, "%d", error->request_code);
    char request[64];
    XGetErrorDatabaseText(display, "XRequest", code, code, request, sizeof request);
    Report("X error: %s in request %s (%d.%d) on 0x%lx", text, request, error->request_code,
           error->minor_code, id);
    return 0;
}

// Xlib calls this when the connection breaks (the server ended, or a client such as xkill
// closed it) and ends the program itself if it returns; nothing can go on without the display.
int ExitOnLostDisplay(Display* display) {
    ExitFatally("lost the connection to the display %s", DisplayString(display));
}

}  // namespace

void InstallDisplayFaultHandlers() {
    XSetErrorHandler(ReportProtocolError);
    XSetIOErrorHandler(ExitOnLostDisplay);
    Fl::add_system_handler(NoteDestroyedWindow, nullptr);
}

}  // namespace platform
