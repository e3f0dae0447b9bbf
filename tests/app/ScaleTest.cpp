// The real window at the scale its X server's desktop asks for (run by with_scale.sh, which says
// the scale to expect): sizes and a sample of frames in pixels, every text within its frame, the
// alerts around their text, the program's coordinates unchanged, and the pixels a list leaves
// when the keyboard's focus moves off it, as a whole drawing would leave them.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "AppHarness.h"
#include "ToolkitAlert.h"
#include "fltk/Scale.h"
#include "fltk/Style.h"
#include "fltk/ViewPeer.h"
#include "fltk/access/AccessProducer.h"

using app_testing::Locked;
using app_testing::ShownTexts;
using app_testing::User;
using app_testing::WithQuorell;
using platform::WidgetOf;
using testing_support::InMain;
using testing_support::Sync;

namespace {

double Expected() {
    const char* text = std::getenv("QUORELL_TEST_SCALE");
    return text ? std::atof(text) : 1.0;
}

// An edge of the program's coordinates on the screen, computed here independently of the layer.
int Edge(float coordinate) {
    return static_cast<int>(std::lround(coordinate * Expected()));
}

// The frame of `view` in window coordinates.
BRect InWindow(BView* view) {
    BRect frame = view->Frame();
    for (BView* p = view->Parent(); p; p = p->Parent()) {
        frame = frame.OffsetToCopy(frame.left + p->Frame().left, frame.top + p->Frame().top);
    }
    return frame;
}

struct Pixels {
    int x, y, w, h;
};
Pixels Expect(BRect inWindow) {
    return {Edge(inWindow.left), Edge(inWindow.top), Edge(inWindow.right + 1) - Edge(inWindow.left),
            Edge(inWindow.bottom + 1) - Edge(inWindow.top)};
}

TEST(Scale, TheWindowAndASampleOfFramesOnScreen) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        ASSERT_DOUBLE_EQ(platform::Scale(), Expected());
        BView* panel = user.Find<BView>("panel");
        InMain([&] {
            Fl_Window* fl = WidgetOf(panel)->window();
            Fl::flush();
            // The window as the X server has it: its size at the scale, and not resizable.
            XWindowAttributes attributes{};
            ASSERT_TRUE(XGetWindowAttributes(fl_display, fl_xid(fl), &attributes));
            EXPECT_EQ(attributes.width, Edge(311));
            EXPECT_EQ(attributes.height, Edge(251));
            XSizeHints hints{};
            long supplied = 0;
            ASSERT_TRUE(XGetWMNormalHints(fl_display, fl_xid(fl), &hints, &supplied));
            EXPECT_EQ(hints.min_width, Edge(311));
            EXPECT_EQ(hints.max_width, Edge(311));
            EXPECT_EQ(hints.min_height, Edge(251));
            EXPECT_EQ(hints.max_height, Edge(251));
        });
        Locked hold(w);
        // The program's own coordinates do not change with the scale.
        EXPECT_EQ(w->Frame(), BRect(100, 100, 410, 350));
        EXPECT_EQ(panel->Frame(), BRect(0, 0, 310, 250));
        EXPECT_EQ(user.Find<BButton>("Convert")->Frame(), BRect(10, 190, 70, 210));
        BListView* band3 = user.Find<BListView>("band3");
        EXPECT_EQ(band3->Frame(), BRect(2, 2, 47, 82));
        EXPECT_EQ(band3->Bounds(), BRect(0, 0, 45, 80));
        // Plain views and controls cover their frame's pixels exactly.
        for (const char* name : {"panel", "Convert", "Clear", "rad_act_button", "band1_scroller"}) {
            BView* view = user.Find<BView>(name);
            const Pixels e = Expect(InWindow(view));
            Fl_Widget* widget = WidgetOf(view);
            EXPECT_EQ(widget->x(), e.x) << view->Name();
            EXPECT_EQ(widget->y(), e.y) << view->Name();
            EXPECT_EQ(widget->w(), e.w) << view->Name();
            EXPECT_GE(widget->h(), e.h) << view->Name();  // controls may grow for their label
        }
        // A list's items keep exactly its frame, inside the border its scroll view draws.
        for (const char* name : {"band1", "band2", "band3", "band4"}) {
            BListView* list = user.Find<BListView>(name);
            const Pixels e = Expect(InWindow(list));
            auto* browser = static_cast<Fl_Browser*>(WidgetOf(list));
            EXPECT_EQ(browser->x() + Fl::box_dx(browser->box()), e.x) << list->Name();
            EXPECT_EQ(browser->y() + Fl::box_dy(browser->box()), e.y) << list->Name();
            EXPECT_EQ(browser->w() - Fl::box_dw(browser->box()) - browser->scrollbar_size(), e.w)
                << list->Name();
            EXPECT_EQ(browser->h() - Fl::box_dh(browser->box()), e.h) << list->Name();
            EXPECT_EQ(browser->textsize(), Edge(platform::kTextSize));
        }
        // Neighbours that touch at scale 1 still touch: the panel fills the window exactly.
        EXPECT_EQ(WidgetOf(panel)->w(), WidgetOf(panel)->window()->w());
        EXPECT_EQ(WidgetOf(user.Find<BMenuBar>("menu_bar"))->w(), WidgetOf(panel)->window()->w());
    });
}

TEST(Scale, EveryTextFitsItsFrame) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        auto fits = [](BStringView* view, const char* text) {
            EXPECT_LE(fl_width(text), WidgetOf(view)->w()) << view->Name() << ": " << text;
            EXPECT_LE(fl_height(), WidgetOf(view)->h()) << view->Name();
        };
        // Lists' items, beside the scroll bar.
        auto itemsFit = [&](std::initializer_list<const char*> names) {
            for (const char* name : names) {
                BListView* list = user.Find<BListView>(name);
                auto* browser = static_cast<Fl_Browser*>(WidgetOf(list));
                const int room =
                    browser->w() - Fl::box_dw(browser->box()) - browser->scrollbar_size();
                for (int32 i = 0; i < list->CountItems(); ++i) {
                    const char* text = static_cast<BStringItem*>(list->ItemAt(i))->Text();
                    EXPECT_LE(fl_width(text) + 3, room) << text;
                }
            }
        };
        // Buttons and radio buttons: the label within the widget, beside the radio mark.
        auto labelsFit = [&](std::initializer_list<const char*> names) {
            BView* panel = user.Find<BView>("panel");
            for (const char* name : names) {
                BControl* control = user.Find<BControl>(name);
                Fl_Widget* widget = WidgetOf(control);
                int lw = 0, lh = 0;
                widget->measure_label(lw, lh);
                const bool radio = dynamic_cast<BRadioButton*>(control) != nullptr;
                const int mark = radio ? widget->labelsize() + Edge(4) : 0;
                EXPECT_LE(lh, widget->h()) << control->Name();
                // "Preferred value" runs past the panel by design; it must fit the window's width.
                const int right = radio ? WidgetOf(panel)->w() - widget->x() : widget->w();
                EXPECT_LE(lw + mark, right) << control->Name();
            }
        };
        // Each mode while it is shown, value-to-colour first: both have been placed by then.
        user.Choose(MENU_V2C);
        {
            Locked hold(w);
            fl_font(platform::kSansFont, platform::TextPixels(platform::kTextSize));
            for (const auto& [view, text] : ShownTexts(w)) fits(view, text);
            BStringView* answer = user.Find<BStringView>("band1_ans_Frame");
            for (const char* name :
                 {"band1_ans_label", "band2_ans_label", "band3_ans_label", "band4_ans_label"}) {
                BStringView* label = user.Find<BStringView>(name);
                EXPECT_LE(WidgetOf(label)->x() + fl_width(label->Text()), WidgetOf(answer)->x())
                    << label->Name();
            }
            itemsFit({"tens", "exp"});
            labelsFit({"Convert", "Clear"});
        }
        user.Choose(MENU_C2V);
        Locked hold(w);
        fl_font(platform::kSansFont, platform::TextPixels(platform::kTextSize));
        for (const auto& [view, text] : ShownTexts(w)) fits(view, text);
        itemsFit({"band1", "band2", "band3", "band4"});
        labelsFit({"Convert", "Clear", "rad_act_button", "rad_pre_button"});
    });
}

// Main thread: the window's pixels as the X server shows them, once everything pending is drawn.
std::vector<unsigned long> OnScreen(Fl_Window* window) {
    Fl::flush();
    XSync(fl_display, False);
    XImage* image = XGetImage(fl_display, fl_xid(window), 0, 0, static_cast<unsigned>(window->w()),
                              static_cast<unsigned>(window->h()), AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (image == nullptr) return pixels;
    for (int y = 0; y < window->h(); ++y) {
        for (int x = 0; x < window->w(); ++x) pixels.push_back(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return pixels;
}

// Main thread: a press and release of the left button at (x, y) in the window's pixels.
void ClickAt(Fl_Window* window, int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window->x() + x;
    Fl::e_y_root = window->y() + y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, window);
}

// A click on a list line and then on Convert moves the keyboard's focus off the list: only the
// lines its focus was drawn on are drawn again, and the window must then look exactly as a whole
// drawing draws it. Lines: the first, one in the middle, and the last one wholly in view, whose
// focus outline reaches into the line that is cut off by the list's bottom edge.
// Where line `line` of a list is drawn, in its window's pixels, as the list tells a screen
// reader (its item's box, less its frame's place on the screen); empty when it has none. Main
// thread, toolkit lock.
platform::PixelBox LineBox(const Fl_Widget* list, int line) {
    platform::AccessMemory memory;
    const platform::AccessSnapshot snapshot = platform::AccessBuild(memory).Run();
    const platform::access::TreeIndex index(*snapshot.tree);
    const platform::access::Node* item = nullptr;
    for (const auto& [id, target] : snapshot.targets) {
        const platform::access::Node* node = index.Find(id);
        if (target.widget == list && target.first == line && node != nullptr &&
            node->role == platform::access::Role::kListItem) {
            item = node;
        }
    }
    platform::access::NodeId window = item ? item->id : 0;
    while (index.ParentOf(window) != 0) window = index.ParentOf(window);
    const platform::access::Node* frame = index.Find(window);
    if (item == nullptr || frame == nullptr) return {};
    return platform::Offset(item->extents, -frame->extents.x, -frame->extents.y);
}

TEST(Scale, FocusLeavingAListForConvertDrawsWhatAWholeDrawingDraws) {
    const struct {
        const char* list;
        int line;
    } cases[] = {{"band1", 0}, {"band3", 5}, {"band4", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " line " + std::to_string(c.line));
        WithQuorell([&](User& user) {
            BListView* list = user.Find<BListView>(c.list);
            Fl_Widget* convert = WidgetOf(user.Find<BButton>("Convert"));
            auto* browser = static_cast<Fl_Browser*>(WidgetOf(list));
            Fl_Window* window = browser->window();
            std::vector<unsigned long> focused;
            // The window may be given the input focus as it is mapped, and then hands the
            // keyboard to its first control: that has happened before the click, not after it.
            InMain([] { XSync(fl_display, False); });
            InMain([&] {
                Fl::flush();  // the lines are placed when the list is drawn
                const platform::PixelBox line = LineBox(browser, c.line);
                ASSERT_GT(line.h, 0) << "no box for the line";
                ClickAt(window, line.x + line.w / 2, line.y + line.h / 2);
            });
            Sync(user.w);
            InMain([&] {
                focused = OnScreen(window);
                ASSERT_EQ(Fl::focus(), browser);
                ClickAt(window, convert->x() + convert->w() / 2, convert->y() + convert->h() / 2);
            });
            Sync(user.w);
            {
                Locked hold(user.w);
                ASSERT_EQ(list->CurrentSelection(), c.line);
            }
            InMain([&] {
                const std::vector<unsigned long> after = OnScreen(window);
                ASSERT_EQ(Fl::focus(), convert);
                ASSERT_FALSE(after.empty());
                EXPECT_NE(after, focused);
                window->redraw();
                const std::vector<unsigned long> whole = OnScreen(window);
                ASSERT_EQ(after.size(), whole.size());
                size_t differing = 0;
                for (size_t i = 0; i < after.size(); ++i) differing += after[i] != whole[i];
                EXPECT_EQ(differing, 0u) << "pixels that differ from a whole drawing";
            });
        });
    }
}

TEST(Scale, TheAlertsFitTheirText) {
    for (uint32 command : {MENU_HELP_USING, MENU_HELP_ABOUT}) {
        WithQuorell([&](User& user) {
            const char* title = command == MENU_HELP_USING ? "Using Quorell" : "About Quorell";
            user.w->PostMessage(command);
            const app_testing::ToolkitAlert shown = app_testing::WaitForAlert(title);
            Fl_Window* alert = shown.window;
            ASSERT_NE(alert, nullptr) << title;
            InMain([&] {
                Fl_Box* text = shown.text;
                Fl_Button* button = shown.button;
                ASSERT_NE(text, nullptr);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(text->labelsize(), Edge(platform::kAlertTextSize));
                EXPECT_EQ(alert->w(), Edge(320));
                // Measured at the width the box draws its label with: the toolkit's inset.
                int lw = text->w() - 6, lh = 0;
                text->measure_label(lw, lh);
                EXPECT_LE(lh, text->h()) << title;
                EXPECT_LE(text->y() + text->h(), button->y()) << title;
                EXPECT_LE(text->x() + text->w(), alert->w()) << title;
                int bw = 0, bh = 0;
                button->measure_label(bw, bh);
                EXPECT_LE(bw + button->h(), button->w()) << title;  // room for the return symbol
                EXPECT_LE(bh, button->h()) << title;
                EXPECT_LE(button->x() + button->w(), alert->w()) << title;
                EXPECT_LE(button->y() + button->h(), alert->h()) << title;
                button->do_callback();
            });
        });
    }
}

}  // namespace
