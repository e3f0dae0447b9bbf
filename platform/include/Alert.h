// BAlert: a modal box with a text and up to three buttons. Go shows it over the window that asks,
// blocks the calling thread until a button is pressed (or the box is closed, which counts as the
// last button), returns the button's index and deletes the alert. The last button is the default
// one (Enter). Differs from the original: BAlert is not a BWindow; asynchronous Go is not provided,
// and buttons are only as wide as usual (B_WIDTH_AS_USUAL).
#ifndef QUORELL_PLATFORM_ALERT_H
#define QUORELL_PLATFORM_ALERT_H

#include <string>
#include <vector>

#include "SupportDefs.h"

enum button_width { B_WIDTH_AS_USUAL };
enum alert_type { B_EMPTY_ALERT, B_INFO_ALERT, B_IDEA_ALERT, B_WARNING_ALERT, B_STOP_ALERT };

class BAlert {
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    BAlert(const BAlert&) = delete;
    BAlert& operator=(const BAlert&) = delete;

    int32 Go();

    int32 CountButtons() const { return static_cast<int32>(fButtons.size()); }

private:
    ~BAlert() = default;  // Go deletes the alert

    // Constant after construction. Go reads them in the main thread while the calling thread
    // waits, and deletes the alert once the box is gone.
    std::string fTitle;
    std::string fText;
    std::vector<std::string> fButtons;
    alert_type fType;
};

#endif
