#include "TerminationSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "LaunchChannel.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the main thread before the handlers are in place and after they are gone; read by
// the handler, in whichever thread takes the signal.
int gPipe[2] = {-1, -1};
// The first signal since the catch, 0 before one came: written by the handler, read by the main
// thread.
volatile sig_atomic_t gFirst = 0;
// Main thread only: the actions the catch replaced, and which signals it caught.
struct sigaction gBefore[3];
bool gCaught[3] = {false, false, false};

sigset_t TheSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals) sigaddset(&set, signal);
    return set;
}

// Async-signal-safe calls only. The three are blocked while it runs, so a second one waits for
// the first to be noted.
void OnSignal(int signal) {
    const int error = errno;
    if (gFirst == 0) {
        gFirst = signal;
        const char byte = 1;
        // The pipe does not block; a full one already wakes the main thread.
        const ssize_t written = write(gPipe[1], &byte, 1);
        (void)written;
    } else {
        // The quit has not finished: it is not waited for.
        LaunchChannel::RemoveOpenSocketsFromSignalHandler();
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        // Blocked while this handler runs: taken, with its default action, as it returns.
        raise(signal);
    }
    errno = error;
}

}  // namespace

int CatchTerminationSignals() {
    if (gPipe[0] < 0 && pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return -1;
    }
    gFirst = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = TheSignals();
    action.sa_flags = SA_RESTART;
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        gCaught[i] = false;
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO)) continue;
        if (sigaction(kSignals[i], &action, &gBefore[i]) == 0) gCaught[i] = any = true;
    }
    return any ? gPipe[0] : -1;
}

int TakeTerminationSignal() {
    char buffer[16];
    while (read(gPipe[0], buffer, sizeof buffer) > 0) {
    }
    return gFirst;
}

void ReleaseTerminationSignals() {
    for (int i = 0; i < 3; ++i) {
        if (gCaught[i]) sigaction(kSignals[i], &gBefore[i], nullptr);
        gCaught[i] = false;
    }
}

void EndBySignal(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    std::_Exit(128 + signal);  // not reached: the signal's default action ends the process
}

TerminationSignalsBlocked::TerminationSignalsBlocked() {
    const sigset_t set = TheSignals();
    pthread_sigmask(SIG_BLOCK, &set, &fSaved);
}

TerminationSignalsBlocked::~TerminationSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &fSaved, nullptr);
}

}  // namespace platform
