// Private: the X atoms the toolkit interns while it opens the display and shows a window, asked
// for in one request beforehand. Xlib keeps the answers in its per-display cache, so the toolkit's
// own one-at-a-time calls no longer wait for the server. It changes no atom and no value.
#ifndef QUORELL_PLATFORM_FLTK_ATOMS_H
#define QUORELL_PLATFORM_FLTK_ATOMS_H

#include <X11/Xlib.h>

namespace platform {

// Main thread, before fl_open_display(display). Waits for the server's one reply.
void InternToolkitAtomsAndWait(Display* display);

}  // namespace platform

#endif
