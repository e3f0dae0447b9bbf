// Private: which window's message the calling thread is handling, so that an alert can be
// placed over the window that asks for it. A per-thread record; it owns nothing.
#ifndef QUORELL_PLATFORM_INTERNAL_CURRENTWINDOW_H
#define QUORELL_PLATFORM_INTERNAL_CURRENTWINDOW_H

class BWindow;

namespace platform {

// The window whose message the calling thread handles, or null.
BWindow* CurrentWindow();
// The window's thread only, around each message.
void SetCurrentWindow(BWindow* window);

}  // namespace platform

#endif
