#include "CurrentWindow.h"

namespace platform {
namespace {
thread_local BWindow* tCurrentWindow = nullptr;  // each thread its own
}

BWindow* CurrentWindow() {
    return tCurrentWindow;
}

void SetCurrentWindow(BWindow* window) {
    tCurrentWindow = window;
}

}  // namespace platform
