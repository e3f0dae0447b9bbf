// BRadioButton: turning one on (by a click or SetValue(B_CONTROL_ON)) turns off the radio
// buttons that share its parent view. Every click delivers its message, even on one already on;
// Space and Enter act as a click, and an arrow key as a click on the previous or next one there.
#ifndef QUORELL_PLATFORM_RADIOBUTTON_H
#define QUORELL_PLATFORM_RADIOBUTTON_H

#include "Control.h"

class BRadioButton : public BControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    void SetValue(int32 value) override;
};

#endif
