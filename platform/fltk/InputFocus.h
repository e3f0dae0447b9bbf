// Private: the X input focus for the layer's own windows, asked for the way the desktop allows a
// program the user has just started or is using, and a server timestamp for a launch that has no
// event of its own. Nothing here decides when a window should have the keyboard.
#ifndef QUORELL_PLATFORM_FLTK_INPUTFOCUS_H
#define QUORELL_PLATFORM_FLTK_INPUTFOCUS_H

#include <FL/Fl_Window.H>

#include <string>

namespace platform {

// Main thread, display open. Whether a window manager runs: some client redirects the root
// window's children, which only a window manager does. Without one a window is viewable as soon
// as it is mapped, and nobody else ever gives it the input focus. One round trip.
bool WindowManagerRuns();

// Main thread. Gives the shown `window` the input focus and brings it to the front. A window
// manager that takes _NET_ACTIVE_WINDOW is asked with it, as an application (not a pager) with
// `userTime` (the server time of the user's action that asked, 0 when unknown), and decides; with
// none the focus is set here. Returns at once.
void ActivateWindow(Fl_Window* window, unsigned long userTime);

// Main thread, display open. The user time a launch carries: the "_TIME<n>" of a launcher's
// startup id, else the server's time now (a round trip), as a plain exec has no event of its own.
unsigned long LaunchUserTime(const std::string& startupId);

// Main thread, display open. Tells the launcher that the launch `startupId` is complete (its busy
// pointer stops), as startup notification has a program do once its window is up.
void CompleteStartup(const std::string& startupId);

}  // namespace platform

#endif
