// Private: the layer's one line on stderr, "signature: message", and the one way out for a fault
// the program cannot go on after (no display, no thread, a lost X server). It does not decide
// which faults are fatal, and knows nothing of the toolkit.
#ifndef QUORELL_PLATFORM_INTERNAL_DIAGNOSTICS_H
#define QUORELL_PLATFORM_INTERNAL_DIAGNOSTICS_H

#include <cstdarg>

namespace platform {

// Writes "signature: message" as one line on stderr: the application's signature, or
// "application" while there is none. Any thread; lines from several threads do not mix.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Removes the single-launch sockets, writes the line as Report does and then `advice` (when
// given) as a line of its own, and ends the process with status 1 without running static
// destructors. Any thread. A message that depends on errno takes it as an argument, read where
// the failing call returned.
[[noreturn]] void ExitFatallyV(const char* format, va_list args, const char* advice);
[[noreturn]] void ExitFatally(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform

#endif
