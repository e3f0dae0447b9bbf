// Private: the window class (WM_CLASS) an application's windows get, derived from its
// signature. Only the naming rule; setting it on a window is the window peer's part.
#ifndef QUORELL_PLATFORM_INTERNAL_WINDOWCLASS_H
#define QUORELL_PLATFORM_INTERNAL_WINDOWCLASS_H

#include <string>

namespace platform {

// The signature's last word, lower case ("application/x-vnd.Be-Quorell" -> "quorell");
// "application" for an empty or missing signature.
std::string WindowClassOf(const char* signature);

}  // namespace platform

#endif
