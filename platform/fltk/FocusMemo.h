// Private: what had the keyboard before something took it (an open menu, an alert, the window
// losing the input focus), to give it back afterwards. One rule for giving it back, for every
// place that takes the keyboard away; it decides nothing about when to remember or give back.
// Also the one route by which a widget is named to have the keyboard, apart from navigation.
#ifndef QUORELL_PLATFORM_FLTK_FOCUSMEMO_H
#define QUORELL_PLATFORM_FLTK_FOCUSMEMO_H

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <memory>

namespace platform {

// Gives the keyboard to `widget` because something named it (a click on it, BView::MakeFocus,
// a memo giving it back), not because navigation is looking for the next control: a widget
// that Tab must pass over (a list) takes the keyboard only this way. True when it took it.
// With the toolkit lock.
bool GiveFocusTo(Fl_Widget* widget);
// True while GiveFocusTo is offering the keyboard to `widget`. With the toolkit lock.
bool IsFocusGivenTo(const Fl_Widget* widget);

// The main thread's, with the toolkit lock, like the widgets it remembers.
class FocusMemo {
public:
    // Remembers `widget`, replacing what was remembered; null remembers nothing.
    void Remember(Fl_Widget* widget);
    void Forget() { fTracker.reset(); }
    // Gives the keyboard back to the remembered widget when it still exists, is shown in a
    // shown window (in `home`, when given) and takes it; forgets it either way. True when the
    // widget has the keyboard afterwards.
    bool GiveBack(const Fl_Window* home = nullptr);

private:
    // The toolkit's tracker notices when the widget is deleted meanwhile.
    std::unique_ptr<Fl_Widget_Tracker> fTracker;
};

}  // namespace platform

#endif
