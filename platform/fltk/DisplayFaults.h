// Private: what the layer does when the X server reports a protocol error or goes away. Errors
// are reported in one line and the program goes on (those that only follow from another client
// destroying one of our windows are expected and stay quiet); a lost connection ends the program.
// It does not decide what closing a window means: the toolkit turns a destroyed window into a
// close, as from the window manager's close button.
#ifndef QUORELL_PLATFORM_FLTK_DISPLAYFAULTS_H
#define QUORELL_PLATFORM_FLTK_DISPLAYFAULTS_H

namespace platform {

// Main thread, before the display is opened (a connection may break while it opens). Once per
// process.
void InstallDisplayFaultHandlers();

}  // namespace platform

#endif
