// Windows as the window system sees them: title, size hints, class, icon, close button; and the
// executable's resource table with the layer's colour map.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would clash with it.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <clocale>
#include <string>
#include <vector>

#include "Harness.h"
#include "Resources.h"
#include "View.h"
#include "fltk/ViewPeer.h"
#include "internal/IconPixels.h"

using platform::WidgetOf;
using testing_support::InMain;
using testing_support::Sync;
using testing_support::TestApp;

// The toolkit's input context, exported by its library though no header declares it; it is made
// from the input method the toolkit opens when one can be had.
extern XIC fl_xim_ic;

namespace {

// This test program's resources: an icon whose pixels run through the colour map, and
// B_MULTIPLE_LAUNCH, so that tests running at once do not hand over to each other.
uint8 gIcon[32 * 32];
// A resource item holds an address and a size, so the flag needs an object of its own to point to.
const uint32 kMultipleLaunch = B_MULTIPLE_LAUNCH;
const BResourceItem kItems[] = {
    {'ICON', 101, "BEOS:L:STD_ICON", gIcon, sizeof gIcon},
    {'APPF', 1, "BEOS:APP_FLAGS", &kMultipleLaunch, sizeof kMultipleLaunch},
};

}  // namespace

// Defined outside the unnamed namespaces so that the layer can link to it. The pixels are filled
// in before the table is returned; the table holds only gIcon's address, so repeated calls are
// harmless and write the same values.
const BResourceItem* be_executable_resources(size_t* count) {
    for (int i = 0; i < 32 * 32; ++i) gIcon[i] = static_cast<uint8>(i % 256);
    *count = 2;
    return kItems;
}

namespace {

// Counts how often it is asked to quit and refuses until allow is set. Both fields are atomic
// because the test's driver touches them while the window's hook may run in another thread.
class ClosingWindow : public BWindow {
public:
    ClosingWindow()
        : BWindow(BRect(120, 140, 430, 390), "First title", B_TITLED_WINDOW, B_NOT_RESIZABLE) {
        panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        AddChild(panel);
    }
    bool QuitRequested() override {
        ++asked;
        return allow;
    }
    BView* panel;
    std::atomic<int> asked{0};
    std::atomic<bool> allow{false};
};

// Finds the toolkit's window through the panel's widget, so the panel must be attached. The tests
// call this inside InMain, as toolkit objects belong to the main thread.
Fl_Window* ToolkitWindow(ClosingWindow* window) {
    return WidgetOf(window->panel)->window();
}

// The first callback creates the window and the second drives it, sharing the pointer through the
// captured local.
void WithWindow(const std::function<void(ClosingWindow*)>& driver) {
    TestApp app("application/x-vnd.Test-WindowCheck");
    ClosingWindow* window = nullptr;
    app.Start(
        [&] {
            window = new ClosingWindow();
            window->Show();
        },
        [&] {
            driver(window);
            // Set before the quit request is posted: while it is false, the window answers no to
            // quitting.
            window->allow = true;
            be_app->PostMessage(B_QUIT_REQUESTED);
        });
}

TEST(Window, TitleIsAnsweredAtOnceAndReachesTheWindowSystem) {
    WithWindow([](ClosingWindow* window) {
        EXPECT_STREQ(window->Title(), "First title");
        window->Lock();
        window->SetTitle("Second title");
        EXPECT_STREQ(window->Title(), "Second title");
        window->Unlock();
        InMain([] {});  // the main thread has applied it by now
        // Title() answers from the caller's side at once; the label is the toolkit's copy, so it
        // is read in the main thread, after the empty call above.
        InMain([&] { EXPECT_STREQ(ToolkitWindow(window)->label(), "Second title"); });
    });
}

TEST(Window, TheProgramOpensNoInputMethodAndKeepsTheUsersLocale) {
    // A UTF-8 locale, where an input method would cost the most; before the display opens.
    const char* set = std::setlocale(LC_CTYPE, "C.UTF-8");
    ASSERT_NE(set, nullptr);
    WithWindow([](ClosingWindow* window) {
        InMain([&] {
            ASSERT_TRUE(ToolkitWindow(window)->shown());
            EXPECT_EQ(fl_xim_ic, nullptr);
            EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
        });
    });
}

TEST(Window, AProgramThatChoseNoLocaleGetsTheUsersCharacterSet) {
    // As a program starts: the "C" locale, the user's in the environment. Keys offered to a
    // screen reader are told as the characters they type in it ("é", not "eacute").
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    ASSERT_EQ(setenv("LC_ALL", "C.UTF-8", 1), 0);
    WithWindow([](ClosingWindow* window) {
        InMain([&] {
            ASSERT_TRUE(ToolkitWindow(window)->shown());
            EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
        });
    });
}

TEST(Window, FrameSizeClassAndIconAsTheWindowSystemSeesThem) {
    WithWindow([](ClosingWindow* window) {
        InMain([&] {
            Fl_Window* fl = ToolkitWindow(window);
            ASSERT_TRUE(fl->shown());
            EXPECT_EQ(fl->w(), 311);
            EXPECT_EQ(fl->h(), 251);
            EXPECT_EQ(fl->x(), 120);
            EXPECT_EQ(fl->y(), 140);
            // Flush carries out the toolkit's pending work and XSync waits until the server has
            // processed the requests, so the queries below see the finished state.
            Fl::flush();
            XSync(fl_display, False);
            const Window xid = fl_xid(fl);

            XSizeHints hints{};
            long supplied = 0;
            ASSERT_TRUE(XGetWMNormalHints(fl_display, xid, &hints, &supplied));
            // The sizes in the hints mean something only when their flag is set, so the flags are
            // checked first.
            EXPECT_TRUE(hints.flags & PMinSize);
            EXPECT_TRUE(hints.flags & PMaxSize);
            EXPECT_EQ(hints.min_width, hints.max_width);  // not resizable
            EXPECT_EQ(hints.min_height, hints.max_height);

            XClassHint cls{};
            ASSERT_TRUE(XGetClassHint(fl_display, xid, &cls));
            // Both names come from the end of the application's signature, after "Test-": all
            // lower case for the name, with a capital first letter for the class.
            EXPECT_STREQ(cls.res_name, "windowcheck");
            EXPECT_STREQ(cls.res_class, "Windowcheck");
            XFree(cls.res_name);
            XFree(cls.res_class);

            const Atom iconAtom = XInternAtom(fl_display, "_NET_WM_ICON", False);
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            // The length is counted in 32-bit units, so 4096 leaves ample room for the 2 + 32 * 32
            // = 1026 that the icon needs.
            ASSERT_EQ(XGetWindowProperty(fl_display, xid, iconAtom, 0, 4096, False, XA_CARDINAL,
                                         &type, &format, &count, &after, &data),
                      Success);
            ASSERT_NE(data, nullptr);
            // Xlib hands out 32-bit property data as an array of long, even where a long has 64
            // bits. Hence this type, and the mask in the comparison below.
            const auto* cardinals = reinterpret_cast<const unsigned long*>(data);
            // At least, not exactly: the property may hold further sizes after the first. Each
            // begins with its width and height, so pixel i is at 2 + i.
            ASSERT_GE(count, 2u + 32 * 32);
            EXPECT_EQ(cardinals[0], 32u);
            EXPECT_EQ(cardinals[1], 32u);
            // Pixel i of the icon is colour-map entry i % 256, as ARGB.
            const color_map* map = system_colors();
            for (int i : {0, 1, 43, 215, 216, 250}) {
                const rgb_color c = map->color_list[i];
                // Alpha is widened before the shift because 255 << 24 does not fit in an int.
                const unsigned long argb = (static_cast<unsigned long>(c.alpha) << 24) |
                                           (c.red << 16) | (c.green << 8) | c.blue;
                EXPECT_EQ(cardinals[2 + i] & 0xffffffffUL, argb) << "pixel " << i;
            }
            EXPECT_EQ((cardinals[2 + 255] >> 24) & 0xff, 0u);  // index 255 is transparent
            XFree(data);
        });
    });
}

TEST(Window, CloseButtonAsksQuitRequestedAndEscapeDoesNot) {
    WithWindow([](ClosingWindow* window) {
        InMain([&] {
            // The toolkit's current event is set by hand, so that the window's callback sees what
            // it would see after a press of Escape.
            Fl::e_number = FL_SHORTCUT;
            Fl::e_keysym = FL_Escape;
            ToolkitWindow(window)->do_callback();
        });
        // The count is kept by the window's own hook, so the test syncs before reading it; a zero
        // read too early would prove nothing.
        Sync(window);
        EXPECT_EQ(window->asked.load(), 0);
        InMain([&] {
            Fl::e_number = FL_CLOSE;
            // Cleared so that the Escape from the first half is not still there when the close
            // button is tried.
            Fl::e_keysym = 0;
            ToolkitWindow(window)->do_callback();
        });
        Sync(window);
        EXPECT_EQ(window->asked.load(), 1);  // refused: the window stays
        EXPECT_EQ(be_app->CountWindows(), 1);
    });
}

TEST(Resources, TheExecutablesTableIsFoundByTypeIdAndName) {
    TestApp app;
    BResources* resources = BApplication::AppResources();
    ASSERT_EQ(resources->CountResources(), 2);
    size_t size = 0;
    // Comparing with gIcon itself checks the address: the lookup returns the table's own data, not
    // a copy.
    EXPECT_EQ(resources->LoadResource('ICON', 101, &size), gIcon);
    EXPECT_EQ(size, sizeof gIcon);
    EXPECT_EQ(resources->LoadResource('ICON', "BEOS:L:STD_ICON", &size), gIcon);
    EXPECT_TRUE(resources->HasResource('APPF', 1));
    EXPECT_EQ(BApplication::LaunchFlags(), B_MULTIPLE_LAUNCH);
    EXPECT_FALSE(resources->HasResource('APPF', 2));
    // Id 101 exists, but under another type, so the lookup must fail with null.
    EXPECT_EQ(resources->LoadResource('MICN', 101, &size), nullptr);
}

// The window icon and its copy at the screen's scale: each pixel takes the nearest source pixel.
TEST(IconPixels, EachPixelTakesTheNearestSourcePixelAtAnySize) {
    const uint8 icon[2 * 2] = {0, 215, 216, B_TRANSPARENT_MAGIC_CMAP8};
    const color_map* map = system_colors();
    const struct {
        int size;
        std::vector<int> sources;  // for each pixel, row by row: the icon's pixel it shows
    } cases[] = {
        {2, {0, 1, 2, 3}},
        {4, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3}},
        {3, {0, 0, 1, 0, 0, 1, 2, 2, 3}},  // 1.5 times: the first source pixel takes two
    };
    for (const auto& c : cases) {
        // Filled with 1 rather than 0, so that a pixel left unwritten cannot pass for black or
        // transparent.
        std::vector<uint8> rgba(static_cast<size_t>(c.size) * c.size * 4, 1);
        platform::IconToRgba(icon, 2, c.size, rgba.data());
        for (size_t i = 0; i < c.sources.size(); ++i) {
            const rgb_color want = map->color_list[icon[c.sources[i]]];
            // The output has four bytes a pixel, in the order red, green, blue, alpha.
            const rgb_color got = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
            EXPECT_EQ(got, want) << "size " << c.size << ", pixel " << i;
        }
    }
}

TEST(ColourMap, CubeGreysAndTransparency) {
    const color_map* map = system_colors();
    EXPECT_EQ(map->color_list[0], (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(map->color_list[215], (rgb_color{255, 255, 255, 255}));
    // Cube entries are at 36 * red + 6 * green + blue, with levels 0 to 5 in steps of 51. Red 5
    // and green 3 give index 198 and the colour 255, 153, 0; the cube's last entry is 180 + 30 + 5
    // = 215.
    EXPECT_EQ(map->color_list[36 * 5 + 6 * 3], (rgb_color{255, 153, 0, 255}));  // orange
    EXPECT_EQ(map->color_list[247], (rgb_color{255, 255, 255, 255}));           // last grey
    EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8].alpha, 0);
}

}  // namespace
