// Private: how the toolkit-free parts of the layer (messages, messengers) wait for another
// thread, and tell waiters that something changed. The toolkit's side provides it
// (fltk/Toolkit.cpp), since a wait in the main thread must go on pumping events. No spinning here.
#ifndef QUORELL_PLATFORM_INTERNAL_WAITING_H
#define QUORELL_PLATFORM_INTERNAL_WAITING_H

#include <functional>

namespace platform {

// Waits until done() is true. In the main thread it keeps handling events and tasks meanwhile;
// elsewhere it lets go of the toolkit lock. Whoever makes `done` true calls NotifyWaiters().
void WaitUntil(const std::function<bool()>& done);
// Any thread, after making a waiter's condition true; cheap when nobody waits.
void NotifyWaiters();
// True while this thread holds the toolkit lock; the main thread holds it outside event waits.
// A thread that holds it must not wait awake for one that needs it.
bool HoldsToolkitLock();

}  // namespace platform

#endif
