// The real window at the scale its X server's desktop asks for (run by with_scale.sh, which says
// the scale to expect): sizes and a sample of frames in pixels, every text within its frame, the
// alerts around their text, the program's coordinates unchanged, and the pixels a list leaves
// when the keyboard's focus moves off it, as a whole drawing would leave them; and the focus of
// every control that takes the keyboard, measured from the pixels.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros. The toolkit's window record says
// whether a window has been exposed yet.
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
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
using testing_support::ClickAt;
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

// The keyboard's focus, measured from the pixels: what focusing a control changes (the
// indicator) against the same control unfocused. WCAG 2.2's focus appearance: an area at least
// that of an outline two pixels (times the scale) thick along the control's visible box, changed
// by 3:1 or more, at least that thick, and 3:1 against the colours next to it.
double Luminance(unsigned long pixel) {
    auto channel = [](unsigned long value) {
        const double c = static_cast<double>(value & 0xff) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(pixel >> 16) + 0.7152 * channel(pixel >> 8) + 0.0722 * channel(pixel);
}
double Contrast(unsigned long a, unsigned long b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct FocusIndicator {
    int area = 0;           // pixels changed by 3:1 or more
    int wanted = 0;         // a two-pixel outline's along the visible box
    int thickness = 0;      // the thinnest side, the median depth of the changed pixels along it
    double leastNext = 99;  // the least contrast of an indicator pixel to a colour next to it
};

int Median(std::vector<int> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

FocusIndicator Measure(const std::vector<unsigned long>& unfocused,
                       const std::vector<unsigned long>& focused, int width, int height,
                       platform::PixelBox box) {
    FocusIndicator m;
    // The box as far as it is in the window.
    box.w = std::min(box.w, width - box.x);
    box.h = std::min(box.h, height - box.y);
    const int two = static_cast<int>(std::lround(2 * Expected()));
    m.wanted = box.w * box.h - std::max(0, box.w - 2 * two) * std::max(0, box.h - 2 * two);
    auto at = [&](int x, int y) { return static_cast<size_t>(y) * width + x; };
    // Only around the control: the one that gave up the keyboard changed too.
    const int margin = 3 * two;
    const int x0 = std::max(0, box.x - margin), x1 = std::min(width, box.x + box.w + margin);
    const int y0 = std::max(0, box.y - margin), y1 = std::min(height, box.y + box.h + margin);
    auto changed = [&](int x, int y) {
        return Contrast(unfocused[at(x, y)], focused[at(x, y)]) >= 3.0;
    };
    int left = width, right = -1, top = height, bottom = -1;
    std::map<std::pair<unsigned long, unsigned long>, int> next;
    int nextCount = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!changed(x, y)) continue;
            ++m.area;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            // Next to it: the pixels the focus left as they were. The smoothed edges of a text
            // drawn over the indicator changed too, by less: they belong to neither.
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1) continue;
                if (focused[at(nx, ny)] != unfocused[at(nx, ny)]) continue;
                ++next[{focused[at(x, y)], focused[at(nx, ny)]}];
                ++nextCount;
            }
        }
    }
    // The surfaces next to the indicator: a colour that is a twentieth or more of the pixels
    // beside it, not the edge of a glyph's smoothing.
    for (const auto& [pair, count] : next) {
        if (count * 20 >= nextCount)
            m.leastNext = std::min(m.leastNext, Contrast(pair.first, pair.second));
    }
    if (right < 0) return m;
    auto run = [&](int x, int y, int dx, int dy) {
        int n = 0;
        while (x >= x0 && y >= y0 && x < x1 && y < y1 && changed(x, y)) x += dx, y += dy, ++n;
        return n;
    };
    // Each side's depth along all of it: a glyph over a few of its pixels, or the corners, do
    // not make it.
    std::vector<int> sides[4];
    for (int x = left; x <= right; ++x) {
        sides[0].push_back(run(x, top, 0, 1));
        sides[1].push_back(run(x, bottom, 0, -1));
    }
    for (int y = top; y <= bottom; ++y) {
        sides[2].push_back(run(left, y, 1, 0));
        sides[3].push_back(run(right, y, -1, 0));
    }
    m.thickness =
        std::min({Median(sides[0]), Median(sides[1]), Median(sides[2]), Median(sides[3])});
    return m;
}

// Where QUORELL_FOCUS_SHOTS names a folder, the focused window is kept there as a PPM image,
// and the figures measured beside it.
void KeepShot(const std::vector<unsigned long>& pixels, int width, int height,
              const std::string& name, const FocusIndicator& m) {
    const char* folder = std::getenv("QUORELL_FOCUS_SHOTS");
    if (folder == nullptr) return;
    char scale[16];
    std::snprintf(scale, sizeof scale, "%g", Expected());
    const std::string base = std::string(folder) + "/" + name + "-scale" + scale;
    if (FILE* file = std::fopen((base + ".ppm").c_str(), "wb")) {
        std::fprintf(file, "P6 %d %d 255\n", width, height);
        for (unsigned long p : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                          static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, file);
        }
        std::fclose(file);
    }
    if (FILE* file = std::fopen((base + ".txt").c_str(), "w")) {
        std::fprintf(file,
                     "%s at scale %s: area %d px (a 2-px outline: %d), thickness %d px, least "
                     "contrast beside it %.2f\n",
                     name.c_str(), scale, m.area, m.wanted, m.thickness, m.leastNext);
        std::fclose(file);
    }
}

void ExpectVisibleFocus(const FocusIndicator& m) {
    const int two = static_cast<int>(std::lround(2 * Expected()));
    EXPECT_GE(m.area, m.wanted) << "the indicator's area";
    EXPECT_GE(m.thickness, two) << "the indicator's thickness";
    EXPECT_GE(m.leastNext, 3.0) << "the indicator against what is next to it";
    std::printf(
        "  area %d px (a 2-px outline: %d), thickness %d px, least contrast beside it "
        "%.2f\n",
        m.area, m.wanted, m.thickness, m.leastNext);
}

// Until the X server shows the window: the toolkit draws nothing in it before its first
// exposure, and the window may be given the input focus as it is mapped.
void UntilShown(Fl_Window* window) {
    for (int i = 0; i < 500; ++i) {
        bool shown = false;
        InMain([&] {
            XSync(fl_display, False);
            shown = Fl_X::i(window) != nullptr && !Fl_X::i(window)->wait_for_expose;
        });
        if (shown) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the window is never shown";
}

// Main thread: the number of the window's pixels that differ from a whole drawing of it.
size_t DifferingFromAWholeDrawing(Fl_Window* window) {
    const std::vector<unsigned long> shown = OnScreen(window);
    window->redraw();
    const std::vector<unsigned long> whole = OnScreen(window);
    if (shown.size() != whole.size()) return shown.size() + whole.size();
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != whole[i];
    return differing;
}

TEST(Scale, EveryControlThatTakesTheKeyboardShowsAVisibleFocus) {
    for (bool v2c : {false, true}) {
        WithQuorell([&](User& user) {
            if (v2c) user.Choose(MENU_V2C);
            const char* names[] = {"Convert",
                                   "Clear",
                                   v2c ? "rad_act_button2" : "rad_act_button",
                                   v2c ? "rad_pre_button2" : "rad_pre_button",
                                   v2c ? "exp" : "band3",
                                   v2c ? "tens" : "band2"};
            // A selected line, and a list with nothing selected.
            user.Pick(v2c ? "exp" : "band3", v2c ? "-2" : "Brown");
            Sync(user.w);
            UntilShown(WidgetOf(user.Find<BView>("panel"))->window());
            for (const char* name : names) {
                SCOPED_TRACE(std::string(name));
                std::printf("%s:\n", name);
                BView* view = user.Find<BView>(name);
                Fl_Widget* widget = WidgetOf(view);
                BButton* other =
                    user.Find<BButton>(std::string(name) == "Clear" ? "Convert" : "Clear");
                InMain([&] {
                    Fl_Window* window = widget->window();
                    other->MakeFocus();
                    const std::vector<unsigned long> before = OnScreen(window);
                    view->MakeFocus();
                    ASSERT_EQ(Fl::focus(), widget);
                    const std::vector<unsigned long> after = OnScreen(window);
                    ASSERT_EQ(before.size(), after.size());
                    platform::PixelBox box{widget->x(), widget->y(), widget->w(), widget->h()};
                    // A radio button as shown: its dot and its label (the frame runs on, empty,
                    // and past the window's edge for one of them).
                    if (auto* radio = dynamic_cast<Fl_Button*>(widget);
                        radio && radio->type() == FL_RADIO_BUTTON) {
                        fl_font(radio->labelfont(), radio->labelsize());
                        box.w = std::min(box.w, radio->labelsize() + 4 + 3 +
                                                    static_cast<int>(fl_width(radio->label())) +
                                                    Edge(3));
                    }
                    if (auto* list = dynamic_cast<Fl_Browser*>(widget)) {
                        // The selected line, or the first one.
                        box = LineBox(list, list->value() > 0 ? list->value() - 1 : 0);
                    }
                    const FocusIndicator m = Measure(before, after, window->w(), window->h(), box);
                    KeepShot(after, window->w(), window->h(),
                             std::string(v2c ? "v2c-" : "c2v-") + name, m);
                    ExpectVisibleFocus(m);
                    // And the focus goes whole when the keyboard goes elsewhere.
                    other->MakeFocus();
                    EXPECT_EQ(DifferingFromAWholeDrawing(window), 0u)
                        << "pixels left when the focus leaves";
                });
            }
        });
    }
}

TEST(Scale, TheAlertsButtonShowsAVisibleFocus) {
    WithQuorell([&](User& user) {
        user.w->PostMessage(MENU_HELP_USING);
        const app_testing::ToolkitAlert alert = app_testing::WaitForAlert("Using Quorell");
        ASSERT_NE(alert.button, nullptr);
        UntilShown(alert.window);
        InMain([&] {
            ASSERT_EQ(Fl::focus(), alert.button);
            const std::vector<unsigned long> focused = OnScreen(alert.window);
            Fl::focus(alert.window);
            const std::vector<unsigned long> unfocused = OnScreen(alert.window);
            Fl_Widget* b = alert.button;
            const FocusIndicator m = Measure(unfocused, focused, alert.window->w(),
                                             alert.window->h(), {b->x(), b->y(), b->w(), b->h()});
            KeepShot(focused, alert.window->w(), alert.window->h(), "alert", m);
            ExpectVisibleFocus(m);
            EXPECT_EQ(DifferingFromAWholeDrawing(alert.window), 0u)
                << "pixels left when the focus leaves";
            alert.button->do_callback();
        });
        Sync(user.w);
    });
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
