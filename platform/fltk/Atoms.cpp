#include "Atoms.h"

#include <iterator>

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

}  // namespace platform
