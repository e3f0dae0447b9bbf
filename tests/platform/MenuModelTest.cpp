// The menu model without a display: key and pointer sequences against the state they leave, the
// calls' refusals, and the one shortcut conversion. The widget's side (drawing, the pull-down's
// window, the grab) is MenuAlertTest's.
#include <FL/Enumerations.H>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "fltk/menus/MenuModel.h"
#include "fltk/menus/MenuShortcut.h"

// After the test framework: it brings Xlib, whose macros would break the framework's names.
#include <FL/fl_draw.H>

using platform::MenuModel;
using Spot = MenuModel::Spot;

namespace {

constexpr int32 kNone = MenuModel::kNone;

// File: First, a separator, Second. Help: a menu without items. About: a title that is an item
// itself. Edit: one item between separators.
class MenuModelTest : public testing::Test {
protected:
    MenuModelTest() {
        MenuModel::Menu file{"File", nullptr, true, {}};
        file.entries = {Item(&first), {}, Item(&second)};
        MenuModel::Menu help{"Help", nullptr, true, {}};
        MenuModel::Menu about{"About", &aboutTitle, false, {}};
        MenuModel::Menu edit{"Edit", nullptr, true, {}};
        edit.entries = {{}, Item(&only), {}};
        model.SetMenus({file, help, about, edit});
    }
    static MenuModel::Entry Item(BMenuItem* item) { return {item, item->Label(), {}}; }

    BMenuItem first{"First", nullptr};
    BMenuItem second{"Second", nullptr};
    BMenuItem aboutTitle{"About", nullptr};
    BMenuItem only{"Only", nullptr};
    MenuModel model;
};

enum class Event { kKey, kPress, kRelease, kMove };

struct Step {
    Event event;
    int key;  // for a key; else the spot's kind
    int32 index;
    bool modified;
    bool handled;  // for a key: the menus took it (the pointer's events are always theirs)
    int32 open;    // after the step
    int32 highlighted;
    const char* chosen;
};

void RunSteps(MenuModel& model, const std::vector<Step>& steps) {
    for (size_t n = 0; n < steps.size(); ++n) {
        const Step& step = steps[n];
        MenuModel::Outcome outcome;
        const Spot spot{static_cast<Spot::Kind>(step.key), step.index};
        switch (step.event) {
            case Event::kKey:
                outcome = model.Key(step.key, step.modified);
                break;
            case Event::kPress:
                outcome = model.Press(spot);
                break;
            case Event::kRelease:
                outcome = model.Release(spot);
                break;
            case Event::kMove:
                outcome = model.Move(spot);
                break;
        }
        if (step.event == Event::kKey) {
            EXPECT_EQ(outcome.handled, step.handled) << "step " << n;
        }
        EXPECT_EQ(model.OpenMenu(), step.open) << "step " << n;
        EXPECT_EQ(model.Highlighted(), step.highlighted) << "step " << n;
        EXPECT_EQ(outcome.chosen ? outcome.chosen->Label() : "", std::string(step.chosen))
            << "step " << n;
    }
}

Step Key(int key, bool handled, int32 open, int32 highlighted, const char* chosen = "") {
    return {Event::kKey, key, kNone, false, handled, open, highlighted, chosen};
}
Step ModifiedKey(int key, bool handled, int32 open, int32 highlighted) {
    return {Event::kKey, key, kNone, true, handled, open, highlighted, ""};
}
Step Pointer(Event event, Spot::Kind kind, int32 index, int32 open, int32 highlighted,
             const char* chosen = "") {
    return {event, kind, index, false, false, open, highlighted, chosen};
}

TEST_F(MenuModelTest, KeysMoveOpenChooseAndClose) {
    constexpr int kUp = MenuModel::kKeyUp, kDown = MenuModel::kKeyDown;
    constexpr int kLeft = MenuModel::kKeyLeft, kRight = MenuModel::kKeyRight;
    constexpr int kF10 = MenuModel::kKeyF10;
    RunSteps(model, {
                        // key, handled, then open, highlighted and chosen after it
                        ModifiedKey(kF10, false, kNone, kNone),  // Shift+F10 and the like: not ours
                        Key(kDown, false, kNone, kNone),         // a closed bar takes no arrows
                        Key(kF10, true, 0, 0),
                        Key(kDown, true, 0, 2),  // over the separator
                        Key(kDown, true, 0, 0),  // wraps
                        Key(kUp, true, 0, 2),    // wraps back
                        Key(MenuModel::kKeyHome, true, 0, 0),
                        Key(MenuModel::kKeyEnd, true, 0, 2),
                        ModifiedKey(kUp, true, 0, 0),  // modifiers do not matter while open
                        Key(FL_Tab, true, 0, 0),       // unbound keys do nothing, and are taken
                        Key('x', true, 0, 0),
                        Key(kRight, true, 1, kNone),                 // Help has no items
                        Key(MenuModel::kKeyReturn, true, 1, kNone),  // nothing to choose
                        Key(kRight, true, 2, kNone),  // a title without items opens too
                        Key(kRight, true, 3, 1),      // Edit's one item, between separators
                        Key(kDown, true, 3, 1),       // wraps onto itself
                        Key(kRight, true, 0, 0),      // wraps to the first menu
                        Key(kLeft, true, 3, 1),       // and back
                        Key(MenuModel::kKeyReturn, true, kNone, kNone, "Only"),
                        Key(kF10, true, 0, 0),
                        Key(kF10, true, kNone, kNone),  // F10 again closes
                        Key(kF10, true, 0, 0),
                        Key(MenuModel::kKeySpace, true, kNone, kNone, "First"),
                        Key(kF10, true, 0, 0),
                        Key(kDown, true, 0, 2),
                        Key(MenuModel::kKeyPadEnter, true, kNone, kNone, "Second"),
                        Key(kF10, true, 0, 0),
                        Key(MenuModel::kKeyEscape, true, kNone, kNone),
                        Key(MenuModel::kKeyEscape, false, kNone, kNone),  // closed: not ours
                    });
}

TEST_F(MenuModelTest, ThePointerOpensSwitchesHighlightsAndChooses) {
    const Event kPress = Event::kPress, kRelease = Event::kRelease, kMove = Event::kMove;
    const Spot::Kind kTitle = Spot::kTitle, kMenu = Spot::kMenu, kOutside = Spot::kOutside;
    RunSteps(model, {
                        // event, the spot and its index, then open, highlighted and chosen after it
                        Pointer(kMove, kTitle, 0, kNone, kNone),  // a closed bar follows no pointer
                        Pointer(kPress, kOutside, kNone, kNone, kNone),
                        Pointer(kPress, kTitle, 0, 0, kNone),
                        Pointer(kMove, kMenu, 2, 0, 2),
                        Pointer(kMove, kMenu, kNone, 0, kNone),  // between items
                        Pointer(kMove, kMenu, 1, 0, kNone),      // a separator is never highlighted
                        Pointer(kMove, kMenu, 0, 0, 0),
                        Pointer(kMove, kOutside, kNone, 0, kNone),
                        Pointer(kMove, kTitle, 1, 1, kNone),  // along the bar, menus switch
                        Pointer(kMove, kTitle, 2, 1, kNone),  // a title without items keeps it
                        Pointer(kMove, kTitle, 0, 0, kNone),
                        Pointer(kPress, kTitle, 0, kNone, kNone),  // its own title closes it
                        Pointer(kPress, kTitle, 0, 0, kNone),
                        Pointer(kPress, kTitle, 3, 3, kNone),      // another title switches
                        Pointer(kPress, kTitle, 2, kNone, kNone),  // a title item only closes it
                        Pointer(kPress, kTitle, 0, 0, kNone),
                        Pointer(kPress, kOutside, kNone, kNone, kNone),  // and goes no further
                        Pointer(kPress, kTitle, 0, 0, kNone),
                        Pointer(kPress, kMenu, 2, 0, 2),
                        Pointer(kRelease, kMenu, 1, 0, 2),         // on a separator: nothing
                        Pointer(kRelease, kOutside, kNone, 0, 2),  // outside: nothing
                        Pointer(kRelease, kMenu, 0, kNone, kNone, "First"),
                        Pointer(kRelease, kMenu, 0, kNone, kNone),          // closed: nothing
                        Pointer(kPress, kTitle, 2, kNone, kNone, "About"),  // closed: chosen
                    });
}

TEST_F(MenuModelTest, CallsRefuseBadIndicesAndSeparators) {
    EXPECT_FALSE(model.Highlight(0).handled);  // nothing open
    EXPECT_FALSE(model.Open(4).handled);
    EXPECT_FALSE(model.Open(-2).handled);
    EXPECT_FALSE(model.Open(0, 1).handled);  // a separator
    EXPECT_FALSE(model.Open(0, 3).handled);
    EXPECT_FALSE(model.Choose(0, 1).handled);
    EXPECT_FALSE(model.Choose(0, kNone).handled);  // a menu with items is no item
    EXPECT_FALSE(model.Choose(1, kNone).handled);  // nor is one without
    EXPECT_FALSE(model.Choose(4, 0).handled);
    EXPECT_FALSE(model.Close().handled);
    EXPECT_EQ(model.OpenMenu(), kNone);
    ASSERT_TRUE(model.Open(3, 1).handled);
    EXPECT_FALSE(model.Highlight(0).handled);
    EXPECT_FALSE(model.Highlight(7).handled);
    EXPECT_EQ(model.Highlighted(), 1);
}

// What the widget shows follows from these: the pull-down (re)shown, redrawn, withdrawn.
TEST_F(MenuModelTest, OutcomesSayWhatChanged) {
    struct Expected {
        bool opened, moved, closed;
    };
    const auto check = [](const MenuModel::Outcome& outcome, Expected expected, const char* what) {
        EXPECT_EQ(outcome.opened, expected.opened) << what;
        EXPECT_EQ(outcome.moved, expected.moved) << what;
        EXPECT_EQ(outcome.closed, expected.closed) << what;
    };
    // call                                       opened moved  closed
    check(model.Open(0), {true, false, false}, "open");
    check(model.Open(0, 2), {true, false, false}, "open again, highlighted");
    check(model.Highlight(2), {false, false, false}, "the same highlight");
    check(model.Highlight(0), {false, true, false}, "another highlight");
    check(model.Choose(2, kNone), {false, false, true}, "choose a title item");
    check(model.Choose(0, 0), {false, false, false}, "choose with nothing open");
    check(model.Key(MenuModel::kKeyF10, false), {true, false, false}, "F10");
    check(model.Close(), {false, false, true}, "close");
    check(model.Close(), {false, false, false}, "close again");
    // New menus close the open one.
    ASSERT_TRUE(model.Open(1).handled);
    model.SetMenus({});
    EXPECT_EQ(model.OpenMenu(), kNone);
    EXPECT_EQ(model.Key(MenuModel::kKeyF10, false).opened, false);  // no menu to open
}

TEST(MenuShortcut, OneConversionGivesTheKeyTestTheDrawnTextAndTheKeyBinding) {
    struct Case {
        char key;
        uint32 modifiers;
        int keys;
        const char* drawnModifiers;
        const char* drawnKey;
        const char* binding;
    };
    const Case cases[] = {
        // key  modifiers                      keys                          drawn      binding
        {'c', 0, FL_COMMAND | 'c', "Ctrl+", "C", "<Control>c"},
        {'C', 0, FL_COMMAND | 'c', "Ctrl+", "C", "<Control>c"},
        {'v', B_CONTROL_KEY, FL_COMMAND | 'v', "Ctrl+", "V", "<Control>v"},  // Command is Ctrl
        {'q', B_SHIFT_KEY, FL_COMMAND | FL_SHIFT | 'q', "Ctrl+Shift+", "Q", "<Control><Shift>q"},
        {'a', B_OPTION_KEY, FL_COMMAND | FL_ALT | 'a', "Ctrl+Alt+", "A", "<Control><Alt>a"},
        {'1', B_SHIFT_KEY | B_OPTION_KEY, FL_COMMAND | FL_SHIFT | FL_ALT | '1', "Ctrl+Alt+Shift+",
         "1", "<Control><Shift><Alt>1"},
        {0, B_SHIFT_KEY, 0, "", "", ""},  // no shortcut
    };
    for (const Case& c : cases) {
        const platform::MenuShortcut shortcut = platform::ShortcutOf(c.key, c.modifiers);
        EXPECT_EQ(shortcut.keys, c.keys) << c.key << " " << c.modifiers;
        EXPECT_EQ(shortcut.modifiers, c.drawnModifiers) << c.key << " " << c.modifiers;
        EXPECT_EQ(shortcut.key, c.drawnKey) << c.key << " " << c.modifiers;
        EXPECT_EQ(shortcut.binding, c.binding) << c.key << " " << c.modifiers;
    }
    // A key byte above 0x7f is a key, not a negative number over the modifier bits.
    EXPECT_EQ(platform::ShortcutOf('\xe9', 0).keys, FL_COMMAND | 0xe9);
    EXPECT_EQ(platform::ShortcutOf('\xe9', 0).modifiers, "Ctrl+");
    // From the item, with the Command key it implies.
    const BMenuItem item("Quit", nullptr, 'Q', B_SHIFT_KEY);
    EXPECT_EQ(platform::ShortcutOf(item).binding, "<Control><Shift>q");
    EXPECT_EQ(platform::ShortcutOf(BMenuItem("Plain", nullptr)).keys, 0);
}

// The drawn text is the toolkit's own label for the shortcut, split where the key begins, for
// every key a menu item can have and every mix of modifiers.
TEST(MenuShortcut, DrawnTextIsTheToolkitsLabel) {
    const uint32 mixes[] = {0, B_SHIFT_KEY, B_OPTION_KEY, B_SHIFT_KEY | B_OPTION_KEY};
    for (int code = 1; code < 0x80; ++code) {
        const char key = static_cast<char>(code);
        for (const uint32 modifiers : mixes) {
            const platform::MenuShortcut shortcut = platform::ShortcutOf(key, modifiers);
            const char* keyText = nullptr;
            const char* label = fl_shortcut_label(static_cast<unsigned>(shortcut.keys), &keyText);
            const size_t split = static_cast<size_t>(keyText - label);
            EXPECT_EQ(shortcut.modifiers + shortcut.key, label) << code << " " << modifiers;
            EXPECT_EQ(shortcut.modifiers.size(), split) << code << " " << modifiers;
        }
    }
}

}  // namespace
