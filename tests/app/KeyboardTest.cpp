// The keyboard on the real window: Tab and Space after every kind of mode switch, and the keys of
// a list that was clicked. Keys go in through the toolkit's own event dispatch, as X delivers them.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros.
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppHarness.h"
#include "ToolkitAlert.h"
#include "fltk/ViewPeer.h"

using app_testing::Locked;
using app_testing::User;
using app_testing::WithQuorell;
using platform::WidgetOf;
using testing_support::InMain;
using testing_support::PressKey;
using testing_support::Sync;

namespace {

// The toolkit's window of the program's window, for the keys; found in the driver thread, read
// in the main one.
BView* Panel(User& user) {
    return user.Find<BView>("panel");
}
Fl_Window* WindowOf(BView* panel) {
    return WidgetOf(panel)->window();
}

enum class Switch { CtrlC, CtrlV, SameModeAgain };

// Focuses a control of the mode shown, then switches as `how` says; returns the mode's
// navigable controls after the switch.
std::set<Fl_Widget*> SwitchWithFocus(User& user, Switch how) {
    QuorellWindow* w = user.w;
    BView* panel = Panel(user);
    BButton* convert = user.Find<BButton>("Convert");
    InMain([&] { convert->MakeFocus(); });
    InMain([&] {
        switch (how) {
            case Switch::CtrlC:
                PressKey(WindowOf(panel), 'c', FL_CTRL, "c");
                break;
            case Switch::CtrlV:
                PressKey(WindowOf(panel), 'v', FL_CTRL, "v");
                break;
            case Switch::SameModeAgain:
                PressKey(WindowOf(panel), 'v', FL_CTRL, "v");
                break;
        }
    });
    Sync(w);
    // Both modes name their buttons alike; the radio buttons of value-to-colour end in 2.
    const bool v2c = how == Switch::CtrlC;
    std::set<Fl_Widget*> navigable;
    Locked hold(w);
    for (const char* name : {"Convert", "Clear", v2c ? "rad_act_button2" : "rad_act_button",
                             v2c ? "rad_pre_button2" : "rad_pre_button"}) {
        navigable.insert(WidgetOf(user.Find<BControl>(name)));
    }
    return navigable;
}

TEST(Keyboard, TabCyclesTheShownModesControlsAfterEverySwitch) {
    for (Switch how : {Switch::CtrlC, Switch::CtrlV, Switch::SameModeAgain}) {
        SCOPED_TRACE(static_cast<int>(how));
        WithQuorell([&](User& user) {
            if (how == Switch::CtrlV) {
                // Away from the colour-code mode first, so that Ctrl+V really switches.
                user.Choose(MENU_V2C);
            }
            const std::set<Fl_Widget*> navigable = SwitchWithFocus(user, how);
            BView* panel = Panel(user);
            std::set<Fl_Widget*> visited;
            InMain([&] {
                for (int i = 0; i < 8; ++i) {
                    PressKey(WindowOf(panel), FL_Tab, 0, "\t");
                    visited.insert(Fl::focus());
                }
            });
            EXPECT_EQ(visited, navigable);
            // Shift+Tab from nothing reaches a control too.
            InMain([&] {
                Fl::focus(nullptr);
                PressKey(WindowOf(panel), FL_Tab, FL_SHIFT, "\t");
                EXPECT_EQ(navigable.count(Fl::focus()), 1u);
            });
        });
    }
}

TEST(Keyboard, SpacePressesTheControlTabReachedAfterASwitch) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        SwitchWithFocus(user, Switch::SameModeAgain);
        BView* panel = Panel(user);
        BRadioButton* pbox = user.Find<BRadioButton>("rad_pre_button");
        BRadioButton* abox = user.Find<BRadioButton>("rad_act_button");
        InMain([&] {
            for (int i = 0; i < 8 && Fl::focus() != WidgetOf(pbox); ++i) {
                PressKey(WindowOf(panel), FL_Tab, 0, "\t");
            }
            ASSERT_EQ(Fl::focus(), WidgetOf(pbox));
            PressKey(WindowOf(panel), ' ', 0, " ");
        });
        Sync(w);
        Locked hold(w);
        EXPECT_EQ(pbox->Value(), B_CONTROL_ON);
        EXPECT_EQ(abox->Value(), B_CONTROL_OFF);
    });
}

// A press on line `line` (from 0) of a shown list, as the toolkit delivers it; main thread.
void ClickLine(BListView* list, int line) {
    auto* browser = static_cast<Fl_Browser*>(WidgetOf(list));
    // The lines are placed when the list is drawn.
    if (browser->damage()) Fl::flush();
    Fl::e_x = browser->x() + browser->w() / 4;
    Fl::e_y = WidgetOf(list)->y() + Fl::box_dy(browser->box()) +
              line * browser->textsize() * 13 / 10 + browser->textsize() / 2;
    Fl::e_state = FL_BUTTON1;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, browser->window());
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, browser->window());
}

TEST(Keyboard, AClickedListTakesTheKeysAndKeepsItsSelectionInView) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        BView* panel = Panel(user);
        BListView* list = user.Find<BListView>("band3");  // 12 items, about 6 shown
        InMain([&] { ClickLine(list, 1); });
        Sync(w);
        {
            Locked hold(w);
            ASSERT_EQ(list->CurrentSelection(), 1);
            EXPECT_TRUE(list->IsFocus());
        }
        // Each key from where the one before left the selection (12 items, line 1 selected).
        auto press = [&](int key) {
            InMain([&] { PressKey(WindowOf(panel), key); });
            Sync(w);
            int32 selected = 0;
            bool shown = false;
            {
                Locked hold(w);
                selected = list->CurrentSelection();
            }
            InMain(
                [&] { shown = static_cast<Fl_Browser*>(WidgetOf(list))->displayed(selected + 1); });
            EXPECT_TRUE(shown) << "key " << key << ": the selection scrolled out of view";
            return selected;
        };
        const struct {
            int key;
            int32 expected;
        } steps[] = {{FL_Down, 2}, {FL_Up, 1},    {FL_Up, 0},  {FL_Up, 0},
                     {FL_End, 11}, {FL_Down, 11}, {FL_Home, 0}};
        for (const auto& step : steps) EXPECT_EQ(press(step.key), step.expected) << step.key;
        // A page is the lines in view: more than one, fewer than all twelve.
        const int32 page = press(FL_Page_Down);
        EXPECT_GT(page, 1);
        EXPECT_LT(page, 11);
        EXPECT_EQ(press(FL_Page_Down), std::min(2 * page, 11));
        EXPECT_EQ(press(FL_Page_Up), std::min(2 * page, 11) - page);
        EXPECT_EQ(press(FL_Page_Up), std::max(std::min(2 * page, 11) - 2 * page, 0));
        // Tab still leaves the list for a navigable control, and never comes back to it.
        std::set<Fl_Widget*> visited;
        InMain([&] {
            for (int i = 0; i < 8; ++i) {
                PressKey(WindowOf(panel), FL_Tab, 0, "\t");
                visited.insert(Fl::focus());
            }
        });
        EXPECT_EQ(visited.count(WidgetOf(list)), 0u);
        EXPECT_EQ(visited.size(), 4u);
    });
}

// What a key did to the mode shown: where the keyboard is, which radio button is on, and whether
// Convert or Clear ran.
enum class Effect { Nothing, Converted, Cleared };

// The mode's controls by the names both modes share (value-to-colour's radio buttons end in 2),
// and the first result and the first list, which show a conversion and a clear.
struct ModeParts {
    bool v2c;
    const char* Radio(const char* base) const {
        static const std::string act2 = "rad_act_button2", pre2 = "rad_pre_button2";
        if (!v2c) return base;
        return std::string(base) == "rad_act_button" ? act2.c_str() : pre2.c_str();
    }
    const char* Name(const char* base) const {
        return std::string(base).rfind("rad_", 0) == 0 ? Radio(base) : base;
    }
    const char* Result() const { return v2c ? "band1_ans_Frame" : "res_ans"; }
    const char* List() const { return v2c ? "tens" : "band1"; }
};

TEST(Keyboard, EnterPressesTheFocusedControlAndArrowsStayInTheRadioPair) {
    constexpr const char* kAct = "rad_act_button";
    constexpr const char* kPre = "rad_pre_button";
    const struct {
        int key;
        int state;
        const char* focused;  // before the key (a list: clicked on)
        const char* focusAfter;
        const char* radioOn;
        Effect effect;
    } cases[] = {
        // Enter and keypad Enter press as Space does, and the keyboard stays.
        {FL_Enter, 0, "Convert", "Convert", kAct, Effect::Converted},
        {FL_KP_Enter, 0, "Convert", "Convert", kAct, Effect::Converted},
        {' ', 0, "Convert", "Convert", kAct, Effect::Converted},
        {FL_Enter, 0, "Clear", "Clear", kAct, Effect::Cleared},
        {FL_KP_Enter, 0, "Clear", "Clear", kAct, Effect::Cleared},
        {FL_Enter, 0, kPre, kPre, kPre, Effect::Nothing},
        {FL_KP_Enter, 0, kPre, kPre, kPre, Effect::Nothing},
        {FL_Enter, 0, kAct, kAct, kAct, Effect::Nothing},
        // In the pair, every arrow reaches the other button (the pair wraps) and turns it on.
        {FL_Down, 0, kAct, kPre, kPre, Effect::Nothing},
        {FL_Right, 0, kAct, kPre, kPre, Effect::Nothing},
        {FL_Up, 0, kAct, kPre, kPre, Effect::Nothing},
        {FL_Left, 0, kAct, kPre, kPre, Effect::Nothing},
        {FL_Down, 0, kPre, kAct, kAct, Effect::Nothing},
        {FL_Up, 0, kPre, kAct, kAct, Effect::Nothing},
        // On a push button no arrow does anything, with a modifier or without.
        {FL_Down, 0, "Convert", "Convert", kAct, Effect::Nothing},
        {FL_Up, 0, "Convert", "Convert", kAct, Effect::Nothing},
        {FL_Right, 0, "Clear", "Clear", kAct, Effect::Nothing},
        {FL_Left, 0, "Clear", "Clear", kAct, Effect::Nothing},
        {FL_Down, FL_CTRL, "Convert", "Convert", kAct, Effect::Nothing},
        {FL_Right, FL_SHIFT, "Clear", "Clear", kAct, Effect::Nothing},
        // A modified arrow on a radio button moves nothing either.
        {FL_Down, FL_CTRL, kAct, kAct, kAct, Effect::Nothing},
        // A list keeps the keyboard on keys it does not use.
        {FL_Enter, 0, "list", "list", kAct, Effect::Nothing},
        {FL_KP_Enter, 0, "list", "list", kAct, Effect::Nothing},
        {FL_Down, FL_SHIFT, "list", "list", kAct, Effect::Nothing},
        {FL_Right, 0, "list", "list", kAct, Effect::Nothing},
    };
    for (bool v2c : {false, true}) {
        WithQuorell([&](User& user) {
            QuorellWindow* w = user.w;
            if (v2c) user.Choose(MENU_V2C);
            const ModeParts mode{v2c};
            BView* panel = Panel(user);
            BListView* list = user.Find<BListView>(mode.List());
            BRadioButton* pre = user.Find<BRadioButton>(mode.Radio(kPre));
            auto find = [&](const char* name) -> BView* {
                return std::string(name) == "list" ? static_cast<BView*>(list)
                                                   : user.Find<BView>(mode.Name(name));
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(v2c ? "value to colours, " : "colours to value, ") +
                             "key " + std::to_string(c.key) + " state " + std::to_string(c.state) +
                             " on " + c.focused);
                // From the same start each time: cleared, one item of the first list chosen,
                // and the radio button focused or its partner on.
                user.Press("Clear");
                if (std::string(c.focused) == kPre) user.Press(mode.Radio(kPre));
                BView* focused = find(c.focused);
                if (focused == list) {
                    InMain([&] { ClickLine(list, 1); });
                } else {
                    user.Pick(mode.List(), v2c ? "1" : "Brown");
                    InMain([&] { focused->MakeFocus(); });
                }
                Sync(w);
                InMain([&] {
                    const char* text = c.key == ' '                                ? " "
                                       : c.key == FL_Enter || c.key == FL_KP_Enter ? "\r"
                                                                                   : "";
                    PressKey(WindowOf(panel), c.key, c.state, text);
                });
                Sync(w);
                // The views are found first, under the window's lock: the main thread holds the
                // toolkit's, which comes after a window's.
                std::vector<std::pair<const char*, Fl_Widget*>> named;
                for (const char* name : {"Convert", "Clear", kAct, kPre, "list"}) {
                    named.emplace_back(name, WidgetOf(find(name)));
                }
                InMain([&] {
                    std::string now = Fl::focus() ? "another widget" : "no widget";
                    for (const auto& [name, widget] : named) {
                        if (Fl::focus() == widget) now = name;
                    }
                    EXPECT_EQ(now, c.focusAfter);
                });
                Locked hold(w);
                const bool preOn = pre->Value() == B_CONTROL_ON;
                EXPECT_EQ(preOn, std::string(c.radioOn) == kPre);
                const std::string result =
                    static_cast<BStringView*>(w->FindView(mode.Result()))->Text();
                EXPECT_EQ(!result.empty(), c.effect == Effect::Converted) << result;
                EXPECT_EQ(list->CurrentSelection() < 0, c.effect == Effect::Cleared);
            }
        });
    }
}

// What the user did last wins: a click on Clear and then on a list, handled in that order
// however late the window's thread wakes up.
TEST(Keyboard, AListClickAfterClearIsNotUndoneByTheClear) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        BListView* band1 = user.Find<BListView>("band1");
        for (int round = 0; round < 20; ++round) {
            InMain([&] {
                // The window's thread is busy while both clicks arrive, as under load.
                w->PostMessage(BUTTON_CLEAR);
                ClickLine(band1, round % 5);
            });
            Sync(w);
            Locked hold(w);
            ASSERT_EQ(band1->CurrentSelection(), round % 5) << "round " << round;
        }
    });
}

// The item selected in `list`, its text, and whether its line is in view.
struct Selected {
    std::string text;
    bool shown = false;
};
Selected SelectedOf(QuorellWindow* w, BListView* list) {
    int32 index = -1;
    Selected selected;
    {
        Locked hold(w);
        index = list->CurrentSelection();
        if (index >= 0) selected.text = static_cast<BStringItem*>(list->ItemAt(index))->Text();
    }
    InMain([&] {
        selected.shown =
            index >= 0 && static_cast<Fl_Browser*>(WidgetOf(list))->displayed(index + 1);
    });
    return selected;
}

const char* const kC2VLists[4] = {"band1", "band2", "band3", "band4"};
const char* const kV2CLists[4] = {"tens", "ones", "exp", "input_tol"};

TEST(Keyboard, CtrlDigitsPutTheKeyboardInEachListOfTheModeShown) {
    for (bool v2c : {false, true}) {
        WithQuorell([&](User& user) {
            QuorellWindow* w = user.w;
            if (v2c) user.Choose(MENU_V2C);
            const char* const* names = v2c ? kV2CLists : kC2VLists;
            BView* panel = Panel(user);
            BListView* lists[4];
            for (int i = 0; i < 4; ++i) lists[i] = user.Find<BListView>(names[i]);
            // The third list has an item chosen, the others none: the key changes neither.
            {
                Locked hold(w);
                lists[2]->Select(3);
            }
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(std::string(names[i]) + (v2c ? ", value to colours" : ""));
                BButton* convert = user.Find<BButton>("Convert");
                InMain([&] { convert->MakeFocus(); });
                const char digit[2] = {static_cast<char>('1' + i), 0};
                InMain([&] { PressKey(WindowOf(panel), digit[0], FL_CTRL, digit); });
                Sync(w);
                {
                    Locked hold(w);
                    EXPECT_TRUE(lists[i]->IsFocus());
                    for (int j = 0; j < 4; ++j) {
                        EXPECT_EQ(lists[j]->CurrentSelection(), j == 2 ? 3 : -1) << names[j];
                    }
                }
                // It takes the keys it takes after a click.
                InMain([&] { PressKey(WindowOf(panel), FL_Down); });
                Sync(w);
                {
                    Locked hold(w);
                    EXPECT_EQ(lists[i]->CurrentSelection(), i == 2 ? 4 : 0);
                    EXPECT_TRUE(lists[i]->IsFocus());
                    if (i != 2) lists[i]->DeselectAll();
                    if (i == 2) lists[i]->Select(3);
                }
            }
            // Tab from a list goes on to the mode's controls, and never to a list.
            InMain([&] { PressKey(WindowOf(panel), '1', FL_CTRL, "1"); });
            Sync(w);
            std::set<Fl_Widget*> visited;
            InMain([&] {
                for (int i = 0; i < 8; ++i) {
                    PressKey(WindowOf(panel), FL_Tab, 0, "\t");
                    visited.insert(Fl::focus());
                }
            });
            std::set<Fl_Widget*> navigable;
            const ModeParts mode{v2c};
            for (const char* name : {"Convert", "Clear", "rad_act_button", "rad_pre_button"}) {
                navigable.insert(WidgetOf(user.Find<BView>(mode.Name(name))));
            }
            EXPECT_EQ(visited, navigable);
        });
    }
}

TEST(Keyboard, ATypedCharacterSelectsTheNextItemStartingWithIt) {
    const struct {
        bool v2c;
        const char* list;
        const char* start;  // selected before, or empty for none
        int key;
        int state;
        const char* text;
        std::vector<std::string> selected;  // after each press
    } cases[] = {
        {false, "band3", "", 'g', 0, "g", {"Green", "Grey", "Gold", "Green"}},
        {false, "band3", "", 'g', FL_SHIFT, "G", {"Green", "Grey", "Gold"}},  // case is ignored
        {false, "band3", "Silver", 'b', 0, "b", {"Black", "Brown", "Blue", "Black"}},  // wraps
        {false, "band4", "", 'n', 0, "n", {"No Colour", "No Colour"}},  // alone: stays
        {false, "band1", "Red", 'x', 0, "x", {"Red"}},                  // none: nothing moves
        {false, "band2", "Red", 'g', FL_CTRL, "\a", {"Red"}},           // shortcuts are not typing
        {true, "exp", "", '-', 0, "-", {"-2", "-1", "-2"}},
        {true, "input_tol", "", '1', 0, "1", {"1", "10", "1"}},
        {true, "tens", "9", FL_KP + '1', 0, "1", {"1"}},  // the keypad's digits type too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " from \"" + c.start + "\" with " + c.text);
        WithQuorell([&](User& user) {
            QuorellWindow* w = user.w;
            if (c.v2c) user.Choose(MENU_V2C);
            BView* panel = Panel(user);
            BListView* list = user.Find<BListView>(c.list);
            if (*c.start) user.Pick(c.list, c.start);
            Sync(w);
            InMain([&] { list->MakeFocus(); });
            for (const std::string& expected : c.selected) {
                InMain([&] { PressKey(WindowOf(panel), c.key, c.state, c.text); });
                Sync(w);
                const Selected now = SelectedOf(w, list);
                EXPECT_EQ(now.text, expected);
                EXPECT_TRUE(now.shown) << now.text << " is out of view";
            }
        });
    }
}

// The keyboard that a list had before an alert comes back to it when the alert closes, as the
// user reaches it: a click, a key, the help's shortcut, Return.
TEST(Keyboard, AListHasTheKeyboardAgainWhenAnAlertCloses) {
    for (bool v2c : {false, true}) {
        WithQuorell([&](User& user) {
            QuorellWindow* w = user.w;
            if (v2c) user.Choose(MENU_V2C);
            BView* panel = Panel(user);
            BListView* list = user.Find<BListView>(v2c ? "ones" : "band2");
            InMain([&] { ClickLine(list, 1); });
            Sync(w);
            InMain([&] { PressKey(WindowOf(panel), FL_Down); });
            Sync(w);
            InMain([&] { PressKey(WindowOf(panel), 'u', FL_CTRL, "\x15"); });
            const app_testing::ToolkitAlert alert = app_testing::WaitForAlert("Using Quorell");
            ASSERT_NE(alert.window, nullptr);
            InMain([&] { PressKey(alert.window, FL_Enter, 0, "\r"); });
            Sync(w);  // handled once the alert has returned
            {
                Locked hold(w);
                EXPECT_TRUE(list->IsFocus());
                EXPECT_EQ(list->CurrentSelection(), 2);
            }
            InMain([&] { PressKey(WindowOf(panel), FL_Down); });
            Sync(w);
            Locked hold(w);
            EXPECT_EQ(list->CurrentSelection(), 3);
        });
    }
}

}  // namespace
