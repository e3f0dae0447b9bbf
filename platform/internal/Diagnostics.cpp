#include "Diagnostics.h"

#include <cstdio>
#include <cstdlib>

#include "Application.h"
#include "launch/LaunchChannel.h"

namespace platform {
namespace {

// With stderr's lock held: one line that another thread's report cannot cut into.
void WriteLine(const char* format, va_list args) {
    std::fprintf(stderr, "%s: ", be_app ? be_app->Signature() : "application");
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

}  // namespace

void Report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    flockfile(stderr);
    WriteLine(format, args);
    funlockfile(stderr);
    va_end(args);
}

void ExitFatallyV(const char* format, va_list args, const char* advice) {
    LaunchChannel::RemoveOpenSockets();
    flockfile(stderr);
    WriteLine(format, args);
    if (advice) std::fprintf(stderr, "%s\n", advice);
    funlockfile(stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    // Not exit(): other threads go on meanwhile and may wait on, or use, the static objects that
    // exit() would destroy (a window's thread waiting for an alert would keep it from ending).
    std::_Exit(1);
}

void ExitFatally(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ExitFatallyV(format, args, nullptr);
    va_end(args);
}

}  // namespace platform
