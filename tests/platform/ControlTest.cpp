// Buttons, radio buttons and lists under simulated clicks and keys, in a shown window.
#include <gtest/gtest.h>
// After GoogleTest: fl_draw.H brings Xlib's macros (None), which would clash with it.
#include <FL/Fl.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "Button.h"
#include "Harness.h"
#include "ListView.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "View.h"
#include "fltk/ViewPeer.h"

using platform::WidgetOf;
using testing_support::InMain;
using testing_support::Sync;

namespace {

constexpr uint32 kClicked = 'CLKD';
constexpr uint32 kRadioA = 'RADA';
constexpr uint32 kRadioB = 'RADB';

// Holds the controls under test and records the code of each message that reaches it. Tests read
// the record with the window locked, after a Sync that lets pending messages arrive.
class ControlWindow : public BWindow {
public:
    ControlWindow()
        : BWindow(BRect(100, 100, 410, 350), "controls", B_TITLED_WINDOW, B_NOT_RESIZABLE) {
        panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        button = new BButton(BRect(90, 140, 140, 150), "button", "Convert", new BMessage(kClicked));
        list = new BListView(BRect(10, 40, 50, 120), "list", B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT,
                             B_WILL_DRAW);
        for (const char* item : {"Brown", "Red", "Orange"}) list->AddItem(new BStringItem(item));
        a = new BRadioButton(BRect(10, 200, 100, 210), "a", "Actual value", new BMessage(kRadioA));
        b = new BRadioButton(BRect(120, 200, 200, 210), "b", "Preferred value",
                             new BMessage(kRadioB));
        AddChild(panel);
        panel->AddChild(button);
        panel->AddChild(
            new BScrollView("scroller", list, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, false, true));
        // Both radio buttons go into the same parent, which is what makes them exclude each other.
        panel->AddChild(a);
        panel->AddChild(b);
        // Sets the starting state the tests rely on. It must send no message, or the exact
        // comparisons of the recorded codes would fail.
        a->SetValue(B_CONTROL_ON);
    }
    void MessageReceived(BMessage* message) override {
        // The harness's own sync message is left out, so the record holds only what the controls
        // sent.
        if (message->what != testing_support::kSync) codes.push_back(message->what);
    }
    BView* panel;
    BButton* button;
    BListView* list;
    BRadioButton *a, *b;
    // In order of arrival, repeats included.
    std::vector<uint32> codes;
};

// A mouse click as the toolkit delivers it, at (dx, dy) inside the widget; main thread only.
void Click(Fl_Widget* widget, int dx = 4, int dy = 4) {
    // The widget reads the event from these globals, so they are set before handle() is called.
    // Positions count from the enclosing window: the button at (90, 140) gets a click at (94,
    // 144). Calling the widget directly skips FLTK's own search for the widget under the pointer.
    Fl::e_x = widget->x() + dx;
    Fl::e_y = widget->y() + dy;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::e_clicks = 0;
    Fl::e_is_click = 1;
    widget->handle(FL_PUSH);
    // The button counts as held during the push and as up by the time of the release.
    Fl::e_state = 0;
    widget->handle(FL_RELEASE);
}

// Goes through Fl::handle rather than one widget, because moving the focus on Tab is part of
// FLTK's own dispatch. The text and its length must agree with the key.
void PressTab(Fl_Window* window) {
    Fl::e_keysym = FL_Tab;
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>("\t");
    Fl::e_length = 1;
    Fl::handle(FL_KEYBOARD, window);
}

void WithShownWindow(const std::function<void(ControlWindow*)>& driver) {
    testing_support::WithShown<ControlWindow>("application/x-vnd.Test-Platform", driver);
}

TEST(Control, AClickDeliversTheControlsMessageToItsWindow) {
    WithShownWindow([](ControlWindow* window) {
        InMain([&] { Click(WidgetOf(window->button)); });
        // The message travels through the window's queue, so without this wait the record could
        // still be empty.
        Sync(window);
        window->Lock();
        EXPECT_EQ(window->codes, std::vector<uint32>{kClicked});
        // A push button springs back instead of staying on.
        EXPECT_EQ(window->button->Value(), B_CONTROL_OFF);
        window->Unlock();
        // Invoke does what a click does.
        window->Lock();
        window->button->Invoke();
        // The lock is given up before the Sync, since the window needs it to handle its messages.
        window->Unlock();
        Sync(window);
        window->Lock();
        EXPECT_EQ(window->codes.size(), 2u);
        window->Unlock();
    });
}

TEST(Control, RadioButtonsSharingAParentAreExclusive) {
    WithShownWindow([](ControlWindow* window) {
        window->Lock();
        EXPECT_EQ(window->a->Value(), B_CONTROL_ON);
        EXPECT_EQ(window->b->Value(), B_CONTROL_OFF);
        // Only one button is set each time; the other must go off by itself, in both directions.
        window->b->SetValue(B_CONTROL_ON);
        EXPECT_EQ(window->a->Value(), B_CONTROL_OFF);
        window->a->SetValue(B_CONTROL_ON);
        EXPECT_EQ(window->b->Value(), B_CONTROL_OFF);
        window->Unlock();

        InMain([&] { Click(WidgetOf(window->b)); });
        InMain([&] { Click(WidgetOf(window->b)); });  // already on: still delivers
        Sync(window);
        window->Lock();
        EXPECT_EQ(window->b->Value(), B_CONTROL_ON);
        EXPECT_EQ(window->a->Value(), B_CONTROL_OFF);
        // Exactly two codes: neither the SetValue calls above nor switching the other button off
        // sent anything.
        EXPECT_EQ(window->codes, (std::vector<uint32>{kRadioB, kRadioB}));
        window->Unlock();
    });
}

TEST(Control, ALowFrameGrowsDownwardsToFitTheLabel) {
    WithShownWindow([](ControlWindow* window) {
        window->Lock();
        Fl_Widget* button = WidgetOf(window->button);
        EXPECT_EQ(button->x(), 90);
        EXPECT_EQ(button->y(), 140);
        // Be rectangles include both edges, so 90 to 140 is 51 pixels wide and 140 to 150 is 11
        // high. The height must exceed 11, while the top left corner stays put.
        EXPECT_EQ(button->w(), 51);
        EXPECT_GT(button->h(), 11);
        // fl_height() measures the current font, so the label's font has to be selected first.
        fl_font(button->labelfont(), button->labelsize());
        EXPECT_GE(button->h(), fl_height() + 2);
        EXPECT_EQ(window->button->Frame(), BRect(90, 140, 140, 150));  // the frame as asked
        window->Unlock();
    });
}

TEST(ListView, ChoosingAnItemSelectsItAndSendsNothing) {
    WithShownWindow([](ControlWindow* window) {
        // The list places its lines when it is first drawn, once the window is exposed.
        bool drawn = false;
        // Tries for about three seconds. No damage left means the list has been drawn, and the
        // sleep is outside InMain so that the main thread is free to draw.
        for (int i = 0; i < 300 && !drawn; ++i) {
            InMain([&] { drawn = WidgetOf(window->list)->damage() == 0; });
            if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(drawn);
        InMain([&] {
            Fl_Widget* list = WidgetOf(window->list);
            Click(list, 12, 4 + 0);  // first line, inside the border
        });
        Sync(window);
        window->Lock();
        // Index 0 is "Brown", the first item added.
        EXPECT_EQ(window->list->CurrentSelection(), 0);
        EXPECT_TRUE(window->codes.empty());
        window->Unlock();
    });
}

TEST(Control, TabReachesNavigableControlsAndSkipsTheList) {
    WithShownWindow([](ControlWindow* window) {
        InMain([&] {
            Fl_Window* fl = WidgetOf(window->panel)->window();
            ASSERT_NE(fl, nullptr);
            // Gives the Tab presses a known starting point.
            window->button->MakeFocus();
            ASSERT_TRUE(window->button->IsFocus());
            std::set<Fl_Widget*> visited;
            // Six presses go twice round three controls. The set drops repeats, so it checks which
            // widgets were reached but not in what order.
            for (int i = 0; i < 6; ++i) {
                PressTab(fl);
                visited.insert(Fl::focus());
            }
            const std::set<Fl_Widget*> navigable = {WidgetOf(window->button), WidgetOf(window->a),
                                                    WidgetOf(window->b)};
            // Every navigable control, wrapping at the end of the window, and never the list.
            EXPECT_EQ(visited, navigable);
            // The list and its scroll bar do not take the focus at all.
            for (Fl_Widget* w : navigable) EXPECT_TRUE(w->take_focus());
            // The cast gives access to the scroll bar, a member of Fl_Browser_.
            auto* list = static_cast<Fl_Browser_*>(WidgetOf(window->list));
            EXPECT_FALSE(list->take_focus());
            EXPECT_FALSE(list->scrollbar.take_focus());
        });
    });
}

TEST(Control, FocusLeavesAControlThatIsDetached) {
    WithShownWindow([](ControlWindow* window) {
        InMain([&] {
            window->a->MakeFocus();
            ASSERT_TRUE(window->a->IsFocus());
            // Removed while it has the focus: FLTK must not go on sending keys to a widget outside
            // the window.
            window->panel->RemoveChild(window->a);
            EXPECT_NE(Fl::focus(), WidgetOf(window->a));
            // Put back because a removed view belongs to the caller and would not be deleted with
            // the window.
            window->panel->AddChild(window->a);
        });
    });
}

}  // namespace
