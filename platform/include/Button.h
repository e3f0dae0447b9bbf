// BButton: a push button; a click, Space or Enter delivers its message. A frame shorter than the
// label needs is drawn taller, keeping its top-left corner. No default-button marking
// (MakeDefault).
#ifndef QUORELL_PLATFORM_BUTTON_H
#define QUORELL_PLATFORM_BUTTON_H

#include "Control.h"

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
};

#endif
