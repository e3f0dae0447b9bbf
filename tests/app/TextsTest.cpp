// Every fixed text of the window, byte for byte, as the user meets it: the titles of both modes,
// the labels and button names, and the two alerts with their titles, texts and buttons. The
// version in them is generated at build time from the project's; these literals are what it must
// come to.
#include <gtest/gtest.h>

#include <string>

#include "AppHarness.h"
// After GoogleTest: the toolkit's headers bring Xlib's macros.
#include "ToolkitAlert.h"

using app_testing::User;
using app_testing::WithQuorell;
using testing_support::InMain;

namespace {

// One row of the tables below: Shown looks the view up by `name`, and what it returns must equal
// `text` exactly, down to a trailing colon.
struct Fixed {
    const char* name;  // view name
    const char* text;  // its label (buttons) or text (string views)
};

// Reads under the window's lock and returns a copy, which is made before `hold` lets go, so the
// caller can compare it without the lock.
std::string Shown(User& user, const char* name) {
    app_testing::Locked hold(user.w);
    // The lookup is by the base class, since the tables mix both kinds: "Convert" turns out to be
    // a control and gives its label, while "res_label" does not and falls through to the string
    // view's text.
    if (auto* control = dynamic_cast<BControl*>(user.Find<BView>(name))) return control->Label();
    return user.Find<BStringView>(name)->Text();
}

TEST(Texts, TitlesAndLabelsOfBothModes) {
    const Fixed colourToValue[] = {
        {"Convert", "Convert"},
        {"Clear", "Clear"},
        {"rad_act_button", "Actual value"},
        {"rad_pre_button", "Preferred value"},
        {"band1_label", "Band 1"},
        {"band2_label", "Band 2"},
        {"band3_label", "Band 3"},
        {"band4_label", "Band 4"},
        {"res_label", "Resistance:"},
        {"tol_label", "Tolerance:"},
    };
    // Convert and Clear stand in both tables because each mode has buttons of those names; the
    // radio buttons differ by the ending 2.
    const Fixed valueToColour[] = {
        {"Convert", "Convert"},
        {"Clear", "Clear"},
        {"rad_act_button2", "Actual value"},
        {"rad_pre_button2", "Preferred value"},
        {"band1_ans_label", "Band 1:"},
        {"band2_ans_label", "Band 2:"},
        {"band3_ans_label", "Band 3:"},
        {"band4_ans_label", "Band 4:"},
        {"tens_label", "Tens"},
        {"ones_label", "Ones"},
        {"exp_label", "x 10^"},
        {"input_tol_label", "Tolerance"},
    };
    // The order matters: the title has no mode in it until one is chosen, so the plain "Quorell
    // 2.1" is checked first, and returning to the first mode then gives a longer title than at the
    // start.
    WithQuorell([&](User& user) {
        EXPECT_EQ(user.Title(), "Quorell 2.1");
        for (const Fixed& f : colourToValue) EXPECT_EQ(Shown(user, f.name), f.text) << f.name;
        user.Choose(MENU_V2C);
        EXPECT_EQ(user.Title(), "Quorell 2.1 - Value to colour-code");
        for (const Fixed& f : valueToColour) EXPECT_EQ(Shown(user, f.name), f.text) << f.name;
        user.Choose(MENU_C2V);
        EXPECT_EQ(user.Title(), "Quorell 2.1 - Colour-code to value");
    });
}

TEST(Texts, TheAlertsWithTheirTitlesAndButtons) {
    // `title` is also the key the alert is found by, so a wrong title shows up as a null window
    // once the wait runs out, not as a text mismatch.
    const struct {
        uint32 command;
        const char* title;
        const char* text;
        const char* button;
    } alerts[] = {
        {MENU_HELP_USING, "Using Quorell",
         "Colour-code to value:\n"
         "You must select four valid colours from the specified list, and select one of the radio "
         "buttons.\n"
         "You may then press the Convert button, and the result will be displayed.\n"
         "\n"
         "Value to Colour-code:\n"
         "Usage by example: Suppose we want to compute the colours for 6.8 ohms. You would select "
         "the tens \n"
         "as '6', the ones as '8', and the 10^ as '-1'. \n"
         "That reads as: 68 x 10^(-1).\n",
         "OK, i understand."},
        {MENU_HELP_ABOUT, "About Quorell",
         "Quorell 2.1.\n"
         "A calculator for the colour code of four-band resistors, written against the Be API.\n"
         "\n"
         "Runs on the Fast Light Toolkit (FLTK).\n"
         "https://www.fltk.org\n"
         "\n"
         "Text set in the DejaVu fonts.\n"
         "https://dejavu-fonts.github.io",
         "Cool."},
    };
    WithQuorell([&](User& user) {
        for (const auto& a : alerts) {
            // Posted from the driver thread, outside InMain: WaitForAlert enters the main thread
            // itself for each look.
            user.w->PostMessage(a.command);
            const app_testing::ToolkitAlert alert = app_testing::WaitForAlert(a.title);
            ASSERT_NE(alert.window, nullptr) << "no alert titled " << a.title;
            InMain([&] {
                ASSERT_NE(alert.text, nullptr) << a.title;
                ASSERT_NE(alert.button, nullptr) << a.title;
                // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
                EXPECT_STREQ(alert.text->label(), a.text);
                EXPECT_STREQ(alert.button->label(), a.button);
                // Dismisses the alert through its button's own callback, last, after everything
                // has been read from its widgets.
                alert.button->do_callback();
            });
            app_testing::Sync(user.w);
        }
    });
}

}  // namespace
