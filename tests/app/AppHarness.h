// Drives the real QuorellWindow as a user does, through the Be API: select list items, press
// buttons and radio buttons, choose menu items; each step waits until the window has handled it.
// Controls are found by their view names, as Be code finds them: only the mode shown is there.
#ifndef QUORELL_TESTS_APP_APPHARNESS_H
#define QUORELL_TESTS_APP_APPHARNESS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "CommandCodes.h"
#include "Harness.h"
#include "QuorellWindow.h"

namespace app_testing {

using testing_support::Sync;

// Holds the window locked for reading its controls.
struct Locked {
    explicit Locked(BWindow* w) : window(w) { window->Lock(); }
    ~Locked() { window->Unlock(); }
    BWindow* window;
};

// Ends the test here, saying why: a control that is not there leaves nothing to drive. The
// driver runs in a thread of its own, where a fatal assertion would only leave the lambda.
[[noreturn]] inline void Stop(const std::string& why) {
    ADD_FAILURE() << why;
    std::fflush(stdout);
    std::abort();
}

// The view named `name` in the window's tree, as a T. The controls of the mode not shown are not
// in the tree: switch to their mode first, or keep the pointer found while they were shown.
template <typename T>
T* View(BWindow* window, const char* name) {
    Locked hold(window);
    BView* view = window->FindView(name);
    if (view == nullptr) Stop(std::string("no view named \"") + name + "\" in the window");
    T* typed = dynamic_cast<T*>(view);
    if (typed == nullptr) {
        Stop(std::string("the view \"") + name + "\" is a " + typeid(*view).name() + ", not a " +
             typeid(T).name());
    }
    return typed;
}

// The menu of the window's menu bar ("menu_bar") with this name.
inline BMenu* Menu(BWindow* window, const char* name) {
    BMenuBar* bar = View<BMenuBar>(window, "menu_bar");
    Locked hold(window);
    for (int32 m = 0; m < bar->CountItems(); ++m) {
        BMenu* menu = bar->SubmenuAt(m);
        if (menu && std::strcmp(menu->Name(), name) == 0) return menu;
    }
    Stop(std::string("no menu named \"") + name + "\" in the menu bar");
}

class User {
public:
    explicit User(QuorellWindow* window) : w(window) {}

    template <typename T>
    T* Find(const char* name) {
        return View<T>(w, name);
    }

    // Selects the item with this text of the list named `list`, as a click on it does.
    void Pick(const char* list, const char* text) {
        BListView* view = Find<BListView>(list);
        Locked hold(w);
        for (int32 i = 0; i < view->CountItems(); ++i) {
            if (std::strcmp(static_cast<BStringItem*>(view->ItemAt(i))->Text(), text) == 0) {
                view->Select(i);
                return;
            }
        }
        ADD_FAILURE() << text << " is not an item of " << list;
    }
    // Presses the button or radio button named `control`.
    void Press(const char* control) {
        BControl* view = Find<BControl>(control);
        {
            Locked hold(w);
            if (dynamic_cast<BRadioButton*>(view)) view->SetValue(B_CONTROL_ON);
            view->Invoke();
        }
        Sync(w);
    }
    void Choose(uint32 command) {
        BMenuItem* item = FindItem(command);
        ASSERT_NE(item, nullptr);
        {
            Locked hold(w);
            item->Invoke();
        }
        Sync(w);
    }
    // The item of the menu bar's menus that delivers `command`, or null.
    BMenuItem* FindItem(uint32 command) {
        BMenuBar* bar = Find<BMenuBar>("menu_bar");
        Locked hold(w);
        for (int32 m = 0; m < bar->CountItems(); ++m) {
            BMenu* menu = bar->SubmenuAt(m);
            for (int32 i = 0; menu && i < menu->CountItems(); ++i) {
                BMenuItem* item = menu->ItemAt(i);
                if (item->Message() && item->Message()->what == command) return item;
            }
        }
        return nullptr;
    }
    // The text of the string view named `view`.
    std::string Text(const char* view) {
        BStringView* text = Find<BStringView>(view);
        Locked hold(w);
        return text->Text();
    }
    std::string Title() {
        Locked hold(w);
        return w->Title();
    }

    // Colour-to-value mode, shown: picks bands 1 to 4, presses the rounding's radio button and
    // then Convert.
    void ConvertColours(const char* const (&bands)[4], Rounding rounding) {
        const char* const lists[4] = {"band1", "band2", "band3", "band4"};
        for (int b = 0; b < 4; ++b) Pick(lists[b], bands[b]);
        Press(rounding == Rounding::Preferred ? "rad_pre_button" : "rad_act_button");
        Press("Convert");
    }
    // Value-to-colour mode, shown: picks tens, ones, the power of ten and the tolerance, presses
    // the rounding's radio button and then Convert.
    void ConvertValue(const char* const (&value)[4], Rounding rounding) {
        const char* const lists[4] = {"tens", "ones", "exp", "input_tol"};
        for (int i = 0; i < 4; ++i) Pick(lists[i], value[i]);
        Press(rounding == Rounding::Preferred ? "rad_pre_button2" : "rad_act_button2");
        Press("Convert");
    }

    QuorellWindow* w;
};

// Every text the string views of the mode shown can show, each with its view: the labels as they
// stand, and for each answer the widest texts a conversion writes there.
inline std::vector<std::pair<BStringView*, const char*>> ShownTexts(QuorellWindow* w) {
    std::vector<std::pair<BStringView*, const char*>> texts;
    const bool c2v = [&] {
        Locked hold(w);
        return w->FindView("res_ans") != nullptr;
    }();
    const auto labels =
        c2v ? std::vector<const char*>{"band1_label", "band2_label", "band3_label",
                                       "band4_label", "res_label",   "tol_label"}
            : std::vector<const char*>{"tens_label", "ones_label", "exp_label", "input_tol_label"};
    for (const char* name : labels) {
        BStringView* label = View<BStringView>(w, name);
        Locked hold(w);
        texts.emplace_back(label, label->Text());
    }
    if (c2v) {
        texts.emplace_back(View<BStringView>(w, "res_ans"), "8.8 e+88 Ohms");
        texts.emplace_back(View<BStringView>(w, "tol_ans"), "20%");
        return texts;
    }
    for (const char* answer : {"band1_ans_Frame", "band2_ans_Frame", "band3_ans_Frame"}) {
        for (const char* colour : {"Yellow", "Orange", "Violet", "Silver", "Brown", "ERROR"}) {
            texts.emplace_back(View<BStringView>(w, answer), colour);
        }
    }
    texts.emplace_back(View<BStringView>(w, "band4_ans_Frame"), "No Colour");
    return texts;
}

// Runs `driver` against a shown QuorellWindow, then quits the application.
inline void WithQuorell(const std::function<void(User&)>& driver) {
    testing_support::WithShown<QuorellWindow>("application/x-vnd.Test-QuorellApp",
                                              [&](QuorellWindow* window) {
                                                  User user(window);
                                                  driver(user);
                                              });
}

}  // namespace app_testing

#endif
