// Drives the real QuorellWindow as a user does, through the Be API: select list items, press
// buttons and radio buttons, choose menu items; each step waits until the window has handled it.
#ifndef QUORELL_TESTS_APP_APPHARNESS_H
#define QUORELL_TESTS_APP_APPHARNESS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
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

class User {
public:
    explicit User(QuorellWindow* window) : w(window) {}

    // Selects the item with this text, as a click on it does.
    void Pick(BListView* list, const char* text) {
        Locked hold(w);
        for (int32 i = 0; i < list->CountItems(); ++i) {
            if (std::strcmp(static_cast<BStringItem*>(list->ItemAt(i))->Text(), text) == 0) {
                list->Select(i);
                return;
            }
        }
        ADD_FAILURE() << text << " is not an item of " << list->Name();
    }
    void Press(BControl* control) {
        {
            Locked hold(w);
            if (dynamic_cast<BRadioButton*>(control)) control->SetValue(B_CONTROL_ON);
            control->Invoke();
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
    BMenuItem* FindItem(uint32 command) {
        Locked hold(w);
        for (int32 m = 0; m < w->menuBar->CountItems(); ++m) {
            BMenu* menu = w->menuBar->SubmenuAt(m);
            for (int32 i = 0; menu && i < menu->CountItems(); ++i) {
                BMenuItem* item = menu->ItemAt(i);
                if (item->Message() && item->Message()->what == command) return item;
            }
        }
        return nullptr;
    }
    std::string Text(BStringView* view) {
        Locked hold(w);
        return view->Text();
    }
    std::string Title() {
        Locked hold(w);
        return w->Title();
    }
    QuorellWindow* w;
};

// Every text the window's string views can show, each with its view: the labels as they stand,
// and for each answer the widest texts a conversion writes there.
inline std::vector<std::pair<BStringView*, const char*>> ShownTexts(QuorellWindow* w) {
    std::vector<std::pair<BStringView*, const char*>> texts;
    for (BStringView* label :
         {w->band1_label, w->band2_label, w->band3_label, w->band4_label, w->res_label,
          w->tol_label, w->tens_label, w->ones_label, w->exp_label, w->input_tol_label}) {
        texts.emplace_back(label, label->Text());
    }
    texts.emplace_back(w->res_ans, "8.8 e+88 Ohms");
    texts.emplace_back(w->tol_ans, "20%");
    for (BStringView* answer : {w->band1_ans, w->band2_ans, w->band3_ans}) {
        for (const char* colour : {"Yellow", "Orange", "Violet", "Silver", "Brown", "ERROR"}) {
            texts.emplace_back(answer, colour);
        }
    }
    texts.emplace_back(w->band4_ans, "No Colour");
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
