#include "Atoms.h"

#include "internal/Mutex.h"

#include <X11/Xlib-xcb.h>
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

// Xlib's hook for a display that closes. Its declaration is in the header for writers of
// extension libraries (Xlibint.h), whose min and max macros break the C++ library's headers.
extern "C" {
using CloseDisplayHook = int (*)(Display*, XExtCodes*);
CloseDisplayHook XESetCloseDisplay(Display* display, int extension, CloseDisplayHook hook);
}

namespace platform {
namespace {

// Those FLTK 1.3 interns in fl_open_display(), in its order, and the one Xlib interns when a
// window is first shown. A name missing here only costs its own round trip later; one the toolkit
// never asks for only costs its few bytes in the single request.
const char* const kToolkitAtoms[] = {
    "WM_DELETE_WINDOW",
    "WM_PROTOCOLS",
    "_MOTIF_WM_HINTS",
    "TARGETS",
    "CLIPBOARD",
    "TIMESTAMP",
    "PRIMARY_TIMESTAMP",
    "CLIPBOARD_TIMESTAMP",
    "XdndAware",
    "XdndSelection",
    "XdndEnter",
    "XdndTypeList",
    "XdndPosition",
    "XdndLeave",
    "XdndDrop",
    "XdndStatus",
    "XdndActionCopy",
    "XdndFinished",
    "text/uri-list",
    "text/plain;charset=UTF-8",
    "text/plain;charset=utf-8",
    "text/plain",
    "TEXT",
    "COMPOUND_TEXT",
    "UTF8_STRING",
    "image/bmp",
    "image/png",
    "INCR",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_FULLSCREEN_MONITORS",
    "_NET_WORKAREA",
    "_NET_WM_ICON",
    "_NET_ACTIVE_WINDOW",
    "WM_LOCALE_NAME",
};
constexpr int kToolkitAtomCount = static_cast<int>(std::size(kToolkitAtoms));

}  // namespace

void InternToolkitAtomsAndWait(Display* display) {
    Atom atoms[kToolkitAtomCount];
    // False, as the toolkit asks: the atoms are created when missing, as they would be anyway.
    // Xlib's prototype takes the names as non-const; it does not write to them.
    XInternAtoms(display, const_cast<char**>(kToolkitAtoms), kToolkitAtomCount, False, atoms);
}

namespace {

// The extensions a start asks about, in the order they are asked. The first of them sends the
// whole list at once and waits once; every later one is answered from those replies. A name
// nobody asks costs only its bytes in that flight; one missing here only its own round trip.
const char* const kStartExtensions[] = {
    "XKEYBOARD",                // Xlib, as it opens the display
    "XFIXES",                   // the toolkit, as it opens the display
    "RANDR",                    // the RandR library, which the toolkit loads then
    "Generic Event Extension",  // which RandR's events need
    "RENDER",                   // Xft's first look at the screen
    "XINERAMA",                 // the toolkit's count of screens
    "DOUBLE-BUFFER",            // the double-buffered window's first flush, after the map
};
constexpr int kStartExtensionCount = static_cast<int>(std::size(kStartExtensions));

// The server's reply to one QueryExtension, as Xlib hands it on.
struct ExtensionAnswer {
    bool replied = false;  // else Xlib asks again itself, and meets the fault itself
    bool present = false;
    int majorOpcode = 0;
    int firstEvent = 0;
    int firstError = 0;
};

// One connection's answers. They hold for its whole life (a server's extensions do not change
// under a client) and for no other: a display that closes is forgotten (ForgetAnswers), since the
// next one opened may have the same address and another server behind it.
struct DisplayAnswers {
    Display* display = nullptr;
    ExtensionAnswer answers[kStartExtensionCount];
};

// Any thread asks. Made once and never destroyed: a display may close while the process exits,
// after the static destructors.
Mutex& gAnswersLock = *new Mutex;
std::vector<DisplayAnswers>& gAnswers GUARDED_BY(gAnswersLock) = *new std::vector<DisplayAnswers>;

int StartExtensionIndex(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < kStartExtensionCount; ++i) {
        if (std::strcmp(name, kStartExtensions[i]) == 0) return i;
    }
    return -1;
}

const DisplayAnswers* FindAnswers(Display* display) REQUIRES(gAnswersLock) {
    for (const DisplayAnswers& known : gAnswers) {
        if (known.display == display) return &known;
    }
    return nullptr;
}

// Xlib calls it as the display closes, before the connection goes.
int ForgetAnswers(Display* display, XExtCodes*) {
    MutexLock hold(gAnswersLock);
    gAnswers.erase(
        std::remove_if(gAnswers.begin(), gAnswers.end(),
                       [display](const DisplayAnswers& known) { return known.display == display; }),
        gAnswers.end());
    return 0;
}

// Sends a QueryExtension for every name of the list, then waits for the replies: one round trip.
// A reply that does not come (a broken connection) leaves its answer to Xlib.
DisplayAnswers AskServerAndWait(Display* display) {
    DisplayAnswers asked;
    asked.display = display;
    xcb_connection_t* connection = XGetXCBConnection(display);
    if (connection == nullptr || xcb_connection_has_error(connection)) return asked;
    xcb_query_extension_cookie_t cookies[kStartExtensionCount];
    for (int i = 0; i < kStartExtensionCount; ++i) {
        const char* name = kStartExtensions[i];
        cookies[i] =
            xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(name)), name);
    }
    for (int i = 0; i < kStartExtensionCount; ++i) {
        xcb_generic_error_t* error = nullptr;
        xcb_query_extension_reply_t* reply =
            xcb_query_extension_reply(connection, cookies[i], &error);
        std::free(error);
        if (reply == nullptr) continue;
        asked.answers[i] = {true, reply->present != 0, reply->major_opcode, reply->first_event,
                            reply->first_error};
        std::free(reply);
    }
    return asked;
}

// Any thread; the caller holds no lock of Xlib's (XQueryExtension takes it itself). False where
// Xlib must answer. The layer's lock is not held while Xlib or the server is asked: both take
// Xlib's display lock, which a thread in XLockDisplay may hold while it waits here for the layer's.
bool AnswerExtensionQuery(Display* display, int index, ExtensionAnswer& answer) {
    {
        MutexLock hold(gAnswersLock);
        if (const DisplayAnswers* known = FindAnswers(display)) {
            answer = known->answers[index];
            return answer.replied;
        }
    }
    // The hook first: answers that could not be forgotten must not be kept.
    XExtCodes* codes = XAddExtension(display);
    if (codes == nullptr) return false;
    XESetCloseDisplay(display, codes->extension, ForgetAnswers);
    const DisplayAnswers asked = AskServerAndWait(display);
    MutexLock hold(gAnswersLock);
    // Two threads may have asked at once; the answers are the same server's, so the first stays.
    const DisplayAnswers* kept = FindAnswers(display);
    if (kept == nullptr) {
        gAnswers.push_back(asked);
        kept = &gAnswers.back();
    }
    answer = kept->answers[index];
    return answer.replied;
}

}  // namespace

}  // namespace platform

// Every library's question about an extension comes here first (this definition comes before
// Xlib's for every caller in the process, Xlib's own XInitExtension included). The names of the
// start's list are answered from their one flight of requests; any other name, and any of them
// that got no reply, Xlib asks the server about itself. Either way the answer is the server's.
extern "C" Bool XQueryExtension(Display* display, const char* name, int* majorOpcode,
                                int* firstEvent, int* firstError) {
    const int index = platform::StartExtensionIndex(name);
    platform::ExtensionAnswer answer;
    if (display != nullptr && index >= 0 &&
        platform::AnswerExtensionQuery(display, index, answer)) {
        *majorOpcode = answer.majorOpcode;
        *firstEvent = answer.firstEvent;
        *firstError = answer.firstError;
        return answer.present ? True : False;
    }
    // Looked up only here, at the first question Xlib must answer: a start asks none.
    using Function = Bool (*)(Display*, const char*, int*, int*, int*);
    static const auto xlib = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "XQueryExtension"));
    return xlib != nullptr ? xlib(display, name, majorOpcode, firstEvent, firstError) : False;
}
