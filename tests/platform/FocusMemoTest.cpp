// What had the keyboard comes back only to a widget that is still there to take it: one rule
// for the open menu, the alert and the window that gets the input focus back.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include "Button.h"
#include "Harness.h"
#include "View.h"
#include "fltk/FocusMemo.h"
#include "fltk/ViewPeer.h"

using platform::FocusMemo;
using platform::WidgetOf;
using testing_support::InMain;

namespace {

// A window with two sibling buttons, so that a test can move the keyboard from one to the other
// and see which has it.
class TwoButtons : public BWindow {
public:
    TwoButtons() : BWindow(BRect(100, 100, 300, 200), "focus", B_TITLED_WINDOW, B_NOT_RESIZABLE) {
        left = new BButton(BRect(10, 10, 90, 34), "left", "Left", new BMessage('LEFT'));
        right = new BButton(BRect(100, 10, 180, 34), "right", "Right", new BMessage('RGHT'));
        AddChild(left);
        AddChild(right);
    }
    // Both buttons belong to the window once added, so these pointers last only as long as it
    // does.
    BButton* left;
    BButton* right;
};

// A toolkit window of its own with one button, shown.
Fl_Button* ShownButtonWindow(Fl_Window*& window) {
    // With a group still current, the new window would become a child of it instead of a top-level
    // window.
    Fl_Group::current(nullptr);
    window = new Fl_Window(400, 100, 120, 60, "other");
    // The window's constructor made it the current group, so the button lands in it as child(0),
    // which the test looks up later.
    auto* button = new Fl_Button(10, 10, 80, 24, "Other");
    window->end();
    window->show();
    return button;
}

TEST(FocusMemo, GivesTheKeyboardBackOnlyToAWidgetStillShown) {
    testing_support::WithShown<TwoButtons>("application/x-vnd.Test-Platform", [](TwoButtons* w) {
        InMain([&] {
            Fl_Widget* left = WidgetOf(w->left);
            Fl_Widget* right = WidgetOf(w->right);
            Fl_Window* home = left->window();
            FocusMemo memo;
            EXPECT_FALSE(memo.GiveBack()) << "nothing remembered";
            memo.Remember(nullptr);
            EXPECT_FALSE(memo.GiveBack());

            memo.Remember(left);
            // The focus leaves left first, so finding it there afterwards can only be the work of
            // GiveBack.
            ASSERT_TRUE(right->take_focus());
            EXPECT_TRUE(memo.GiveBack(home));
            EXPECT_EQ(Fl::focus(), left);
            ASSERT_TRUE(right->take_focus());
            EXPECT_FALSE(memo.GiveBack()) << "given back once, then forgotten";
            EXPECT_EQ(Fl::focus(), right);

            Fl_Window* other = nullptr;
            memo.Remember(left);
            // The call also sets other, which the remaining steps use.
            EXPECT_FALSE(memo.GiveBack(ShownButtonWindow(other)->window())) << "another home";
            EXPECT_EQ(Fl::focus(), right);

            memo.Remember(other->child(0));
            // Only the window is hidden; the button's own visible flag stays set.
            other->hide();
            EXPECT_FALSE(memo.GiveBack()) << "a widget of a hidden window";
            EXPECT_EQ(Fl::focus(), right);

            // Shown again, so that the deletion is the only ground left for a refusal.
            other->show();
            memo.Remember(other->child(0));
            // Deleting the window deletes its button too.
            delete other;
            EXPECT_FALSE(memo.GiveBack()) << "a deleted widget";
            EXPECT_EQ(Fl::focus(), right);
        });
    });
}

}  // namespace
