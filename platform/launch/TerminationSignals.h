// Private: TERM, INT and HUP (logout, Ctrl+C, a closed terminal) end the application as its own
// quit does. The handler only notes the signal and writes to a pipe that the main thread
// watches; the quit runs there. It does not decide how the application quits. No toolkit here.
#ifndef QUORELL_PLATFORM_LAUNCH_TERMINATIONSIGNALS_H
#define QUORELL_PLATFORM_LAUNCH_TERMINATIONSIGNALS_H

#include <signal.h>

namespace platform {

// Main thread, when the application's loop starts: catches each of the three signals whose
// action is the default one (one that is ignored, as under nohup, stays ignored). Returns the
// descriptor to watch, readable once a signal has come, or -1 when none could be caught. A second
// signal, once one has come, ends the process at once, by that signal, removing the sockets of the
// launch channels first.
int CatchTerminationSignals();
// Main thread, after the watch has woken: the first signal that came since the catch (0 when
// none), with the pipe emptied.
int TakeTerminationSignal();
// Main thread, when the application's loop has ended: the three get back their actions of before.
void ReleaseTerminationSignals();
// Ends the process by `signal`, as that signal's default action does, so that whoever started
// the program sees it end by the signal (status 128 + N in a shell).
[[noreturn]] void EndBySignal(int signal);

// While one lives, the calling thread does not take the three signals: a thread started then
// inherits that, so the signals go to the main thread, whose wait they end at once.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked();
    ~TerminationSignalsBlocked();
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

private:
    sigset_t fSaved;
};

}  // namespace platform

#endif
