// Private: what happens when the X server reports a protocol error (one line, and the program
// goes on; quiet for what follows from another client destroying our window) or goes away (the
// program ends). Closing a destroyed window is the toolkit's: as from its close button.
#ifndef QUORELL_PLATFORM_FLTK_DISPLAYFAULTS_H
#define QUORELL_PLATFORM_FLTK_DISPLAYFAULTS_H

namespace platform {

// Main thread, before the display is opened (a connection may break while it opens). Once per
// process.
void InstallDisplayFaultHandlers();

}  // namespace platform

#endif
