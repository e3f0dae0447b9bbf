// Private: where the layer meets its accessibility module. After the first window is shown it
// starts watching for an accessibility bus (the session bus and the root window's AT_SPI_BUS),
// and loads the module once one is announced. Builds no tree itself: the producer publishes.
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
