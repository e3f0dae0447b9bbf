// The accessibility tree kept from one build to the next on the real window, describing again
// only the parts drawn since: after every step of a random sequence of keys and clicks in both
// modes it equals a whole description, and its delta names every node that changed. Steps go in
// through the toolkit's own event dispatch, as X delivers them.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros.
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "access/contract/AccessChanges.h"
#include "fltk/ViewPeer.h"
#include "fltk/access/AccessProducer.h"

using app_testing::Locked;
using app_testing::User;
using app_testing::WithQuorell;
using platform::WidgetOf;
using testing_support::ClickAt;
using testing_support::InMain;
using testing_support::PressKey;
using testing_support::Sync;

namespace {

using namespace platform::access;

constexpr int kSteps = 1000;

// QUORELL_TEST_SEED repeats a run; otherwise a new seed each time.
unsigned Seed() {
    if (const char* given = std::getenv("QUORELL_TEST_SEED")) {
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    }
    return std::random_device()();
}

// The nodes where two trees differ first, for the failure's message.
std::string Difference(const Tree& a, const Tree& b) {
    std::ostringstream out;
    if (a.windows != b.windows || a.focus != b.focus || a.activeWindow != b.activeWindow) {
        out << "windows, focus or active window differ (focus " << a.focus << " against " << b.focus
            << "); ";
    }
    if (a.nodes.size() != b.nodes.size()) {
        out << a.nodes.size() << " nodes against " << b.nodes.size() << "; ";
    }
    for (size_t i = 0; i < a.nodes.size() && i < b.nodes.size(); ++i) {
        if (a.nodes[i] == b.nodes[i]) continue;
        out << "node " << i << ": " << a.nodes[i].id << " '" << a.nodes[i].name << "' ("
            << a.nodes[i].description << ") against " << b.nodes[i].id << " '" << b.nodes[i].name
            << "' (" << b.nodes[i].description << ")";
        break;
    }
    return out.str();
}

std::vector<std::string> Lines(const std::vector<Change>& changes) {
    std::vector<std::string> lines;
    for (const Change& c : changes) {
        lines.push_back(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.node) +
                        " " + std::to_string(c.child) + " " + std::to_string(c.index) + " " +
                        c.text);
    }
    return lines;
}

// Keeps the tree as the program does while a screen reader listens, and checks it against a
// whole description after each step. Main thread only.
class Checker {
public:
    // Builds as the publishing does (what is pending drawn first), then a whole description
    // from a copy of the same memory, so that ids match and the kept tree is not touched.
    void Step(const std::string& what) {
        fReuse.DrawPending();
        if (!fReuse.MayDiffer()) {
            // Nothing drawn, no window, focus or modal window changed: no build needed.
            ASSERT_TRUE(fLast);
            platform::AccessMemory probe = fMemory;
            const platform::AccessSnapshot whole = platform::AccessBuild(probe).Run();
            EXPECT_TRUE(*whole.tree == *fLast)
                << what
                << ": not built, yet the window changed: " << Difference(*fLast, *whole.tree);
            return;
        }
        const platform::AccessSnapshot kept = platform::AccessBuild(fMemory, fReuse).Run();
        platform::AccessMemory probe = fMemory;
        const platform::AccessSnapshot whole = platform::AccessBuild(probe).Run();
        ASSERT_TRUE(*kept.tree == *whole.tree)
            << what << ": " << Difference(*kept.tree, *whole.tree);
        EXPECT_EQ(kept.targets.size(), whole.targets.size()) << what;
        for (const auto& [id, target] : whole.targets) {
            const auto found = kept.targets.find(id);
            ASSERT_NE(found, kept.targets.end()) << what << ": no target for " << id;
            EXPECT_TRUE(
                found->second.part == target.part && found->second.widget == target.widget &&
                found->second.first == target.first && found->second.second == target.second)
                << what << ": another target for " << id;
        }
        if (fLast) CheckDelta(what, *fLast, kept);
        fLast = kept.tree;
    }

private:
    // Every node the delta leaves out is the last tree's, unchanged; it names every node that
    // went; the events from it are those of the whole comparison.
    static void CheckDelta(const std::string& what, const Tree& last,
                           const platform::AccessSnapshot& kept) {
        const Tree& now = *kept.tree;
        if (!kept.changed) {
            EXPECT_EQ(now.sequence, last.sequence) << what;
            return;
        }
        ASSERT_TRUE(now.delta.has_value()) << what;
        const TreeDelta& delta = *now.delta;
        EXPECT_EQ(delta.base, last.sequence) << what;
        EXPECT_GT(now.sequence, last.sequence) << what;
        const TreeIndex lastIndex(last);
        const TreeIndex nowIndex(now);
        std::set<NodeId> changed(delta.changed.begin(), delta.changed.end());
        for (const Node& node : now.nodes) {
            if (changed.count(node.id)) continue;
            const Node* was = lastIndex.Find(node.id);
            EXPECT_TRUE(was && *was == node) << what << ": node " << node.id << " ('" << node.name
                                             << "') changed, not in the delta";
        }
        std::set<NodeId> gone;
        for (const Node& node : last.nodes) {
            if (nowIndex.Find(node.id) == nullptr) gone.insert(node.id);
        }
        EXPECT_EQ(std::set<NodeId>(delta.removed.begin(), delta.removed.end()), gone) << what;
        Tree whole = now;
        whole.delta.reset();
        EXPECT_EQ(Lines(CompareTrees(last, lastIndex, now, nowIndex)),
                  Lines(CompareTrees(last, lastIndex, whole, nowIndex)))
            << what;
    }

    platform::AccessMemory fMemory;
    platform::AccessReuse fReuse;
    std::shared_ptr<const Tree> fLast;
};

struct Key {
    int key;
    int state;
    const char* text;
    const char* name;
};
const Key kKeys[] = {
    {FL_Up, 0, "", "Up"},
    {FL_Down, 0, "", "Down"},
    {FL_Home, 0, "", "Home"},
    {FL_End, 0, "", "End"},
    {FL_Page_Up, 0, "", "Page Up"},
    {FL_Page_Down, 0, "", "Page Down"},
    {FL_Left, 0, "", "Left"},
    {FL_Right, 0, "", "Right"},
    {FL_Tab, 0, "\t", "Tab"},
    {FL_Tab, FL_SHIFT, "\t", "Shift+Tab"},
    {' ', 0, " ", "Space"},
    {FL_Enter, 0, "\r", "Return"},
    // A list's next item starting with it; Ctrl and a digit put the keyboard into a list.
    {'g', 0, "g", "g"},
    {'b', 0, "b", "b"},
    {'1', 0, "1", "1"},
    {'1', FL_CTRL, "1", "Ctrl+1"},
    {'3', FL_CTRL, "3", "Ctrl+3"},
};
// In an open menu: moves only (Return or Space would choose, and a help item opens an alert).
const Key kMenuKeys[] = {
    {FL_Up, 0, "", "Up"},
    {FL_Down, 0, "", "Down"},
    {FL_Left, 0, "", "Left"},
    {FL_Right, 0, "", "Right"},
};

TEST(AccessReuse, EqualsAWholeDescriptionAfterRandomKeysAndClicks) {
    const unsigned seed = Seed();
    std::printf("seed %u (QUORELL_TEST_SEED=%u repeats this run)\n", seed, seed);
    std::fflush(stdout);
    SCOPED_TRACE("seed " + std::to_string(seed));
    WithQuorell([&](User& user) {
        std::mt19937 random(seed);
        const auto pick = [&](size_t count) {
            return std::uniform_int_distribution<size_t>(0, count - 1)(random);
        };
        std::unique_ptr<Checker> checker;
        InMain([&] { checker = std::make_unique<Checker>(); });
        InMain([&] { checker->Step("the window shown"); });
        Fl_Window* window = WidgetOf(user.Find<BView>("panel"))->window();
        bool menuOpen = false;
        for (int step = 0; step < kSteps && !testing::Test::HasFatalFailure(); ++step) {
            const bool c2v = [&] {
                Locked hold(user.w);
                return user.w->FindView("band1") != nullptr;
            }();
            std::string what = "step " + std::to_string(step) + ": ";
            const size_t kind = menuOpen ? 6 : pick(6);
            if (kind == 0) {
                const char* const lists[2][4] = {{"tens", "ones", "exp", "input_tol"},
                                                 {"band1", "band2", "band3", "band4"}};
                BListView* list = user.Find<BListView>(lists[c2v][pick(4)]);
                const int line = static_cast<int>(pick(7));
                what +=
                    std::string("a click on line ") + std::to_string(line) + " of " + list->Name();
                InMain([&] {
                    auto* browser = static_cast<Fl_Browser*>(WidgetOf(list));
                    ClickAt(window, browser->x() + browser->w() / 4,
                            browser->y() + Fl::box_dy(browser->box()) +
                                line * browser->textsize() * 13 / 10 + browser->textsize() / 2);
                });
            } else if (kind == 1) {
                const char* const controls[2][4] = {
                    {"Convert", "Clear", "rad_act_button2", "rad_pre_button2"},
                    {"Convert", "Clear", "rad_act_button", "rad_pre_button"}};
                BControl* control = user.Find<BControl>(controls[c2v][pick(4)]);
                what += std::string("a click on ") + control->Name();
                InMain([&] {
                    const Fl_Widget* widget = WidgetOf(control);
                    ClickAt(window, widget->x() + widget->w() / 2, widget->y() + widget->h() / 2);
                });
            } else if (kind <= 3) {
                const Key& key = kKeys[pick(std::size(kKeys))];
                what += key.name;
                InMain([&] { PressKey(window, key.key, key.state, key.text); });
            } else if (kind == 4) {
                const bool toValue = pick(2) == 0;
                what += toValue ? "Ctrl+C" : "Ctrl+V";
                InMain(
                    [&] { PressKey(window, toValue ? 'c' : 'v', FL_CTRL, toValue ? "c" : "v"); });
            } else if (kind == 5) {
                what += "F10";
                InMain([&] { PressKey(window, FL_F + 10, 0, ""); });
                menuOpen = true;
            } else if (pick(4) == 0) {
                what += "Escape";
                InMain([&] { PressKey(window, FL_Escape, 0, "\033"); });
                menuOpen = false;
            } else {
                const Key& key = kMenuKeys[pick(std::size(kMenuKeys))];
                what += std::string(key.name) + " in the menu";
                InMain([&] { PressKey(window, key.key, key.state, key.text); });
            }
            Sync(user.w);
            InMain([&] { checker->Step(what); });
        }
        if (menuOpen) InMain([&] { PressKey(window, FL_Escape, 0, "\033"); });
        InMain([&] { checker.reset(); });
    });
}

// A line of a list drawn again draws nothing else: the menu bar, outside what is drawn, keeps no
// damage that would tell the tree it changed after every drawing.
TEST(AccessReuse, AListsLineDrawnLeavesTheMenuBarUndamaged) {
    WithQuorell([](User& user) {
        BListView* list = user.Find<BListView>("band1");
        const Fl_Widget* bar = WidgetOf(user.Find<BView>("menu_bar"));
        Fl_Window* window = WidgetOf(list)->window();
        InMain([&] {
            Fl::flush();
            auto* browser = static_cast<Fl_Browser*>(WidgetOf(list));
            ClickAt(window, browser->x() + browser->w() / 4,
                    browser->y() + Fl::box_dy(browser->box()) + browser->textsize() / 2);
        });
        Sync(user.w);
        for (int key : {FL_Down, FL_Down, FL_Up}) {
            uchar damage = 0xff;
            InMain([&] {
                Fl::flush();
                PressKey(window, key, 0, "");
            });
            Sync(user.w);
            InMain([&] {
                Fl::flush();
                damage = bar->damage();
            });
            EXPECT_EQ(damage, 0) << "after key " << key;
        }
    });
}

}  // namespace
