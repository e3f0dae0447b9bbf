// Menus with shortcuts, and alerts run from a window's thread.
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Alert.h"
#include "Harness.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "View.h"
#include "fltk/ViewPeer.h"

using platform::WidgetOf;
using testing_support::InMain;
using testing_support::Sync;

namespace {

constexpr uint32 kFirst = 'FRST';
constexpr uint32 kSecond = 'SCND';
constexpr uint32 kShowAlert = 'ALRT';

class MenuWindow : public BWindow {
public:
    MenuWindow() : BWindow(BRect(100, 100, 410, 350), "menus", B_TITLED_WINDOW, B_NOT_RESIZABLE) {
        bar = new BMenuBar(BRect(0, 0, 250, 20), "menu_bar");
        auto* menu = new BMenu("File");
        menu->AddItem(new BMenuItem("First", new BMessage(kFirst), 'V'));
        menu->AddSeparatorItem();
        menu->AddItem(new BMenuItem("Second/Half", new BMessage(kSecond), 'C'));
        bar->AddItem(menu);
        bar->AddItem(new BMenu("Help"));
        AddChild(bar);
        // A later sibling that covers the whole content area, the bar's strip included.
        panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        AddChild(panel);
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == kShowAlert) {
            alertUp = true;
            alertResult = (new BAlert("Title", "Line one\nLine two\nLine three", "Fine"))->Go();
            alertUp = false;
            return;
        }
        if (message->what != testing_support::kSync) codes.push_back(message->what);
    }
    BMenuBar* bar;
    BView* panel;
    std::vector<uint32> codes;
    std::atomic<bool> alertUp{false};
    std::atomic<int32> alertResult{-1};
};

void WithMenuWindow(const std::function<void(MenuWindow*)>& driver) {
    testing_support::WithShown<MenuWindow>("application/x-vnd.Test-Platform", driver);
}

TEST(Menu, ItemsSeparatorsAndShortcutsReachTheToolkitInOrder) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            auto* bar = static_cast<Fl_Menu_Bar*>(WidgetOf(window->bar));
            const Fl_Menu_Item* first = bar->find_item("File/First");
            const Fl_Menu_Item* second = first ? first->next() : nullptr;
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_STREQ(second->label(), "Second/Half");  // a '/' in a label is no submenu
            EXPECT_EQ(first->shortcut(), FL_COMMAND | 'v');
            EXPECT_EQ(second->shortcut(), FL_COMMAND | 'c');
            EXPECT_TRUE(first->flags & FL_MENU_DIVIDER);  // the separator follows it
            EXPECT_NE(bar->find_item("Help"), nullptr);
            EXPECT_EQ(window->bar->CountItems(), 2);
            EXPECT_EQ(window->bar->SubmenuAt(0)->CountItems(), 3);
            EXPECT_TRUE(window->bar->SubmenuAt(0)->ItemAt(1)->IsSeparator());
        });
    });
}

TEST(Menu, ChoosingAnItemOrPressingItsShortcutDeliversItsMessage) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            auto* bar = static_cast<Fl_Menu_Bar*>(WidgetOf(window->bar));
            bar->picked(bar->find_item("File/First"));
            Fl::e_keysym = 'c';
            Fl::e_state = FL_COMMAND;
            Fl::e_text = const_cast<char*>("c");
            Fl::e_length = 1;
            Fl::handle(FL_SHORTCUT, bar->window());
            Fl::e_state = 0;
        });
        Sync(window);
        window->Lock();
        EXPECT_EQ(window->codes, (std::vector<uint32>{kFirst, kSecond}));
        window->Unlock();
    });
}

TEST(MenuBar, StaysOnTopOfAnOverlappingSiblingAndSpansTheWindow) {
    WithMenuWindow([](MenuWindow* window) {
        InMain([&] {
            Fl_Widget* bar = WidgetOf(window->bar);
            Fl_Group* fl = bar->window();
            EXPECT_EQ(fl->child(fl->children() - 1), bar);  // drawn last, clicked first
            EXPECT_EQ(bar->w(), 311);
            EXPECT_EQ(bar->h(), 21);
            // The Be order of children is kept.
            EXPECT_EQ(window->ChildAt(0), window->bar);
            EXPECT_EQ(window->ChildAt(1), window->panel);
        });
    });
}

Fl_Window* FindToolkitWindow(const char* title) {
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w->label() && std::string(w->label()) == title) return w;
    }
    return nullptr;
}

TEST(Alert, GoBlocksTheWindowUntilTheDefaultButtonIsPressed) {
    WithMenuWindow([](MenuWindow* window) {
        window->PostMessage(kShowAlert);
        window->PostMessage(kFirst);  // must wait for the alert
        Fl_Window* alert = nullptr;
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
            Fl_Return_Button* ok = nullptr;
            for (int i = 0; i < alert->children(); ++i) {
                if (auto* b = dynamic_cast<Fl_Return_Button*>(alert->child(i))) ok = b;
            }
            ASSERT_NE(ok, nullptr);
            EXPECT_STREQ(ok->label(), "Fine");
            EXPECT_TRUE(window->codes.empty());  // the window handled nothing meanwhile
            ok->do_callback();
        });
        Sync(window);
        EXPECT_FALSE(window->alertUp);
        EXPECT_EQ(window->alertResult.load(), 0);
        window->Lock();
        EXPECT_EQ(window->codes, std::vector<uint32>{kFirst});
        window->Unlock();
    });
}

}  // namespace
