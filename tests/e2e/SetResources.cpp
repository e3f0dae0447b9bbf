// Sets the X server's resource database (the root window's RESOURCE_MANAGER property), as
// `xrdb -load` does, without a preprocessor. Usage: set_resources 'Xft.dpi: 192'
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "ToolDisplay.h"

int main(int argc, char** argv) {
    Display* display = OpenToolDisplay(argc, argv, "RESOURCES");
    const std::string resources = std::string(argv[1]) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources.c_str()),
                    static_cast<int>(resources.size()));
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
