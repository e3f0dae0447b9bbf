// Private: what the toolkit and the libraries beneath it ask the X server while the program
// starts, asked in one go instead of one question at a time: the atoms it interns, and (by the
// layer's own XQueryExtension, beside it) the extensions. It changes no atom and no answer.
#ifndef QUORELL_PLATFORM_FLTK_ATOMS_H
#define QUORELL_PLATFORM_FLTK_ATOMS_H

#include <X11/Xlib.h>

namespace platform {

// Main thread, before fl_open_display(display). Waits for the server's one reply. Xlib keeps the
// answers in its per-display cache, so the toolkit's own one-at-a-time calls no longer wait.
void InternToolkitAtomsAndWait(Display* display);

}  // namespace platform

#endif
