// The window as built: its view tree, frames, names, flags, list items, menus and first state.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros.
#include <FL/fl_draw.H>

#include <string>
#include <vector>

#include "AppHarness.h"
#include "Texts.h"  // the title, whose version the build writes: TextsTest pins it
#include "fltk/Style.h"

using app_testing::Locked;
using app_testing::ShownTexts;
using app_testing::User;
using app_testing::WithQuorell;

namespace {

// Compares the views of a running window, looked up by name or by menu code, with literal expected
// values. Only the shown mode's controls are in the window, so most tests check the first mode,
// switch with MENU_V2C and then look up the second mode's controls. View state is read while a
// Locked on the window is in scope, and that scope is closed before user.Choose asks for a switch.
// ChildNames and Items turn children and list items into string vectors, so that one comparison
// covers count, order and content.
std::vector<std::string> ChildNames(BView* view) {
    std::vector<std::string> names;
    for (int32 i = 0; i < view->CountChildren(); ++i) names.push_back(view->ChildAt(i)->Name());
    return names;
}

// The cast is unchecked, so this may be used only on lists whose items are all BStringItem. The
// caller holds the window's lock while the list is walked; an empty list gives an empty vector.
std::vector<std::string> Items(BListView* list) {
    std::vector<std::string> items;
    for (int32 i = 0; i < list->CountItems(); ++i) {
        items.push_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
    }
    return items;
}

TEST(Layout, ViewTreeAfterConstruction) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        BMenuBar* menuBar = user.Find<BMenuBar>("menu_bar");
        BView* panel = user.Find<BView>("panel");
        {
            // This block must end before the switch below: the window's thread handles a message
            // with its window locked, so it could not change modes while this thread kept the
            // lock.
            Locked hold(w);
            EXPECT_STREQ(w->Title(), WindowName);
            // A BRect holds its last column and row, not a size: 100 to 410 and 100 to 350 give a
            // width of 310 and a height of 250, which is why the panel's own frame is (0, 0, 310,
            // 250).
            EXPECT_EQ(w->Frame(), BRect(100, 100, 410, 350));
            EXPECT_EQ(w->Flags(), B_NOT_RESIZABLE);
            ASSERT_EQ(w->CountChildren(), 2);
            EXPECT_EQ(w->ChildAt(0), menuBar);
            EXPECT_EQ(w->ChildAt(1), panel);
            EXPECT_STREQ(panel->Name(), "panel");
            EXPECT_EQ(panel->Frame(), BRect(0, 0, 310, 250));
            EXPECT_EQ(panel->ViewColor(), (rgb_color{222, 219, 222, 255}));
            EXPECT_EQ(menuBar->Frame(), BRect(0, 0, 250, 20));
            EXPECT_STREQ(menuBar->Name(), "menu_bar");
            EXPECT_EQ(menuBar->ResizingMode(), 0x1214u);

            // Direct children only, in the order they were added. The lists themselves are missing
            // because each sits inside its scroller, as the check on band1's parent shows. A
            // control that is added, removed or moved in the order fails the comparison.
            const std::vector<std::string> c2v = {
                "band1_label",    "band2_label",    "band3_label",    "band4_label",
                "band1_scroller", "band2_scroller", "band3_scroller", "band4_scroller",
                "res_label",      "res_ans",        "tol_label",      "tol_ans",
                "Convert",        "Clear",          "rad_act_button", "rad_pre_button"};
            EXPECT_EQ(ChildNames(panel), c2v);
            EXPECT_EQ(user.Find<BListView>("band1")->Parent(), user.Find<BView>("band1_scroller"));
            // The other mode's controls are nowhere in the window.
            for (const char* v2c :
                 {"tens_label", "tens_list", "band4_ans_Frame", "rad_pre_button2"}) {
                EXPECT_EQ(w->FindView(v2c), nullptr) << v2c;
            }
        }
        // Found while their mode is shown, they are detached again once it is not.
        user.Choose(MENU_V2C);
        // The pointers are taken while this mode is shown, because a lookup from the window cannot
        // reach a detached view. They are read again after the switch back, so the test relies on
        // the switch detaching these views without deleting them.
        BView* const v2c[] = {user.Find<BView>("tens_label"), user.Find<BView>("tens_list"),
                              user.Find<BView>("band4_ans_Frame"),
                              user.Find<BView>("rad_pre_button2")};
        BListView* tens = user.Find<BListView>("tens");
        BView* tensList = user.Find<BView>("tens_list");
        user.Choose(MENU_C2V);
        Locked hold(w);
        for (BView* view : v2c) EXPECT_EQ(view->Parent(), nullptr) << view->Name();
        // Detaching a scroller takes its contents along: only the outermost view loses its parent,
        // and the list inside keeps its own.
        EXPECT_EQ(tens->Parent(), tensList);
    });
}

// One expected row. The frame is in the coordinates of the view's parent: band1 at (2, 2) inside
// band1_scroller at (8, 38) starts at (10, 40) on the panel. The resizing mode and flags are
// compared whole, so one extra bit fails the row.
struct FrameCase {
    const char* name;  // view name; the answer views of value-to-colour carry "_Frame" names
    BRect frame;
    uint32 resizing, flags;
};
// kDrawNav is kDraw with the bit 0x02000000 added. In the tables below the push buttons and radio
// buttons carry it; labels, answers and lists do not.
constexpr uint32 kLeft = 0x0202, kLeftTop = 0x1212, kDraw = 0x20000000, kDrawNav = 0x22000000;

TEST(Layout, EveryControlHasItsFrameNameAndFlags) {
    const FrameCase cases[] = {
        // name               frame                        resizing  flags
        {"Convert", BRect(10, 190, 70, 210), kLeftTop, kDrawNav},
        {"Clear", BRect(240, 190, 300, 210), kLeftTop, kDrawNav},
        {"rad_act_button", BRect(10, 130, 160, 140), kLeftTop, kDrawNav},
        {"rad_pre_button", BRect(210, 130, 340, 140), kLeftTop, kDrawNav},
        {"band1_label", BRect(10, 25, 45, 35), kLeft, kDraw},
        {"band4_label", BRect(240, 25, 285, 35), kLeft, kDraw},
        {"res_label", BRect(10, 160, 70, 170), kLeft, kDraw},
        {"res_ans", BRect(70, 160, 220, 170), kLeft, kDraw},
        {"tol_label", BRect(10, 175, 70, 185), kLeft, kDraw},
        {"tol_ans", BRect(70, 175, 220, 185), kLeft, kDraw},
        {"band1", BRect(2, 2, 42, 82), kLeft, kDraw},  // inside its scroll view
        {"band4", BRect(2, 2, 52, 82), kLeft, kDraw},
        {"band1_scroller", BRect(8, 38, 66, 122), kLeftTop, 0},
        {"band4_scroller", BRect(238, 38, 306, 122), kLeftTop, 0},
    };
    // A table of its own, because these names are found only after the switch to value-to-colour.
    const FrameCase v2c[] = {
        {"rad_act_button2", BRect(10, 120, 160, 130), kLeftTop, kDrawNav},
        {"rad_pre_button2", BRect(210, 120, 340, 130), kLeftTop, kDrawNav},
        {"band2_ans_label", BRect(10, 180, 45, 200), kLeft, kDraw},
        {"band1_ans_Frame", BRect(55, 170, 95, 180), kLeft, kDraw},
        {"band4_ans_Frame", BRect(55, 230, 105, 240), kLeft, kDraw},
        {"exp_label", BRect(130, 30, 160, 40), kLeft, kDraw},
        {"input_tol_label", BRect(200, 30, 250, 40), kLeft, kDraw},
        {"tens", BRect(2, 2, 22, 62), kLeft, kDraw},
        {"input_tol_list", BRect(198, 48, 236, 112), kLeftTop, 0},
    };
    WithQuorell([&](User& user) {
        // The lock is taken for each row and released on return, so none is held when Choose runs
        // between the tables. The ASSERT leaves only this lambda: a missing view fails its own row
        // and the remaining rows are still checked.
        auto check = [&](const FrameCase& c) {
            Locked hold(user.w);
            BView* view = user.w->FindView(c.name);
            ASSERT_NE(view, nullptr) << c.name;
            EXPECT_EQ(view->Frame(), c.frame) << c.name;
            EXPECT_EQ(view->ResizingMode(), c.resizing) << c.name;
            EXPECT_EQ(view->Flags(), c.flags) << c.name;
        };
        for (const FrameCase& c : cases) check(c);
        user.Choose(MENU_V2C);
        for (const FrameCase& c : v2c) check(c);
        // The two value-to-colour buttons share a view name with the other mode's pair.
        BButton* convert2Button = user.Find<BButton>("Convert");
        BButton* clear2Button = user.Find<BButton>("Clear");
        Locked hold(user.w);
        // The frame tells which pair was found: the other mode's Convert is at (10, 190, 70, 210).
        EXPECT_EQ(convert2Button->Frame(), BRect(90, 140, 140, 150));
        EXPECT_EQ(clear2Button->Frame(), BRect(150, 140, 200, 150));
        EXPECT_STREQ(convert2Button->Name(), "Convert");
    });
}

TEST(Layout, ListItemsInOrder) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        using V = std::vector<std::string>;
        // Each mode's lists while it is shown; the first mode's before any switch.
        auto checkColourLists = [&] {
            Locked hold(w);
            // band1 has no Black, which the next two lists start with, so a colour sits one index
            // lower here: Red is index 1 in band1 and index 2 in band2. Code that turns an index
            // into a digit depends on this order.
            EXPECT_EQ(Items(user.Find<BListView>("band1")),
                      (V{"Brown", "Red", "Orange", "Yellow", "Green", "Blue", "Violet", "Grey",
                         "White"}));
            EXPECT_EQ(Items(user.Find<BListView>("band2")),
                      (V{"Black", "Brown", "Red", "Orange", "Yellow", "Green", "Blue", "Violet",
                         "Grey", "White"}));
            EXPECT_EQ(Items(user.Find<BListView>("band3")),
                      (V{"Black", "Brown", "Red", "Orange", "Yellow", "Green", "Blue", "Violet",
                         "Grey", "White", "Gold", "Silver"}));
            EXPECT_EQ(Items(user.Find<BListView>("band4")),
                      (V{"Brown", "Red", "Orange", "Yellow", "Gold", "Silver", "No Colour"}));
            // CurrentSelection gives -1 when nothing is selected; index 0 would be the first item.
            for (const char* list : {"band1", "band4"}) {
                EXPECT_EQ(user.Find<BListView>(list)->CurrentSelection(), -1) << list;
            }
        };
        checkColourLists();
        user.Choose(MENU_V2C);
        Locked hold(w);
        EXPECT_EQ(Items(user.Find<BListView>("tens")),
                  (V{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        EXPECT_EQ(Items(user.Find<BListView>("ones")),
                  (V{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        // The exponent is the index less 2: index 0 is "-2", index 2 is "0" and index 11 is "9".
        EXPECT_EQ(Items(user.Find<BListView>("exp")),
                  (V{"-2", "-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        EXPECT_EQ(Items(user.Find<BListView>("input_tol")),
                  (V{"1", "2", "3", "4", "5", "10", "20"}));
        for (const char* list : {"tens", "input_tol"}) {
            EXPECT_EQ(user.Find<BListView>(list)->CurrentSelection(), -1) << list;
        }
    });
}

TEST(Layout, MenusWithTheirShortcutsAndCodes) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        BMenuBar* menuBar = user.Find<BMenuBar>("menu_bar");
        // The harness's lookups by name and by code are compared further down with the same
        // objects reached by position, so this test also checks that those lookups return the menu
        // bar's own entries.
        BMenu* helpByName = app_testing::Menu(w, "Help");
        BMenuItem* c2vItem = user.FindItem(MENU_C2V);
        BMenuItem* v2cItem = user.FindItem(MENU_V2C);
        Locked hold(w);
        // An ASSERT, since both submenus are dereferenced right after.
        ASSERT_EQ(menuBar->CountItems(), 2);
        BMenu* quorell = menuBar->SubmenuAt(0);
        BMenu* help = menuBar->SubmenuAt(1);
        EXPECT_STREQ(quorell->Name(), "Quorell");
        EXPECT_STREQ(help->Name(), "Help");
        EXPECT_EQ(helpByName, help);
        struct Entry {
            BMenu* menu;
            int32 index;
            const char* label;
            uint32 code;
            char shortcut;
        };
        // The letter follows what the mode produces: V opens the mode that ends in a value, C the
        // one that ends in colours. Index 2 of the first menu is left out because it is the
        // separator, checked after the loop.
        const Entry entries[] = {
            {quorell, 0, "Colours to Value", MENU_C2V, 'V'},
            {quorell, 1, "Value to Colours", MENU_V2C, 'C'},
            {quorell, 3, "Quit", MENU_QUIT, 'Q'},
            {help, 0, "Using Quorell", MENU_HELP_USING, 'U'},
            {help, 1, "About Quorell", MENU_HELP_ABOUT, 'A'},
        };
        for (const Entry& e : entries) {
            BMenuItem* item = e.menu->ItemAt(e.index);
            ASSERT_NE(item, nullptr);
            EXPECT_STREQ(item->Label(), e.label);
            EXPECT_EQ(item->Message()->what, e.code) << e.label;
            uint32 modifiers = 0;
            // Shortcut returns the letter and writes the modifiers through the pointer. They must
            // equal B_COMMAND_KEY exactly, so an added Shift would fail.
            EXPECT_EQ(item->Shortcut(&modifiers), e.shortcut) << e.label;
            EXPECT_EQ(modifiers, B_COMMAND_KEY) << e.label;
        }
        EXPECT_TRUE(quorell->ItemAt(2)->IsSeparator());
        // The separator counts as an item: three commands and one separator make 4.
        EXPECT_EQ(quorell->CountItems(), 4);
        EXPECT_EQ(help->CountItems(), 2);
        EXPECT_EQ(c2vItem, quorell->ItemAt(0));
        EXPECT_EQ(v2cItem, quorell->ItemAt(1));
    });
}

// Each mode's first state, read when the mode is first shown.
TEST(Layout, FirstStateOfBothModes) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        {
            Locked hold(w);
            EXPECT_EQ(user.Find<BRadioButton>("rad_act_button")->Value(), B_CONTROL_ON);
            EXPECT_EQ(user.Find<BRadioButton>("rad_pre_button")->Value(), B_CONTROL_OFF);
            // "N/A" belongs to a mode that has been neither converted nor cleared; the keyboard
            // tests expect an empty res_ans after Clear.
            for (const char* v : {"res_ans", "tol_ans"}) {
                EXPECT_STREQ(user.Find<BStringView>(v)->Text(), "N/A") << v;
            }
            EXPECT_STREQ(user.Find<BRadioButton>("rad_act_button")->Label(), "Actual value");
        }
        user.Choose(MENU_V2C);
        Locked hold(w);
        EXPECT_EQ(user.Find<BRadioButton>("rad_act_button2")->Value(), B_CONTROL_ON);
        EXPECT_EQ(user.Find<BRadioButton>("rad_pre_button2")->Value(), B_CONTROL_OFF);
        for (const char* v :
             {"band1_ans_Frame", "band2_ans_Frame", "band3_ans_Frame", "band4_ans_Frame"}) {
            EXPECT_STREQ(user.Find<BStringView>(v)->Text(), "N/A") << v;
        }
        EXPECT_STREQ(user.Find<BStringView>("exp_label")->Text(), "x 10^");
        EXPECT_STREQ(user.Find<BRadioButton>("rad_pre_button2")->Label(), "Preferred value");
    });
}

// Every text the window can show fits its frame at the size it is drawn.
TEST(Layout, TextsFitTheirFrames) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        // Width() is right minus left, while the frame covers both edge columns, hence the 1. For
        // res_ans, 70 to 220 gives a width of 150 and room for 151 pixels.
        auto fits = [](BStringView* view, const char* text) {
            EXPECT_LE(fl_width(text), view->Frame().Width() + 1) << view->Name() << ": " << text;
        };
        {
            Locked hold(w);
            // fl_width measures in the toolkit's current font, so the font must be set before any
            // text is measured.
            fl_font(FL_HELVETICA, platform::kTextSize);
            for (const auto& [view, text] : ShownTexts(w)) fits(view, text);
            for (const char* name : {"band1", "band2", "band3", "band4"}) {
                BListView* list = user.Find<BListView>(name);
                for (int32 i = 0; i < list->CountItems(); ++i) {
                    const char* text = static_cast<BStringItem*>(list->ItemAt(i))->Text();
                    // Three pixels of the line are kept free of text. band1's frame runs from 2 to
                    // 42, which is 41 pixels, so its longest colour name may take 38.
                    EXPECT_LE(fl_width(text) + 3, list->Frame().Width() + 1) << text;
                }
            }
        }
        user.Choose(MENU_V2C);
        Locked hold(w);
        // Set again, because the current font is shared by all drawing and the mode switch may
        // have left another one in place.
        fl_font(FL_HELVETICA, platform::kTextSize);
        for (const auto& [view, text] : ShownTexts(w)) fits(view, text);
        // "Band 1:" is a pixel wider than its frame; it must still end before its answer.
        BStringView* answer = user.Find<BStringView>("band1_ans_Frame");
        for (const char* name :
             {"band1_ans_label", "band2_ans_label", "band3_ans_label", "band4_ans_label"}) {
            BStringView* label = user.Find<BStringView>(name);
            // The limit is the answer's left edge, not the label's own frame. A label starting at
            // 10 with answers at 55 has 45 pixels for its text, though its frame from 10 to 45
            // covers only 36.
            EXPECT_LE(label->Frame().left + fl_width(label->Text()), answer->Frame().left)
                << label->Name();
        }
    });
}

}  // namespace
