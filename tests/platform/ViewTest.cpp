// View trees, frames, lists in scroll views and string views, on the toolkit's widgets.
#include <FL/Fl.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_Hold_Browser.H>
#include <gtest/gtest.h>

#include <cstring>

#include "Harness.h"
#include "ListView.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "StringView.h"
#include "View.h"
#include "fltk/ViewPeer.h"

using platform::WidgetOf;
using testing_support::InMain;
using testing_support::TestApp;

namespace {

// Toolkit sizes count pixels, while a BRect names its last pixel, so a frame from 0 to 310 has a w
// of 311.
struct Geometry {
    int x, y, w, h;
};
// The toolkit measures x and y from the window's corner, not from the parent widget, so nested
// views need their parents' offsets added in before these numbers match.
Geometry Of(Fl_Widget* w) {
    return {w->x(), w->y(), w->w(), w->h()};
}

// Builds views in a window that is not shown; everything runs in the main thread.
void WithWindow(const std::function<void(BWindow*)>& body) {
    TestApp app;
    // The test body runs in the first callback; the second only asks the application to quit. A
    // body must therefore do all its checks itself and leave no pointers to its views for later.
    app.Start(
        [&] {
            auto* window =
                new BWindow(BRect(100, 100, 410, 350), "views", B_TITLED_WINDOW, B_NOT_RESIZABLE);
            body(window);
            // Quit comes after the body because the body still uses the window and the views it
            // put there.
            window->Quit();
        },
        [] { be_app->PostMessage(B_QUIT_REQUESTED); });
}

TEST(View, FramesIncludeBothEdgesAndNestInWindowCoordinates) {
    WithWindow([](BWindow* window) {
        auto* panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        auto* inner = new BView(BRect(20, 30, 59, 49), "inner", B_FOLLOW_LEFT, 0);
        auto* leaf = new BView(BRect(5, 6, 14, 15), "leaf", B_FOLLOW_LEFT, 0);
        // The leaf joins inner before either has a window. Adding inner to the panel later has to
        // place the whole subtree, not just the view being added.
        inner->AddChild(leaf);
        window->AddChild(panel);
        panel->AddChild(inner);
        const Geometry p = Of(WidgetOf(panel));
        EXPECT_EQ(p.w, 311);
        EXPECT_EQ(p.h, 251);
        const Geometry l = Of(WidgetOf(leaf));
        EXPECT_EQ(l.x, 25);  // 20 + 5, in window coordinates
        // 30 from inner plus 6 from the leaf. The width of 10 below is 14 - 5 + 1.
        EXPECT_EQ(l.y, 36);
        EXPECT_EQ(l.w, 10);
        EXPECT_EQ(leaf->Frame(), BRect(5, 6, 14, 15));  // still in the parent's coordinates
        EXPECT_EQ(leaf->Window(), window);
    });
}

TEST(View, AddAppendsAndRemoveDetachesKeepingState) {
    WithWindow([](BWindow* window) {
        auto* panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        window->AddChild(panel);
        auto* list = new BListView(BRect(10, 10, 50, 90), "list");
        list->AddItem(new BStringItem("one"));
        list->AddItem(new BStringItem("two"));
        auto* text = new BStringView(BRect(60, 10, 120, 20), "text", "before");
        auto* radio = new BRadioButton(BRect(60, 30, 160, 40), "radio", "Radio", nullptr);
        // Never added to the panel, so that RemoveChild can be tried with a view that is not a
        // child: it must return false and leave the count at 3.
        auto* stranger = new BView(BRect(0, 0, 5, 5), "stranger", B_FOLLOW_LEFT, 0);
        panel->AddChild(list);
        panel->AddChild(text);
        panel->AddChild(radio);
        ASSERT_EQ(panel->CountChildren(), 3);
        EXPECT_EQ(panel->ChildAt(0), list);
        EXPECT_EQ(panel->ChildAt(2), radio);

        // The state is set while the views are attached and read again after they were removed and
        // added back, so it has to survive both steps. Index 1 is the item "two".
        list->Select(1);
        text->SetText("after");
        radio->SetValue(B_CONTROL_ON);
        EXPECT_FALSE(panel->RemoveChild(stranger));
        EXPECT_EQ(panel->CountChildren(), 3);
        EXPECT_TRUE(panel->RemoveChild(list));
        EXPECT_TRUE(panel->RemoveChild(text));
        EXPECT_TRUE(panel->RemoveChild(radio));
        EXPECT_FALSE(panel->RemoveChild(radio));  // already detached
        EXPECT_EQ(panel->CountChildren(), 0);
        EXPECT_EQ(list->Parent(), nullptr);
        EXPECT_EQ(list->Window(), nullptr);

        // The first order was list, text, radio. Now radio comes first, so finding it at index 0
        // shows that a view does not get its former place back.
        panel->AddChild(radio);  // back in another order: appended
        panel->AddChild(list);
        panel->AddChild(text);
        EXPECT_EQ(panel->ChildAt(0), radio);
        EXPECT_EQ(list->CurrentSelection(), 1);
        EXPECT_STREQ(text->Text(), "after");
        EXPECT_EQ(radio->Value(), B_CONTROL_ON);
        // No parent ever took this view, so the test deletes it itself; the other three are back
        // under the panel.
        delete stranger;
    });
}

TEST(View, SetViewColorPaintsTheBackgroundAndChildrenTakeItOn) {
    WithWindow([](BWindow* window) {
        auto* panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        // The colour is set before the panel has a window and before the child exists, so the
        // child must pick it up when it is added.
        panel->SetViewColor(222, 219, 222);
        window->AddChild(panel);
        auto* text = new BStringView(BRect(10, 10, 60, 20), "text", "Text");
        panel->AddChild(text);
        const Fl_Color expected = fl_rgb_color(222, 219, 222);
        EXPECT_EQ(WidgetOf(panel)->color(), expected);
        EXPECT_EQ(WidgetOf(panel)->box(), FL_FLAT_BOX);
        EXPECT_EQ(WidgetOf(text)->color(), expected);
        // The extra parentheses keep the preprocessor from splitting the braced value at its
        // commas into several macro arguments.
        EXPECT_EQ((rgb_color{222, 219, 222, 255}), panel->ViewColor());
    });
}

TEST(ListView, SingleSelectionIndexedFromZero) {
    WithWindow([](BWindow*) {
        // This list lives on the stack and joins no window: selection has to work on a detached
        // view. It is destroyed when the body returns, before the window quits.
        BListView list(BRect(0, 0, 40, 80), "list");
        EXPECT_EQ(list.CurrentSelection(), -1);
        for (const char* item : {"a", "b", "c"}) list.AddItem(new BStringItem(item));
        EXPECT_EQ(list.CountItems(), 3);
        // Adding items selects none of them, so the answer is still -1.
        EXPECT_EQ(list.CurrentSelection(), -1);
        list.Select(2);
        EXPECT_EQ(list.CurrentSelection(), 2);
        list.Select(0);
        EXPECT_EQ(list.CurrentSelection(), 0);  // single selection: the old one goes
        list.Select(7);                         // no such item: nothing changes
        EXPECT_EQ(list.CurrentSelection(), 0);
        list.DeselectAll();
        EXPECT_EQ(list.CurrentSelection(), -1);
        EXPECT_STREQ(static_cast<BStringItem*>(list.ItemAt(1))->Text(), "b");
        // With three items the valid indexes are 0 to 2; one past the end gives null.
        EXPECT_EQ(list.ItemAt(3), nullptr);
    });
}

TEST(ListView, ItemsAreShownAsPlainText) {
    WithWindow([](BWindow*) {
        BListView list(BRect(0, 0, 40, 80), "list");
        // In the toolkit's browsers a leading @ normally starts a format code, and @b would mean
        // bold. A format character of 0 turns this off, so the text shows as it was given.
        list.AddItem(new BStringItem("@b bold?"));
        // The cast is unchecked and holds only while the list's widget is a Fl_Hold_Browser.
        auto* browser = static_cast<Fl_Hold_Browser*>(WidgetOf(&list));
        EXPECT_EQ(browser->format_char(), 0);
        EXPECT_STREQ(browser->text(1), "@b bold?");
    });
}

TEST(ScrollView, BorderAndScrollBarLieOutsideTheTargetsFrame) {
    WithWindow([](BWindow* window) {
        auto* panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        window->AddChild(panel);
        auto* list = new BListView(BRect(10, 40, 50, 120), "band1");
        auto* scroller = new BScrollView("band1_scroller", list, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0,
                                         false, true, B_FANCY_BORDER);
        panel->AddChild(scroller);
        EXPECT_EQ(list->Parent(), scroller);
        EXPECT_EQ(scroller->Target(), list);
        // From the list's 10, 40, 50, 120: left 10 - 2 = 8, top 40 - 2 = 38, right 50 + 14 + 2 =
        // 66, bottom 120 + 2 = 122.
        EXPECT_EQ(scroller->Frame(), BRect(8, 38, 66, 122));  // 2-px border, 14-px bar
        // The list's frame is now relative to the scroller: 10 - 8 = 2 and 40 - 38 = 2. Its size
        // is unchanged, so right is 2 + 40 and bottom 2 + 80.
        EXPECT_EQ(list->Frame(), BRect(2, 2, 42, 82));

        // Where the items are drawn: inside the box's border, left of the scroll bar.
        auto* browser = static_cast<Fl_Browser_*>(WidgetOf(list));
        const int dx = Fl::box_dx(browser->box());
        const int dy = Fl::box_dy(browser->box());
        EXPECT_EQ(dx, 2);
        // The browser widget starts at the scroller's corner, 8, and draws its own border, so its
        // items begin at the 10 that the caller asked for.
        EXPECT_EQ(browser->x() + dx, 10);
        EXPECT_EQ(browser->y() + dy, 40);
        // The scroller spans 8 to 66, which is 59 pixels; less two borders of 2 and the bar of 14,
        // that leaves the 41 of the list's original frame.
        EXPECT_EQ(browser->w() - Fl::box_dw(browser->box()) - browser->scrollbar_size(), 41);
        EXPECT_EQ(browser->h() - Fl::box_dh(browser->box()), 81);
        EXPECT_EQ(browser->scrollbar_size(), 14);
        // has_scrollbar is a set of bits, so the mask tests the vertical one and ignores the
        // others.
        EXPECT_EQ(browser->has_scrollbar() & Fl_Browser_::VERTICAL, Fl_Browser_::VERTICAL);
    });
}

TEST(StringView, SetTextCopiesAndTheTextStartsAtTheLeftEdge) {
    WithWindow([](BWindow* window) {
        auto* panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        window->AddChild(panel);
        char buffer[16];
        std::strcpy(buffer, "4.7 e+04 Ohms");
        auto* text = new BStringView(BRect(70, 160, 220, 170), "res_ans", "N/A");
        panel->AddChild(text);
        text->SetText(buffer);
        // Overwriting the caller's buffer after SetText shows that the view kept its own copy and
        // not the pointer.
        std::strcpy(buffer, "changed");
        EXPECT_STREQ(text->Text(), "4.7 e+04 Ohms");
        text->SetText("");
        EXPECT_STREQ(text->Text(), "");
        EXPECT_EQ(WidgetOf(text)->x(), 70);
        // A frame lower than the text keeps its bottom edge; the background grows upwards.
        const Geometry g = Of(WidgetOf(text));
        // The frame's last row is 170, so y + h is 171. If the font needs more than the frame's 11
        // pixels, y moves up and this sum stays the same.
        EXPECT_EQ(g.y + g.h, 171);
        EXPECT_GE(g.h, 11);
    });
}

}  // namespace
