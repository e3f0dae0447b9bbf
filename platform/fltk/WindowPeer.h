// Private: a window's side in the toolkit: the FLTK window with the layer's menu-bar drawing and
// Tab wrapping, what it tells a screen reader (a frame of its views), its icon and its window
// class. BWindow's life and threads are in Window.cpp.
#ifndef QUORELL_PLATFORM_FLTK_WINDOWPEER_H
#define QUORELL_PLATFORM_FLTK_WINDOWPEER_H

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

#include "FocusMemo.h"
#include "Keys.h"
#include "Message.h"
#include "SupportDefs.h"
#include "fltk/access/AccessProducer.h"

class BView;
class BWindow;

namespace platform {

class WindowWidget : public KeyGroup<Fl_Double_Window>, public AccessPart {
public:
    WindowWidget(int x, int y, int w, int h, BWindow* owner);
    ~WindowWidget() override;
    // A frame of the window's views, named by its title.
    access::NodeId Describe(AccessBuild& build) override;
    void draw() override;
    // Before drawing, the damage of its widgets tells the accessibility tree what changed.
    void flush() override;
    // Tab past the last control wraps to the first (Shift+Tab the other way), across views; no
    // other key moves the keyboard (KeyGroup).
    int handle(int event) override;
    // Gives the keyboard to the first control that takes it, in navigation order; false when
    // none does. With the toolkit lock.
    bool FocusFirstControl();
    // The window's shortcuts (BWindow::AddShortcut), changed by the window's thread and read by
    // the main thread's key handling and accessibility, all with the toolkit lock.
    struct Shortcut {
        uint32 key = 0;
        uint32 modifiers = 0;
        int keys = 0;         // the toolkit's form, FL_COMMAND | '1'
        std::string binding;  // ATK's form, "<Control>1"
        std::string text;     // as a person reads it, "Ctrl+1"
        std::unique_ptr<BMessage> message;
        const BView* target = nullptr;  // only compared, never followed: it may be gone
    };
    std::vector<Shortcut> shortcuts;
    // The shortcut aimed at `view`, or null. With the toolkit lock.
    const Shortcut* ShortcutAimedAt(const BView* view) const;
    // Set when the control with the keyboard leaves the window (a mode switch detaches it); the
    // window's thread then hands the keyboard on once the message that did it is handled. With
    // the toolkit lock.
    bool focusLeft = false;
    // The control that had the keyboard when the window last lost the input focus, to have it
    // again when the window gets it back.
    FocusMemo focusBefore;
    // Changed by AddChild and RemoveChild and read by the main thread's drawing, both with the
    // toolkit lock held.
    std::vector<Fl_Widget*> menuBars;  // drawn last and over any overlapping sibling
    // Main thread only: set by the show, cleared by the first drawing after it, which then has
    // the accessibility watches started (see draw).
    bool accessAfterDrawing = false;
    BWindow* const owner;

private:
    // Posts the message of the shortcut the key being handled is, if it is one that is taken now.
    bool TakeShortcut();
};

// Created and destroyed in the main thread; the members are set there, before the window's
// thread starts, and are constant after that.
struct WindowPeer {
    std::unique_ptr<WindowWidget> window;
    // The application's icon at 32 by 32, and a copy at the screen's scale where that is larger,
    // for window managers that show window icons at the desktop's scale.
    std::unique_ptr<Fl_RGB_Image> icon;
    std::unique_ptr<Fl_RGB_Image> scaledIcon;
    std::string xclass;  // the toolkit keeps a pointer to it
};

}  // namespace platform

#endif
