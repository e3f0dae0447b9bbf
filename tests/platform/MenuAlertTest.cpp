// Menus with shortcuts, the keyboard and the mouse in open menus, and alerts run from a window's
// thread. Menus are driven with the toolkit's own events, as the X server's would arrive.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "Alert.h"
#include "Button.h"
#include "Harness.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "View.h"
#include "fltk/ViewPeer.h"
#include "fltk/menus/MenuState.h"

using platform::MenuBarState;
using platform::MenuBarStateOf;
using platform::WidgetOf;
using testing_support::InMain;
using testing_support::PressKey;
using testing_support::Sync;

namespace {

// The codes show in the expected lists what reached the window. kFirst and kSecond come from the
// two menu items and kButton from the button, so a kButton in a list would mean that a click or
// key got past an open menu. The last two are orders to MenuWindow itself, caught before the base
// class sees them.
constexpr uint32 kFirst = 'FRST';
constexpr uint32 kSecond = 'SCND';
constexpr uint32 kButton = 'BUTN';
constexpr uint32 kShowAlert = 'ALRT';
constexpr uint32 kShowChoice = 'CHOI';
// Stands for two things in the checks: no menu open, and no item highlighted in the open one.
constexpr int32 kNone = MenuBarState::kNone;

// The window under test, with a bar, a panel overlapping it and one button. Alerts are run inside
// its message handler, so that it is the window's own thread that blocks.
class MenuWindow : public testing_support::RecordingWindow {
public:
    MenuWindow() : RecordingWindow("menus") {
        // Be rectangles include both edges, so 0 to 20 makes a bar 21 pixels high. The width given
        // here is not the one shown: the bar is expected to span the window's 311 pixels.
        bar = new BMenuBar(BRect(0, 0, 250, 20), "menu_bar");
        auto* menu = new BMenu("File");
        // Tests address items by index, separator included: First is 0, the separator 1 and
        // Second/Half 2. Adding or reordering items here changes the indexes, highlights and codes
        // expected below.
        menu->AddItem(new BMenuItem("First", new BMessage(kFirst), 'V'));
        menu->AddSeparatorItem();
        menu->AddItem(new BMenuItem("Second/Half", new BMessage(kSecond), 'C'));
        bar->AddItem(menu);
        // Help stays empty on purpose for the tests: it can be open while nothing in it can be
        // highlighted.
        bar->AddItem(new BMenu("Help"));
        AddChild(bar);
        // A later sibling that covers the whole content area, the bar's strip included.
        panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        button = new BButton(BRect(150, 150, 250, 174), "button", "Press", new BMessage(kButton));
        panel->AddChild(button);
        AddChild(panel);
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == kShowAlert) {
            // Set before Go() blocks and cleared after the answer is stored, so a reader that sees
            // the flag fall again also finds the result in place.
            alertUp = true;
            alertResult = (new BAlert("Title", "Line one\nLine two\nLine three", "Fine"))->Go();
            alertUp = false;
            return;
        }
        if (message->what == kShowChoice) {
            alertUp = true;
            // Go() answers with the index of the button pressed, so One, Two and Three give 0, 1
            // and 2.
            alertResult = (new BAlert("Choice", "Which one?", "One", "Two", "Three"))->Go();
            alertUp = false;
            return;
        }
        RecordingWindow::MessageReceived(message);
    }
    BMenuBar* bar;
    BView* panel;
    BButton* button;
    // Atomic because the window's thread writes them while the test reads them from other threads.
    std::atomic<bool> alertUp{false};
    // Starts at -1, which is no button's index, so an alert that was never answered can't pass for
    // one answered with button 0.
    std::atomic<int32> alertResult{-1};
};

// Gives each test a fresh window, already shown. The driver does its toolkit work inside InMain
// and leaves it to wait, so that the toolkit's loop can run in between.
void WithMenuWindow(const std::function<void(MenuWindow*)>& driver) {
    testing_support::WithShown<MenuWindow>("application/x-vnd.Test-Platform", driver);
}

// A pointer event at a point of the screen, as the server delivers it to `window`.
void Pointer(Fl_Window* window, int event, int rootX, int rootY) {
    // The toolkit reads the current event from these globals, so all of them must be set before
    // Fl::handle.
    Fl::e_x_root = rootX;
    Fl::e_y_root = rootY;
    // Window coordinates follow from the screen ones: with the window at (100, 100), the screen
    // point (250, 160) becomes (150, 60).
    Fl::e_x = rootX - window->x_root();
    Fl::e_y = rootY - window->y_root();
    // The toolkit works out which mouse button an event is about by subtracting FL_Button from the
    // key symbol.
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    // The state tells which buttons are down during the event: the left one for a push or a drag,
    // none for a plain move or once it is released.
    Fl::e_state = event == FL_RELEASE || event == FL_MOVE ? 0 : FL_BUTTON1;
    // Going through Fl::handle, not the window's own handler, keeps the toolkit's routing: while a
    // menu holds the grab, the event goes there even though `window` is passed.
    Fl::handle(event, window);
    // The state is global, so a button left down here would carry over into whatever event is made
    // next.
    Fl::e_state = 0;
}

// Halves are rounded down: x 10 and width 21 give 20. The box must be one that is on show; an
// item's box has no width while its menu is closed, and its centre would then be no point on the
// item.
std::pair<int, int> Centre(const platform::PixelBox& box) {
    return {box.x + box.w / 2, box.y + box.h / 2};
}

void Click(Fl_Window* window, std::pair<int, int> at) {
    Pointer(window, FL_PUSH, at.first, at.second);
    Pointer(window, FL_RELEASE, at.first, at.second);
}

TEST(Menu, ItemsSeparatorsAndShortcutsAreShownInOrder) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            const platform::MenuBarSnapshot bar = MenuBarStateOf(window->bar)->Snapshot();
            // An ASSERT inside the lambda returns from the lambda only. It guards the indexing
            // below, but code after InMain still runs.
            ASSERT_EQ(bar.menus.size(), 2u);
            EXPECT_EQ(bar.menus[0].title, "File");
            EXPECT_EQ(bar.menus[1].title, "Help");
            const auto& items = bar.menus[0].items;
            ASSERT_EQ(items.size(), 3u);
            EXPECT_EQ(items[0].label, "First");
            EXPECT_EQ(items[0].shortcut, "Ctrl+V");
            EXPECT_TRUE(items[1].separator);
            EXPECT_EQ(items[2].label, "Second/Half");  // a '/' in a label is no submenu
            EXPECT_EQ(items[2].shortcut, "Ctrl+C");
            EXPECT_TRUE(bar.menus[1].items.empty());
            // Titles left to right inside the bar, which is at the window's top left.
            const Fl_Window* fl = WidgetOf(window->bar)->window();
            EXPECT_GT(bar.menus[0].titleBox.x, fl->x_root());
            EXPECT_GT(bar.menus[1].titleBox.x, bar.menus[0].titleBox.x + bar.menus[0].titleBox.w);
            EXPECT_GE(bar.menus[0].titleBox.y, fl->y_root());
            // 21 is the bar's height, so the title must fit inside the bar's strip.
            EXPECT_LE(bar.menus[0].titleBox.y + bar.menus[0].titleBox.h, fl->y_root() + 21);
            EXPECT_EQ(bar.openMenu, kNone);
            EXPECT_EQ(bar.menus[0].items[0].box.w, 0);  // nothing shown while closed
            // The Be side must agree with what is shown: the separator counts as an item, which
            // makes three in File.
            EXPECT_EQ(window->bar->CountItems(), 2);
            EXPECT_EQ(window->bar->SubmenuAt(0)->CountItems(), 3);
            EXPECT_TRUE(window->bar->SubmenuAt(0)->ItemAt(1)->IsSeparator());
        });
    });
}

TEST(Menu, ChoosingAnItemOrPressingItsShortcutDeliversItsMessageOpenOrClosed) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            MenuBarState* state = MenuBarStateOf(window->bar);
            Fl_Window* fl = WidgetOf(window->bar)->window();
            // Choosing needs no open menu; the pair is the menu's index and the item's.
            EXPECT_TRUE(state->Choose(0, 0));
            PressKey(fl, 'c', FL_COMMAND, "c");
            // Help is opened although Ctrl+V belongs to File: a shortcut is looked for in the
            // whole bar, not just in the open menu.
            ASSERT_TRUE(state->Open(1));
            PressKey(fl, 'v', FL_COMMAND, "v");  // closes the open menu, then chooses
            EXPECT_EQ(state->OpenMenu(), kNone);
            EXPECT_EQ(Fl::grab(), nullptr);
        });
        // In order: First from Choose, Second from Ctrl+C, First again from Ctrl+V.
        EXPECT_EQ(window->Codes(), (std::vector<uint32>{kFirst, kSecond, kFirst}));
    });
}

TEST(Menu, KeysMoveTheHighlightSkippingSeparatorsAndOtherKeysAreHarmless) {
    // One key press and the state expected after it.
    struct Step {
        int key;
        int state;
        int32 open;  // after the key
        int32 highlighted;
    };
    // Each row starts from the state the row before left, so one wrong step can make later ones
    // fail too. Shift+Up moves just as Up does: from 2 past the separator at 1 to 0. Tab,
    // Shift+Tab, Backspace and 'x' leave both the open menu and the highlight as they were.
    const Step steps[] = {
        // key          state     open   highlighted
        {FL_F + 10, 0, 0, 0},
        {FL_Down, 0, 0, 2},  // over the separator
        {FL_Down, 0, 0, 0},  // wraps
        {FL_Up, 0, 0, 2},    // wraps back
        {FL_Home, 0, 0, 0},
        {FL_End, 0, 0, 2},
        // The keys that crashed the toolkit's own menus, and others: nothing happens.
        {FL_Tab, 0, 0, 2},
        {FL_Tab, FL_SHIFT, 0, 2},
        {FL_BackSpace, 0, 0, 2},
        {FL_Up, FL_SHIFT, 0, 0},
        {'x', 0, 0, 0},
        {FL_Right, 0, 1, kNone},  // Help has no items
        {FL_Right, 0, 0, 0},      // wraps to the first menu
        {FL_Left, 0, 1, kNone},
        {FL_Left, 0, 0, 0},
        {FL_Escape, 0, kNone, kNone},
    };
    WithMenuWindow([&](MenuWindow* window) {
        InMain([&] {
            MenuBarState* state = MenuBarStateOf(window->bar);
            Fl_Window* fl = WidgetOf(window->bar)->window();
            Fl_Widget* button = WidgetOf(window->button);
            // Gives the keyboard a known owner before the first menu opens, so that its return
            // after Escape can be checked.
            ASSERT_TRUE(button->take_focus());
            for (const Step& step : steps) {
                PressKey(fl, step.key, step.state);
                EXPECT_EQ(state->OpenMenu(), step.open) << "after key " << step.key;
                EXPECT_EQ(state->HighlightedItem(), step.highlighted) << "after key " << step.key;
            }
            EXPECT_EQ(Fl::grab(), nullptr);
            EXPECT_EQ(Fl::focus(), button);  // the keyboard is back where it was
            // Return chooses the highlighted item; Space too.
            PressKey(fl, FL_F + 10);
            // F10 opens File with First highlighted, and Down skips the separator, so Enter
            // chooses Second. The next F10 starts at First again, which Space then chooses.
            PressKey(fl, FL_Down);
            PressKey(fl, FL_Enter);
            EXPECT_EQ(state->OpenMenu(), kNone);
            PressKey(fl, FL_F + 10);
            PressKey(fl, ' ', 0, " ");
        });
        // The button has the focus outside the menus, so an Enter or Space that slipped through to
        // it would add kButton here.
        EXPECT_EQ(window->Codes(), (std::vector<uint32>{kSecond, kFirst}));
    });
}

TEST(Menu, TheMouseOpensSwitchesHighlightsAndChoosesAndAClickOutsideGoesNoFurther) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            MenuBarState* state = MenuBarStateOf(window->bar);
            Fl_Window* fl = WidgetOf(window->bar)->window();
            // Title boxes are in screen coordinates and known while the menu is closed, so they
            // can be fed straight to Pointer.
            const platform::MenuBarSnapshot closed = state->Snapshot();
            const auto file = Centre(closed.menus[0].titleBox);
            const auto help = Centre(closed.menus[1].titleBox);
            Click(fl, file);
            EXPECT_EQ(state->OpenMenu(), 0);
            EXPECT_NE(Fl::grab(), nullptr);  // every event comes to the open menu
            // With a menu open, moving onto another title is enough to switch; no button is
            // pressed.
            Pointer(fl, FL_MOVE, help.first, help.second);
            EXPECT_EQ(state->OpenMenu(), 1);
            Pointer(fl, FL_MOVE, file.first, file.second);
            EXPECT_EQ(state->OpenMenu(), 0);
            // Taken anew because items have boxes only while their menu is open, and `closed` was
            // read before that.
            const platform::MenuBarSnapshot open = state->Snapshot();
            const auto second = Centre(open.menus[0].items[2].box);
            Pointer(fl, FL_MOVE, second.first, second.second);
            EXPECT_EQ(state->HighlightedItem(), 2);
            Click(fl, file);  // the open menu's title again: closes
            EXPECT_EQ(state->OpenMenu(), kNone);
            EXPECT_EQ(Fl::grab(), nullptr);
            // A click on the button under the pull-down's outside only closes the menu.
            Click(fl, file);
            // A toolkit widget's x and y count from its window, not from the group around it, so
            // adding the window's screen position is enough and the panel needs no part in the
            // sum.
            const platform::PixelBox button = {fl->x_root() + WidgetOf(window->button)->x(),
                                               fl->y_root() + WidgetOf(window->button)->y(),
                                               WidgetOf(window->button)->w(),
                                               WidgetOf(window->button)->h()};
            Click(fl, Centre(button));
            EXPECT_EQ(state->OpenMenu(), kNone);
            EXPECT_EQ(Fl::grab(), nullptr);
            // Press on a title, release on an item: chosen.
            Pointer(fl, FL_PUSH, file.first, file.second);
            // The push has just opened the menu, so only now does the item have a box to drag to.
            const auto first = Centre(state->Snapshot().menus[0].items[0].box);
            Pointer(fl, FL_DRAG, first.first, first.second);
            Pointer(fl, FL_RELEASE, first.first, first.second);
            EXPECT_EQ(state->OpenMenu(), kNone);
        });
        // One code from the whole sequence: neither the clicks on the title nor the one over the
        // button may send anything.
        EXPECT_EQ(window->Codes(), std::vector<uint32>{kFirst});
    });
}

TEST(Menu, StateChangesReachTheHookAndBadRequestsAreRefused) {
    WithMenuWindow([](MenuWindow* window) {
        std::vector<std::pair<int32, int32>> seen;
        InMain([&] {
            // The hook keeps a reference to `seen`, so it must be removed before `seen` goes out
            // of scope. An ASSERT between here and the removal would return early and leave the
            // hook in place.
            platform::SetMenuChangeHook([&seen](const MenuBarState& state) {
                seen.emplace_back(state.OpenMenu(), state.HighlightedItem());
            });
            MenuBarState* state = MenuBarStateOf(window->bar);
            EXPECT_FALSE(state->Highlight(0));  // nothing open
            // There are two menus, so 2 is one past the last, as item 3 is for File below. Refused
            // requests must not reach the hook either.
            EXPECT_FALSE(state->Open(2));
            EXPECT_FALSE(state->Open(-2));
            EXPECT_FALSE(state->Open(0, 1));  // a separator
            EXPECT_FALSE(state->Choose(0, 1));
            EXPECT_FALSE(state->Choose(0, 3));
            EXPECT_TRUE(state->Open(0));
            EXPECT_TRUE(state->Highlight(2));
            EXPECT_FALSE(state->Highlight(7));
            // The same menu is already open, so this only moves the highlight and is reported
            // once, with no closing in between.
            EXPECT_TRUE(state->Open(0, 0));
            state->Close();
            platform::SetMenuChangeHook(nullptr);
        });
        // Four reports for four accepted calls: Open(0), Highlight(2), Open(0, 0) and Close(). The
        // refused Highlight(7) leaves no trace between the second and the third.
        EXPECT_EQ(seen, (std::vector<std::pair<int32, int32>>{
                            {0, kNone}, {0, 2}, {0, 0}, {kNone, kNone}}));
        EXPECT_TRUE(window->Codes().empty());
    });
}

TEST(Menu, ThePullDownStaysOnTheScreenAndHoldsItsItems) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            MenuBarState* state = MenuBarStateOf(window->bar);
            Fl_Window* fl = WidgetOf(window->bar)->window();
            int sx, sy, sw, sh;
            // The limits are those of the screen the window is on, whose origin need not be (0,
            // 0).
            Fl::screen_xywh(sx, sy, sw, sh, fl->x_root(), fl->y_root());
            // Where it opens below its title, and in a corner with no room to the right or below.
            for (const std::pair<int, int>& at :
                 {std::pair<int, int>{100, 100}, {sx + sw - 40, sy + sh - 30}}) {
                // On a 1920 by 1080 screen at (0, 0) the second place is (1880, 1050). The bar
                // ends at 1071, which leaves 9 pixels below it and 40 to the right of the window's
                // edge, so the menu has to move left and open above its title.
                fl->position(at.first, at.second);
                ASSERT_TRUE(state->Open(0));
                const platform::MenuBarSnapshot open = state->Snapshot();
                const platform::PixelBox menu = open.menus[0].menuBox;
                const platform::PixelBox title = open.menus[0].titleBox;
                EXPECT_GE(menu.x, sx);
                EXPECT_GE(menu.y, sy);
                EXPECT_LE(menu.x + menu.w, sx + sw);
                EXPECT_LE(menu.y + menu.h, sy + sh);
                EXPECT_TRUE(menu.y >= title.y + title.h || menu.y + menu.h <= title.y)
                    << "the menu covers its title";
                for (const platform::MenuItemSnapshot& item : open.menus[0].items) {
                    // Holds for the separator too: it takes up room in the menu like the other
                    // items.
                    EXPECT_GT(item.box.h, 0) << item.label;
                    EXPECT_GE(item.box.x, menu.x);
                    EXPECT_GE(item.box.y, menu.y);
                    EXPECT_LE(item.box.x + item.box.w, menu.x + menu.w);
                    EXPECT_LE(item.box.y + item.box.h, menu.y + menu.h);
                }
                // Closed before the next pass moves the window, so that each position gets a newly
                // opened menu.
                state->Close();
            }
        });
    });
}

TEST(Menu, HidingTheWindowClosesItsMenuAndLetsThePointerGo) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            MenuBarState* state = MenuBarStateOf(window->bar);
            Fl_Window* fl = WidgetOf(window->bar)->window();
            ASSERT_TRUE(state->Open(0, 0));
            ASSERT_NE(Fl::grab(), nullptr);
            fl->hide();
            EXPECT_EQ(state->OpenMenu(), kNone);
            EXPECT_EQ(Fl::grab(), nullptr);
            EXPECT_FALSE(state->Open(0));  // nothing opens over a hidden window
        });
    });
}

// The menu closes as its window goes; the keyboard stays off the hidden window's controls.
TEST(Menu, AMenuClosedByHidingItsWindowGivesNoHiddenControlTheKeyboard) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            MenuBarState* state = MenuBarStateOf(window->bar);
            Fl_Window* fl = WidgetOf(window->bar)->window();
            // Closing a menu normally gives the keyboard back to its earlier owner. With the
            // button as that owner, the test meets the case where this must not happen.
            ASSERT_TRUE(WidgetOf(window->button)->take_focus());
            ASSERT_TRUE(state->Open(0, 0));
            fl->hide();
            EXPECT_EQ(state->OpenMenu(), kNone);
            // No focus at all is fine, and so is a focus in some other window.
            EXPECT_FALSE(Fl::focus() && Fl::focus()->window() == fl);
            EXPECT_FALSE(fl->shown());
        });
    });
}

// A second launch brings the window to the front: a menu left open would end up under it, out of
// sight and still holding the keyboard.
TEST(Menu, BringingTheWindowToTheFrontClosesItsMenu) {
    WithMenuWindow([](MenuWindow* window) {
        MenuBarState* state = nullptr;
        InMain([&] {
            state = MenuBarStateOf(window->bar);
            ASSERT_TRUE(state->Open(0, 0));
        });
        // No key or click follows, so the closing checked below has to come from Activate()
        // itself.
        window->Activate();
        InMain([&] {
            EXPECT_EQ(state->OpenMenu(), kNone);
            EXPECT_EQ(Fl::grab(), nullptr);
        });
    });
}

TEST(MenuBar, StaysOnTopOfAnOverlappingSiblingAndSpansTheWindow) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            Fl_Widget* bar = WidgetOf(window->bar);
            Fl_Group* fl = bar->window();
            // The toolkit draws children in order and offers clicks to the last one first, so the
            // last place puts the bar above the panel that covers its strip.
            EXPECT_EQ(fl->child(fl->children() - 1), bar);  // drawn last, clicked first
            // The window's full width of 311, though the bar was made 251 wide.
            EXPECT_EQ(bar->w(), 311);
            EXPECT_EQ(bar->h(), 21);
            // The Be order of children is kept.
            EXPECT_EQ(window->ChildAt(0), window->bar);
            EXPECT_EQ(window->ChildAt(1), window->panel);
        });
    });
}

// Looks through the toolkit's shown windows for one with exactly this title and gives null if
// there is none. A window may have no label, which is checked before the string is built. Call it
// inside InMain.
Fl_Window* FindToolkitWindow(const char* title) {
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w->label() && std::string(w->label()) == title) return w;
    }
    return nullptr;
}

TEST(Alert, GoBlocksTheWindowUntilTheDefaultButtonIsPressed) {
    WithMenuWindow([](MenuWindow* window) {
        // Both messages wait in the window's queue. The first blocks the handler in Go(), so the
        // second can't be handled before the alert is answered.
        window->PostMessage(kShowAlert);
        window->PostMessage(kFirst);  // must wait for the alert
        Fl_Window* alert = nullptr;
        // Waits up to about 5 seconds, 500 tries 10 ms apart. The sleep is outside InMain, which
        // leaves the main thread free to put the alert up.
        for (int i = 0; i < 500 && !alert; ++i) {
            InMain([&] { alert = FindToolkitWindow("Title"); });
            if (!alert) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(alert, nullptr) << "the alert never appeared";
        EXPECT_TRUE(window->alertUp);
        InMain([&] {
            EXPECT_TRUE(alert->modal());
            // Over the window that asked: horizontally centred on it.
            EXPECT_NEAR(alert->x() + alert->w() / 2.0, 100 + 311 / 2.0, 1.0);
            // The default button is known by its type, Fl_Return_Button, rather than by its place
            // among the children.
            Fl_Return_Button* ok = nullptr;
            for (int i = 0; i < alert->children(); ++i) {
                if (auto* b = dynamic_cast<Fl_Return_Button*>(alert->child(i))) ok = b;
            }
            ASSERT_NE(ok, nullptr);
            EXPECT_STREQ(ok->label(), "Fine");
            EXPECT_TRUE(window->codes.empty());  // the window handled nothing meanwhile
            // Runs what a press of the button would run. Go() then returns and the window's thread
            // moves on to kFirst.
            ok->do_callback();
        });
        Sync(window);
        EXPECT_FALSE(window->alertUp);
        EXPECT_EQ(window->alertResult.load(), 0);
        // The window's thread adds to `codes`, so the lock is held while the list is compared.
        window->Lock();
        EXPECT_EQ(window->codes, std::vector<uint32>{kFirst});
        window->Unlock();
    });
}

}  // namespace

// Each case puts the focus somewhere, presses the keys and compares the answer. The arrow rows
// would give themselves away: if Right moved the focus from button 0, Enter would answer 1 instead
// of 0. With no button focused, Enter falls to the default button, the last one, and answers 2.
TEST(Alert, EnterPressesTheFocusedButtonAndArrowsMoveNoFocus) {
    // The button focused (-1: none, the alert window itself), the keys, and the button answered.
    const struct {
        // An index into the alert's buttons in child order, which is also the order of Go()'s
        // answers.
        int focused;
        std::vector<int> keys;
        int32 answer;
    } cases[] = {
        {0, {FL_Enter}, 0},           {1, {FL_KP_Enter}, 1},       {2, {FL_Enter}, 2},
        {-1, {FL_Enter}, 2},          {-1, {FL_KP_Enter}, 2},      {0, {' '}, 0},
        {0, {FL_Right, FL_Enter}, 0}, {1, {FL_Down, FL_Enter}, 1}, {2, {FL_Left, ' '}, 2},
        {1, {FL_Up, FL_KP_Enter}, 1},
    };
    WithMenuWindow([&](MenuWindow* window) {
        // The cases share one window, so each alert must be gone before the next message can be
        // handled.
        for (const auto& c : cases) {
            SCOPED_TRACE("focused " + std::to_string(c.focused) + ", first key " +
                         std::to_string(c.keys.front()));
            window->PostMessage(kShowChoice);
            Fl_Window* alert = nullptr;
            for (int i = 0; i < 500 && !alert; ++i) {
                InMain([&] { alert = FindToolkitWindow("Choice"); });
                if (!alert) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_NE(alert, nullptr) << "the alert never appeared";
            InMain([&] {
                std::vector<Fl_Widget*> buttons;
                for (int i = 0; i < alert->children(); ++i) {
                    // Fl_Return_Button derives from Fl_Button, so the default button is counted
                    // with the two plain ones.
                    if (dynamic_cast<Fl_Button*>(alert->child(i)))
                        buttons.push_back(alert->child(i));
                }
                ASSERT_EQ(buttons.size(), 3u);
                Fl_Widget* focus = c.focused < 0 ? alert : buttons[c.focused];
                if (c.focused < 0) {
                    // Set directly because take_focus() on a group passes the focus on to one of
                    // its children.
                    Fl::focus(alert);
                } else {
                    buttons[c.focused]->take_focus();
                }
                // Presses all keys but the last, which is the one that answers. For {FL_Right,
                // FL_Enter} that is Right alone; with a single key the loop does nothing.
                for (size_t k = 0; k + 1 < c.keys.size(); ++k) {
                    PressKey(alert, c.keys[k]);
                    EXPECT_EQ(Fl::focus(), focus) << "key " << c.keys[k] << " moved the focus";
                }
                const int last = c.keys.back();
                // Sends the text a real key press would carry: a space for Space, a carriage
                // return for either Enter key.
                PressKey(alert, last, 0, last == ' ' ? " " : "\r");
                // Closed otherwise, so that the window's thread is free again.
                EXPECT_FALSE(alert->visible()) << "the last key answered nothing";
                if (alert->visible()) alert->do_callback();
            });
            Sync(window);  // handled once the alert has answered
            EXPECT_FALSE(window->alertUp);
            EXPECT_EQ(window->alertResult.load(), c.answer);
        }
    });
}
