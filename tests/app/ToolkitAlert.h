// The toolkit's side of an alert the window opens: its window, the box with its text and its
// default button, for tests that read what the user reads. Include after GoogleTest: the
// toolkit's headers bring Xlib's macros.
#ifndef QUORELL_TESTS_APP_TOOLKITALERT_H
#define QUORELL_TESTS_APP_TOOLKITALERT_H

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstring>
#include <thread>

#include "Harness.h"

namespace app_testing {

struct ToolkitAlert {
    Fl_Window* window = nullptr;
    Fl_Box* text = nullptr;
    Fl_Button* button = nullptr;
};

// From the driver thread: waits up to five seconds for the toolkit's window titled `title` and
// returns its parts; null where one is missing. The parts are the main thread's to use.
inline ToolkitAlert WaitForAlert(const char* title) {
    ToolkitAlert alert;
    for (int i = 0; i < 500 && !alert.window; ++i) {
        testing_support::InMain([&] {
            for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
                if (w->label() && std::strcmp(w->label(), title) == 0) alert.window = w;
            }
            for (int c = 0; alert.window && c < alert.window->children(); ++c) {
                Fl_Widget* child = alert.window->child(c);
                if (auto* b = dynamic_cast<Fl_Return_Button*>(child)) alert.button = b;
                auto* box = dynamic_cast<Fl_Box*>(child);
                if (box && box->label() && box->label()[0]) alert.text = box;
            }
        });
        if (!alert.window) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return alert;
}

}  // namespace app_testing

#endif
