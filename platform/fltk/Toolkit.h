// Private: the toolkit lock, the main thread's task queue and its wait for events; Toolkit.cpp also
// defines the waits of internal/Waiting.h. The toolkit allows window creation, show, hide and
// titles in the main thread only.
#ifndef QUORELL_PLATFORM_FLTK_TOOLKIT_H
#define QUORELL_PLATFORM_FLTK_TOOLKIT_H

#include <functional>

namespace platform {

// Called once, in the thread that will run the application's loop, before anything else.
void InitToolkit();
bool IsMainThread();
// Opens the display once, if the toolkit has not yet, with no input method at all (the program
// has no text entry, and opening one would have Xlib parse the locale's whole compose table
// first, most of the toolkit's start-up), then takes the user's character set (LC_CTYPE) where
// the program has chosen none.
void OpenDisplay();

// The toolkit's lock, counted per thread so that a waiting thread can let go of all of it.
void LockToolkit();
void UnlockToolkit();

// Tasks for the main thread run there in the order they were posted; a window relies on that
// (see Window.cpp).
// Queues work for the main thread and wakes it; returns at once, even in the main thread.
void PostToMainThread(std::function<void()> task);
// Runs `task` at once in the main thread; from any other thread posts it and returns at once.
void RunInMainThreadOrPost(std::function<void()> task);
// Runs `task` in the main thread and waits for it (at once when already there).
void RunInMainThreadAndWait(const std::function<void()>& task);
// Main loop only: runs the queued tasks.
void RunMainThreadTasks();
// Wakes the main thread's wait for events; cheap to call often. Whatever gives the main loop work
// from another thread must be followed by it: the wait has no timeout.
void WakeMainThread();
// Main loop only: waits for events or a wake-up, for as long as it takes, handling the toolkit's
// events.
void WaitForEvents();

// Main thread only. Watches `fd` for reading in every wait of the main thread: the application's
// loop and the toolkit's own nested ones (an open menu, a drag, an alert's wait), which know
// nothing of the application's queue. So `serve` runs there, with the toolkit lock held, and does
// the work at once: it reads what has arrived without waiting for more, and queues nothing to be
// done later (a nested wait wakes again at once while the descriptor stays readable, and each
// wake-up would queue once more). A descriptor that `serve` leaves readable (no descriptor left to
// accept a connection with, say) is not looked at again for a moment, instead of at once.
// Watching an fd again replaces its `serve`.
void WatchDescriptor(int fd, std::function<void()> serve);
// Main thread only; also from inside that fd's own `serve`.
void StopWatching(int fd);

}  // namespace platform

#endif
