// Private: where the layer meets its accessibility module. After the first window is shown it
// watches for an accessibility bus (org.a11y.Bus on the session bus; the root window's
// AT_SPI_BUS only where there is no session bus; before both, a bus AT_SPI_BUS_ADDRESS names),
// and loads the module onto it once one of this user's is announced; while a screen reader
// listens for keys it holds each key for it; it publishes the trees that the producer builds and
// carries out the module's requests on them.
// Describes no control itself: each control's part does.
#ifndef QUORELL_PLATFORM_FLTK_ACCESS_ACCESSHOOKS_H
#define QUORELL_PLATFORM_FLTK_ACCESS_ACCESSHOOKS_H

namespace platform {

class AccessLoader;

// Main thread, after a window's show(): the first call starts the watches. Cheap afterwards.
void AccessWindowShown();
// Any thread: what is shown may have changed (a window handled a message, the main thread ran
// tasks, an X event other than a pointer move came, a menu moved its highlight).
void AccessMayHaveChanged();
// Main thread, once per turn of the loop: when the module runs and something may have changed,
// draws what the windows have pending (their damage says which controls changed), describes
// those again and publishes the tree if it differs from the last one. Cheap when nothing did.
void AccessPublishIfChanged();
// Main thread, when the application's loop ends: the module leaves the bus and ends.
void AccessQuit();
// The program's loader, through which trees are published and requests arrive; null when this
// build has no accessibility module.
AccessLoader* Accessibility();

}  // namespace platform

#endif
