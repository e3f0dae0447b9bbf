// Where the scale comes from, and the font the layer names.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros.
#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>

#include <string>

#include "Harness.h"
#include "fltk/Scale.h"
#include "fltk/Style.h"

namespace {

// A DPI of 96 means scale 1, and the factor multiplies the result before the clamp: "144" with "2"
// is 144 / 96 * 2 = 3.0, "192" with "3" would be 6 and stops at 4, and "72" would be 0.75 and
// rises to 1.
TEST(Scale, FromXftDpiTimesTheEnvironmentsFactorClampedToOneToFour) {
    const struct {
        const char* dpi;
        const char* factor;
        double scale;
    } cases[] = {
        {nullptr, nullptr, 1.0},
        {"96", nullptr, 1.0},
        {"144", nullptr, 1.5},
        {"192", nullptr, 2.0},
        {" 192\n", nullptr, 2.0},
        {"120", nullptr, 1.25},
        {nullptr, "2", 2.0},
        {nullptr, "1.5", 1.5},
        {"144", "2", 3.0},
        {"192", "3", 4.0},
        {"72", nullptr, 1.0},
        {nullptr, "0.5", 1.0},
        // Unreadable values count as missing.
        {"", nullptr, 1.0},
        {"abc", "2", 2.0},
        {"192dpi", nullptr, 1.0},
        {"-192", nullptr, 1.0},
        {"nan", nullptr, 1.0},
        {"inf", "1", 1.0},
        {"1e400", nullptr, 1.0},
        {"192", "x", 2.0},
        {"192", "", 2.0},
        {"0", "0", 1.0},
    };
    // The streamed text names the failing row, with "(none)" for a null value.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(platform::ScaleFrom(c.dpi, c.factor), c.scale)
            << (c.dpi ? c.dpi : "(none)") << " x " << (c.factor ? c.factor : "(none)");
    }
}

TEST(Fonts, TheSansFaceIsDejaVuSansByNameWhereFontconfigHasIt) {
    testing_support::TestApp app;
    app.Start([] {}, [] { be_app->PostMessage(B_QUIT_REQUESTED); });
    // FcFontList returns only fonts that match the family, so an absent face gives an empty set; a
    // best-match query would answer with a substitute and hide that.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool installed = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // In the toolkit's font names the first character is the style: a space for regular, B for
    // bold.
    const std::string regular = Fl::get_font(platform::kSansFont);
    const std::string bold = Fl::get_font(platform::kBoldFont);
    if (installed) {
        EXPECT_EQ(regular, " DejaVu Sans");
        EXPECT_EQ(bold, "BDejaVu Sans");
    } else {
        EXPECT_EQ(regular.find("DejaVu"), std::string::npos);  // the toolkit's own face stays
    }
}

}  // namespace
