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

// The tests tell messages apart by these codes alone, so each control that sends a message has its
// own.
constexpr uint32 kClicked = 'CLKD';
constexpr uint32 kRadioA = 'RADA';
constexpr uint32 kRadioB = 'RADB';

// Fixture with both radio buttons directly in one panel, which makes them a group, and the list
// inside a scroll view. The list is given no message, unlike the button and the radio buttons.
class ControlWindow : public testing_support::RecordingWindow {
public:
    ControlWindow() : RecordingWindow("controls") {
        panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        // BRect edges are inclusive, so this frame is 150 - 140 + 1 = 11 pixels high, too low for
        // the label. The frame test depends on that.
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
        panel->AddChild(a);
        panel->AddChild(b);
        // Set after both radio buttons have joined the panel, so the group starts with a on and b
        // off. It sends no message: the click test later finds only its own code.
        a->SetValue(B_CONTROL_ON);
    }
    BView* panel;
    BButton* button;
    BListView* list;
    BRadioButton *a, *b;
};

// A mouse click as the toolkit delivers it, at (dx, dy) inside the widget; main thread only.
void Click(Fl_Widget* widget, int dx = 4, int dy = 4) {
    // The widget reads the event from these Fl statics, so they are filled in before handle() is
    // called. Positions are relative to the window, hence the widget's origin plus the offset.
    Fl::e_x = widget->x() + dx;
    Fl::e_y = widget->y() + dy;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    // No earlier click is counted, so two calls in a row are two single clicks and not a double
    // click.
    Fl::e_clicks = 0;
    Fl::e_is_click = 1;
    widget->handle(FL_PUSH);
    // The button is no longer held by the time of the release, so the state is cleared between the
    // two events.
    Fl::e_state = 0;
    widget->handle(FL_RELEASE);
}

// Sends a Tab without Shift, so the focus moves forwards. It sets toolkit globals, so it runs on
// the main thread, like Click.
void PressTab(Fl_Window* window) {
    Fl::e_keysym = FL_Tab;
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>("\t");
    Fl::e_length = 1;
    // Goes through the window's dispatch and not straight to a widget, because it is the enclosing
    // groups that move the focus once the focused widget has declined the key.
    Fl::handle(FL_KEYBOARD, window);
}

// Runs the driver against a shown ControlWindow. Drivers send events and touch the focus inside
// InMain, and hold the window's lock while they read its codes and its controls' values.
void WithShownWindow(const std::function<void(ControlWindow*)>& driver) {
    testing_support::WithShown<ControlWindow>("application/x-vnd.Test-Platform", driver);
}

TEST(Control, AClickDeliversTheControlsMessageToItsWindow) {
    WithShownWindow([](ControlWindow* window) {
        InMain([&] { Click(WidgetOf(window->button)); });
        Sync(window);
        window->Lock();
        // Comparing the whole vector proves that the click delivered exactly one message, not
        // merely that one arrived.
        EXPECT_EQ(window->codes, std::vector<uint32>{kClicked});
        EXPECT_EQ(window->button->Value(), B_CONTROL_OFF);
        window->Unlock();
        // Invoke does what a click does.
        window->Lock();
        window->button->Invoke();
        // The window is unlocked before Sync, so that the message can be handled before the codes
        // are read again.
        window->Unlock();
        Sync(window);
        window->Lock();
        // The codes are not cleared in between: one from the click and one from Invoke make two.
        EXPECT_EQ(window->codes.size(), 2u);
        window->Unlock();
    });
}

TEST(Control, RadioButtonsSharingAParentAreExclusive) {
    WithShownWindow([](ControlWindow* window) {
        window->Lock();
        EXPECT_EQ(window->a->Value(), B_CONTROL_ON);
        EXPECT_EQ(window->b->Value(), B_CONTROL_OFF);
        // Setting a value from code moves the group's choice as a click does but sends nothing.
        // The codes compared at the end hold the two clicks only.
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
        EXPECT_EQ(window->codes, (std::vector<uint32>{kRadioB, kRadioB}));
        window->Unlock();
    });
}

TEST(Control, ALowFrameGrowsDownwardsToFitTheLabel) {
    WithShownWindow([](ControlWindow* window) {
        window->Lock();
        Fl_Widget* button = WidgetOf(window->button);
        // The position and the width stay as asked, the width being 140 - 90 + 1 = 51. Only the
        // height may exceed the frame's 11 pixels.
        EXPECT_EQ(button->x(), 90);
        EXPECT_EQ(button->y(), 140);
        EXPECT_EQ(button->w(), 51);
        EXPECT_GT(button->h(), 11);
        // fl_height() measures the current font, so the button's own label font has to be selected
        // first.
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
        // Polls up to 300 times, 10 ms apart, so about three seconds at most. Damage of zero means
        // that the list has nothing left to draw.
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
        EXPECT_EQ(window->list->CurrentSelection(), 0);
        EXPECT_TRUE(window->codes.empty());
        window->Unlock();
    });
}

TEST(Control, TabReachesNavigableControlsAndSkipsTheList) {
    WithShownWindow([](ControlWindow* window) {
        InMain([&] {
            Fl_Window* fl = WidgetOf(window->panel)->window();
            // A failed ASSERT returns from this lambda only, so everything that depends on it
            // stays inside the same lambda.
            ASSERT_NE(fl, nullptr);
            window->button->MakeFocus();
            ASSERT_TRUE(window->button->IsFocus());
            std::set<Fl_Widget*> visited;
            // Six presses are two rounds of the three navigable controls, so wrapping is exercised
            // too. The set drops repeats, while a stop on the list, or a lost focus (null), would
            // show as an extra member.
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
            // The cast is unchecked and holds only while the list's widget derives from
            // Fl_Browser_; it is needed to reach the scroll bar. A successful take_focus() moves
            // the focus, so these checks come after the Tab round has been compared.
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
            // Removing the view detaches it without deleting it, so the pointer can still be used
            // below.
            window->panel->RemoveChild(window->a);
            EXPECT_NE(Fl::focus(), WidgetOf(window->a));
            // Puts the control back under its parent, so the window closes with its view tree
            // complete.
            window->panel->AddChild(window->a);
        });
    });
}

}  // namespace

// Three radio buttons in one view, with a push button between them, and one more in a view of
// its own: the arrows' group is the radio buttons that share a parent.
constexpr uint32 kRadioC = 'RADC';
constexpr uint32 kRadioOther = 'RADO';

// Fixture with two radio groups in one window. Entries 0 to 2 of radios are the panel's, in the
// order they are added, and entry 3 is alone in the other view; the test's table relies on these
// indices.
class RadioGroupWindow : public testing_support::RecordingWindow {
public:
    RadioGroupWindow() : RecordingWindow("radios") {
        panel = new BView(BRect(0, 0, 310, 200), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        auto* other = new BView(BRect(0, 200, 310, 250), "other", B_FOLLOW_LEFT, B_WILL_DRAW);
        radios[0] = new BRadioButton(BRect(10, 10, 100, 20), "a", "A", new BMessage(kRadioA));
        radios[1] = new BRadioButton(BRect(10, 40, 100, 50), "b", "B", new BMessage(kRadioB));
        button = new BButton(BRect(10, 70, 100, 90), "button", "Press", new BMessage(kClicked));
        radios[2] = new BRadioButton(BRect(10, 100, 100, 110), "c", "C", new BMessage(kRadioC));
        // The frame is relative to the parent: top 10 in a view that starts at 200 puts it at 210
        // in the window, clear of the first radio button, which has the same numbers.
        radios[3] = new BRadioButton(BRect(10, 10, 100, 20), "o", "O", new BMessage(kRadioOther));
        AddChild(panel);
        AddChild(other);
        panel->AddChild(radios[0]);
        panel->AddChild(radios[1]);
        // Added between the second and third radio buttons, so an arrow going from 1 to 2 has to
        // pass over a control that is not in the group.
        panel->AddChild(button);
        panel->AddChild(radios[2]);
        other->AddChild(radios[3]);
        // Both can be on at once because they have different parents.
        radios[0]->SetValue(B_CONTROL_ON);
        radios[3]->SetValue(B_CONTROL_ON);
    }
    BView* panel;
    BButton* button;
    BRadioButton* radios[4];
};

// Down and Right step forwards and Up and Left step back, modulo three: from 2, Down gives (2 + 1)
// % 3 = 0, and from 0, Up gives (0 + 2) % 3 = 2.
TEST(Control, ArrowsMoveThroughTheRadioGroupWrappingAndTurnOnWhatTheyReach) {
    // From radio button `from` (0 to 2, the panel's), key: the one focused and on afterwards.
    const struct {
        int from;
        int key;
        int reached;
    } cases[] = {
        {0, FL_Down, 1}, {1, FL_Down, 2}, {2, FL_Down, 0}, {0, FL_Right, 1}, {2, FL_Right, 0},
        {0, FL_Up, 2},   {2, FL_Up, 1},   {1, FL_Up, 0},   {0, FL_Left, 2},  {1, FL_Left, 0},
    };
    // Indexed like radios, so codes[c.reached] is the message of the button that was reached.
    const uint32 codes[] = {kRadioA, kRadioB, kRadioC};
    testing_support::WithShown<RadioGroupWindow>(
        "application/x-vnd.Test-Platform", [&](RadioGroupWindow* window) {
            for (const auto& c : cases) {
                SCOPED_TRACE("from " + std::to_string(c.from) + ", key " + std::to_string(c.key));
                window->Lock();
                // Turning this one on turns the rest of its group off, which undoes what the
                // previous case left. The codes are cleared afterwards, so only the key's message
                // is counted.
                window->radios[c.from]->SetValue(B_CONTROL_ON);
                window->codes.clear();
                window->Unlock();
                InMain([&] {
                    // The key goes to whatever has the focus, so the starting button needs it as
                    // well as being on.
                    window->radios[c.from]->MakeFocus();
                    testing_support::PressKey(WidgetOf(window->panel)->window(), c.key);
                    EXPECT_EQ(Fl::focus(), WidgetOf(window->radios[c.reached]));
                });
                Sync(window);
                window->Lock();
                for (int r = 0; r < 3; ++r) {
                    EXPECT_EQ(window->radios[r]->Value(),
                              r == c.reached ? B_CONTROL_ON : B_CONTROL_OFF)
                        << "radio button " << r;
                }
                // The other group's button is untouched, and the reached one's message arrives
                // once, as a click's does.
                EXPECT_EQ(window->radios[3]->Value(), B_CONTROL_ON);
                EXPECT_EQ(window->codes, std::vector<uint32>{codes[c.reached]});
                window->Unlock();
            }
            // Alone in its group, a radio button keeps the keyboard and sends nothing.
            window->Lock();
            // The last case, Left from 1, reached button 0 and left kRadioA here, which would fail
            // the check for no messages.
            window->codes.clear();
            window->Unlock();
            InMain([&] {
                window->radios[3]->MakeFocus();
                testing_support::PressKey(WidgetOf(window->panel)->window(), FL_Down);
                EXPECT_EQ(Fl::focus(), WidgetOf(window->radios[3]));
            });
            Sync(window);
            window->Lock();
            EXPECT_TRUE(window->codes.empty());
            window->Unlock();
        });
}
