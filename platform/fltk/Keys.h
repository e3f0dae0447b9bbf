// Private: the keys of the layer's buttons and groups. Enter presses a focused button as Space
// does, and no group moves the keyboard with the toolkit's arrow or Enter navigation; Tab is
// left to the toolkit and the window (WindowPeer). A radio group's arrows are in Control.cpp.
#ifndef QUORELL_PLATFORM_FLTK_KEYS_H
#define QUORELL_PLATFORM_FLTK_KEYS_H

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Group.H>

namespace platform {

constexpr bool IsEnterKey(int key) {
    return key == FL_Enter || key == FL_KP_Enter;
}

constexpr bool IsArrowKey(int key) {
    return key == FL_Up || key == FL_Down || key == FL_Left || key == FL_Right;
}

// Offers the shortcut event being handled to the group's children, as the toolkit's group does,
// without its navigation afterwards. Main thread.
int OfferShortcutToChildren(Fl_Group* group);

// A group (a view's group, a window) that never moves the keyboard but with Tab. The toolkit's
// group moves it with the arrow keys when the focused widget does not take them, and with Enter
// when no widget takes it as a shortcut (to the next widget "down"): keys that here are a list's
// or a button's, or nobody's.
template <typename Group>
class KeyGroup : public Group {
public:
    using Group::Group;
    int handle(int event) override {
        if (event == FL_KEYBOARD && IsArrowKey(Fl::event_key())) return 0;
        if (event == FL_SHORTCUT && IsEnterKey(Fl::event_key())) {
            return OfferShortcutToChildren(this);
        }
        return Group::handle(event);
    }
};

// A button that Enter and keypad Enter press while it has the keyboard, exactly as Space does
// (the toolkit's buttons take only Space): a radio button is turned on, a push button shown
// pressed, and the callback runs as for Space.
template <typename Button>
class KeyButton : public Button {
public:
    using Button::Button;
    int handle(int event) override {
        if (event == FL_KEYBOARD && IsEnterKey(Fl::event_key()) && Fl::focus() == this) {
            // The toolkit's button reads the key from the event; it is given Space for the
            // length of the call and Enter again afterwards.
            const int key = Fl::e_keysym;
            Fl::e_keysym = ' ';
            const int handled = Button::handle(event);
            Fl::e_keysym = key;
            return handled;
        }
        return Button::handle(event);
    }
};

}  // namespace platform

#endif
