#include "Scale.h"

#include <X11/Xresource.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr double kBaseDpi = 96.0;
constexpr double kMinimumScale = 1.0;
constexpr double kMaximumScale = 4.0;

// Written once by ReadScale in the main thread before any window's thread exists.
double gScale = 1.0;

// A positive finite number, with surrounding blanks allowed; anything else is 0. Not strtod:
// the user's numeric locale must not turn "1.5" into 1.
double PositiveNumber(const char* text) {
    if (text == nullptr) return 0;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n')) --end;
    double value = 0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end || !std::isfinite(value) || value <= 0) return 0;
    return value;
}

}  // namespace

double ScaleFrom(const char* xftDpi, const char* scalingFactor) {
    const double dpi = PositiveNumber(xftDpi);
    const double factor = PositiveNumber(scalingFactor);
    const double scale = (dpi > 0 ? dpi / kBaseDpi : 1.0) * (factor > 0 ? factor : 1.0);
    return std::clamp(scale, kMinimumScale, kMaximumScale);
}

void ReadScale(Display* display) {
    // The resources came with the connection (the root window's RESOURCE_MANAGER, as xrdb sets
    // it): reading them costs no round trip.
    std::string dpi;
    const char* resources = display ? XResourceManagerString(display) : nullptr;
    if (resources != nullptr) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (database && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
            value.addr != nullptr) {
            dpi.assign(value.addr, strnlen(value.addr, value.size));
        }
        if (database) XrmDestroyDatabase(database);
    }
    gScale = ScaleFrom(dpi.empty() ? nullptr : dpi.c_str(), std::getenv("FLTK_SCALING_FACTOR"));
}

double Scale() {
    return gScale;
}

}  // namespace platform
