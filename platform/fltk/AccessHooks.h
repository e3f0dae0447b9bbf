// Private: where the layer meets its accessibility module. After the first window is shown it
// watches for an accessibility bus (org.a11y.Bus on the session bus; the root window's
// AT_SPI_BUS only where there is no session bus), and loads the module onto it once one of this
// user's is announced; while a screen reader listens for keys it holds each key for it. Builds
// no tree itself: the producer does.
#ifndef QUORELL_PLATFORM_FLTK_ACCESSHOOKS_H
#define QUORELL_PLATFORM_FLTK_ACCESSHOOKS_H

namespace platform {

class AccessLoader;

// Main thread, after a window's show(): the first call starts the watches. Cheap afterwards.
void AccessWindowShown();
// Main thread, when the application's loop ends: the module leaves the bus and ends.
void AccessQuit();
// The program's loader, through which trees are published and requests arrive; null when this
// build has no accessibility module.
AccessLoader* Accessibility();

}  // namespace platform

#endif
