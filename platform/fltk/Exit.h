// Private: the one way out for a fault the program cannot go on after (no display, no thread,
// a lost X server). It says what failed on stderr and ends with status 1; it does not decide
// which faults are fatal.
#ifndef QUORELL_PLATFORM_FLTK_EXIT_H
#define QUORELL_PLATFORM_FLTK_EXIT_H

#include <cstdarg>

namespace platform {

// Removes the single-launch socket, writes "signature: message" and then `advice` (when given)
// as a line of its own, and exits with status 1. Any thread.
[[noreturn]] void ExitFatallyV(const char* format, va_list args, const char* advice);
[[noreturn]] void ExitFatally(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform

#endif
