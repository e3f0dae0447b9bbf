// The window as built: its view tree, frames, names, flags, list items, menus and first state.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros.
#include <FL/fl_draw.H>

#include <string>
#include <vector>

#include "AppHarness.h"
#include "fltk/Style.h"

using app_testing::Locked;
using app_testing::ShownTexts;
using app_testing::User;
using app_testing::WithQuorell;

namespace {

// Lists the direct children only, in child order, so a list inside a scroller shows up just as its
// scroller. Each child needs a non-null name, because a std::string is built from it.
std::vector<std::string> ChildNames(BView* view) {
    std::vector<std::string> names;
    for (int32 i = 0; i < view->CountChildren(); ++i) names.push_back(view->ChildAt(i)->Name());
    return names;
}

// Copies the row texts from top to bottom. The cast is unchecked, so use it only on lists whose
// rows are all BStringItem.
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
        Locked hold(w);
        EXPECT_STREQ(w->Title(), "Quorell 2.1");
        EXPECT_EQ(w->Frame(), BRect(100, 100, 410, 350));
        EXPECT_EQ(w->Flags(), B_NOT_RESIZABLE);
        // An ASSERT, since the next lines index children 0 and 1 and mean nothing if the count is
        // wrong.
        ASSERT_EQ(w->CountChildren(), 2);
        EXPECT_EQ(w->ChildAt(0), w->menuBar);
        EXPECT_EQ(w->ChildAt(1), w->view);
        EXPECT_STREQ(w->view->Name(), "panel");
        // The panel fills the window: 410 - 100 = 310 wide and 350 - 100 = 250 high, in the
        // window's own coordinates.
        EXPECT_EQ(w->view->Frame(), BRect(0, 0, 310, 250));
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        EXPECT_EQ(w->view->ViewColor(), (rgb_color{222, 219, 222, 255}));
        EXPECT_EQ(w->menuBar->Frame(), BRect(0, 0, 250, 20));
        EXPECT_STREQ(w->menuBar->Name(), "menu_bar");
        EXPECT_EQ(w->menuBar->ResizingMode(), 0x1214u);

        // Compared as a whole vector, so an added, missing or swapped child fails. The order
        // counts as well as the names.
        const std::vector<std::string> c2v = {
            "band1_label",    "band2_label",    "band3_label",    "band4_label",
            "band1_scroller", "band2_scroller", "band3_scroller", "band4_scroller",
            "res_label",      "res_ans",        "tol_label",      "tol_ans",
            "Convert",        "Clear",          "rad_act_button", "rad_pre_button"};
        EXPECT_EQ(ChildNames(w->view), c2v);
        // These views exist from construction but hang in no parent while the window is in its
        // first mode. The casts give the braced list one element type.
        for (BView* v2c : {static_cast<BView*>(w->tens_label), static_cast<BView*>(w->tens_list),
                           static_cast<BView*>(w->band4_ans), static_cast<BView*>(w->pbox2)}) {
            EXPECT_EQ(v2c->Parent(), nullptr) << v2c->Name();
        }
        // A list is the child of its scroller, not of the panel. That holds for tens too, although
        // its scroller is itself still detached.
        EXPECT_EQ(w->band1->Parent(), w->band1_scroller);
        EXPECT_EQ(w->tens->Parent(), w->tens_list);
    });
}

struct FrameCase {
    const char* name;  // view name; the answer views of value-to-colour carry "_Frame" names
    // In the parent's coordinates: band1 starts at (2, 2) within a scroller that starts at (8, 38)
    // in the panel.
    BRect frame;
    uint32 resizing, flags;
};
// kDrawNav is kDraw plus the bit 0x02000000; in the tables below only the buttons carry it. Both
// fields are compared whole, so one stray bit fails a row.
constexpr uint32 kLeft = 0x0202, kLeftTop = 0x1212, kDraw = 0x20000000, kDrawNav = 0x22000000;

TEST(Layout, EveryControlHasItsFrameNameAndFlags) {
    // A scroller is 18 wider and 4 higher than its list. For band1 that is 58 by 84 around 40 by
    // 80, for band4 68 by 84 around 50 by 80; change the two frames together.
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
        // Takes the lock for one row and drops it on return, so no lock is held here when Choose
        // runs between the tables. A failed ASSERT leaves only this lambda, and the remaining rows
        // are still checked.
        auto check = [&](const FrameCase& c) {
            Locked hold(user.w);
            BView* view = user.w->FindView(c.name);
            ASSERT_NE(view, nullptr) << c.name;
            EXPECT_EQ(view->Frame(), c.frame) << c.name;
            EXPECT_EQ(view->ResizingMode(), c.resizing) << c.name;
            EXPECT_EQ(view->Flags(), c.flags) << c.name;
        };
        for (const FrameCase& c : cases) check(c);
        // The second table can be looked up only after this switch, the first only before it.
        user.Choose(MENU_V2C);
        for (const FrameCase& c : v2c) check(c);
        // The two value-to-colour buttons share a view name with the other mode's pair.
        Locked hold(user.w);
        EXPECT_EQ(user.w->convert2Button->Frame(), BRect(90, 140, 140, 150));
        EXPECT_EQ(user.w->clear2Button->Frame(), BRect(150, 140, 200, 150));
        EXPECT_STREQ(user.w->convert2Button->Name(), "Convert");
    });
}

TEST(Layout, ListItemsInOrder) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        Locked hold(w);
        using V = std::vector<std::string>;
        // Row numbers differ between the lists: Red is row 1 in band1, which has no Black, but row
        // 2 in band2 and band3. Adding or moving a row shifts the index of those after it.
        EXPECT_EQ(Items(w->band1), (V{"Brown", "Red", "Orange", "Yellow", "Green", "Blue", "Violet",
                                      "Grey", "White"}));
        EXPECT_EQ(Items(w->band2), (V{"Black", "Brown", "Red", "Orange", "Yellow", "Green", "Blue",
                                      "Violet", "Grey", "White"}));
        EXPECT_EQ(Items(w->band3), (V{"Black", "Brown", "Red", "Orange", "Yellow", "Green", "Blue",
                                      "Violet", "Grey", "White", "Gold", "Silver"}));
        EXPECT_EQ(Items(w->band4),
                  (V{"Brown", "Red", "Orange", "Yellow", "Gold", "Silver", "No Colour"}));
        EXPECT_EQ(Items(w->tens), (V{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        EXPECT_EQ(Items(w->ones), (V{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        // Starts at -2, so the exponent is the row minus 2: row 0 is "-2", row 2 is "0", row 11 is
        // "9".
        EXPECT_EQ(Items(w->exp), (V{"-2", "-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        EXPECT_EQ(Items(w->input_tol), (V{"1", "2", "3", "4", "5", "10", "20"}));
        // An index of -1 means that no row is selected.
        for (BListView* list : {w->band1, w->band4, w->tens, w->input_tol}) {
            EXPECT_EQ(list->CurrentSelection(), -1) << list->Name();
        }
    });
}

TEST(Layout, MenusWithTheirShortcutsAndCodes) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        Locked hold(w);
        ASSERT_EQ(w->menuBar->CountItems(), 2);
        BMenu* quorell = w->menuBar->SubmenuAt(0);
        BMenu* help = w->menuBar->SubmenuAt(1);
        EXPECT_STREQ(quorell->Name(), "Quorell");
        EXPECT_STREQ(help->Name(), "Help");
        // The member menu ends up pointing at the Help menu, not at the first one.
        EXPECT_EQ(w->menu, help);
        struct Entry {
            BMenu* menu;
            int32 index;
            const char* label;
            uint32 code;
            char shortcut;
        };
        // Index 2 of the first menu is left out because it is the separator, checked after the
        // loop.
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
            // Filled in by Shortcut(). The comparison is exact, so an additional modifier such as
            // Shift would fail too.
            uint32 modifiers = 0;
            EXPECT_EQ(item->Shortcut(&modifiers), e.shortcut) << e.label;
            EXPECT_EQ(modifiers, B_COMMAND_KEY) << e.label;
        }
        EXPECT_TRUE(quorell->ItemAt(2)->IsSeparator());
        EXPECT_EQ(quorell->CountItems(), 4);
        EXPECT_EQ(help->CountItems(), 2);
        // The window's item pointers must be the very objects in the menu, not just items with
        // equal labels.
        EXPECT_EQ(w->c2vItem, quorell->ItemAt(0));
        EXPECT_EQ(w->v2cItem, quorell->ItemAt(1));
    });
}

TEST(Layout, FirstStateOfBothModes) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        Locked hold(w);
        EXPECT_EQ(w->abox->Value(), B_CONTROL_ON);
        EXPECT_EQ(w->pbox->Value(), B_CONTROL_OFF);
        // The second mode's controls already hold their state here, before that mode has ever been
        // shown.
        EXPECT_EQ(w->abox2->Value(), B_CONTROL_ON);
        EXPECT_EQ(w->pbox2->Value(), B_CONTROL_OFF);
        for (BStringView* v :
             {w->res_ans, w->tol_ans, w->band1_ans, w->band2_ans, w->band3_ans, w->band4_ans}) {
            EXPECT_STREQ(v->Text(), "N/A") << v->Name();
        }
        EXPECT_STREQ(w->exp_label->Text(), "x 10^");
        EXPECT_STREQ(w->abox->Label(), "Actual value");
        EXPECT_STREQ(w->pbox2->Label(), "Preferred value");
    });
}

// Every text the window can show fits its frame at the size it is drawn.
TEST(Layout, TextsFitTheirFrames) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        Locked hold(w);
        // fl_width() measures in the font set last, so this must come before every measurement
        // below.
        fl_font(FL_HELVETICA, platform::kTextSize);
        auto fits = [](BStringView* view, const char* text) {
            // BRect::Width() is right minus left, one less than the pixels covered: a frame from
            // 10 to 45 has width 35 but holds 36 pixels, hence the + 1.
            EXPECT_LE(fl_width(text), view->Frame().Width() + 1) << view->Name() << ": " << text;
        };
        for (const auto& [view, text] : ShownTexts(w)) fits(view, text);
        // "Band 1:" is a pixel wider than its frame; it must still end before its answer.
        for (BStringView* label :
             {w->band1_ans_label, w->band2_ans_label, w->band3_ans_label, w->band4_ans_label}) {
            // Labels start at 10 and answers at 55, as for band 2 and band 1 in the frame table,
            // so a label may take up to 45 pixels.
            EXPECT_LE(label->Frame().left + fl_width(label->Text()), w->band1_ans->Frame().left)
                << label->Name();
        }
        for (BListView* list : {w->band1, w->band2, w->band3, w->band4}) {
            for (int32 i = 0; i < list->CountItems(); ++i) {
                const char* text = static_cast<BStringItem*>(list->ItemAt(i))->Text();
                // Keeps 3 pixels besides the text. In band1, of width 40, a text may be at most 40
                // + 1 - 3 = 38 pixels wide; in band4, of width 50, at most 48.
                EXPECT_LE(fl_width(text) + 3, list->Frame().Width() + 1) << text;
            }
        }
    });
}

}  // namespace
