// What the window does with the commands it is sent: conversions, errors, clears, mode switches,
// titles, radio buttons and quitting, and a storm of random commands from another thread.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "Texts.h"  // the titles, whose version the build writes: TextsTest pins them

using app_testing::Locked;
using app_testing::User;
using app_testing::WithQuorell;

namespace {

// One row of the colour-to-value table: the item texts to pick in the four band lists and the two
// answer texts expected after Convert. Texts are compared character for character, so spacing and
// leading zeros count.
struct ColourCase {
    Rounding rounding;
    const char* bands[4];
    const char* resistance;
    const char* tolerance;
};
// Two digits and a power of ten are shown with one digit before the point, so the exponent is one
// above the third band's: Yellow Violet Orange is 47 times 10^3, shown as "4.7 e+04". The plus
// sign is fixed text, so Silver (10^-2) gives "e+-1". Preferred rounding can carry: White Grey
// Silver is 0.98 and becomes "1.0 e+00"; three Whites give "9.9 e+10" actual but "1.0 e+11"
// preferred.
const ColourCase kColourCases[] = {
    // rounding, bands 1 to 4, resistance, tolerance
    {Rounding::Actual, {"Brown", "Black", "Red", "Gold"}, "1.0 e+03 Ohms", "05%"},
    {Rounding::Actual, {"Yellow", "Violet", "Orange", "Silver"}, "4.7 e+04 Ohms", "10%"},
    {Rounding::Actual, {"Red", "Red", "Silver", "No Colour"}, "2.2 e+-1 Ohms", "20%"},
    {Rounding::Actual, {"White", "White", "White", "Red"}, "9.9 e+10 Ohms", "02%"},
    {Rounding::Preferred, {"Brown", "Black", "Black", "Red"}, "1.0 e+01 Ohms", "02%"},
    {Rounding::Preferred, {"Red", "Red", "Silver", "Yellow"}, "2.2 e+-1 Ohms", "04%"},
    {Rounding::Preferred, {"White", "Grey", "Silver", "Orange"}, "1.0 e+00 Ohms", "03%"},
    {Rounding::Preferred, {"White", "White", "White", "No Colour"}, "1.0 e+11 Ohms", "20%"},
};

// Starts with a space because the result is appended directly to a row's description in the trace.
std::string Named(Rounding rounding) {
    return rounding == Rounding::Preferred ? " preferred" : " actual";
}

// The rows share one window. Each row selects all four bands and presses its own rounding button,
// so nothing chosen for the row before carries over into the next.
TEST(Behaviour, ColourCodesConvertThroughTheLists) {
    WithQuorell([](User& user) {
        for (const ColourCase& c : kColourCases) {
            // The expectations in the loop compare bare texts; the trace says which row a failure
            // belongs to.
            SCOPED_TRACE(std::string(c.bands[0]) + " " + c.bands[1] + " " + c.bands[2] + " " +
                         c.bands[3] + Named(c.rounding));
            // Returns only after the window has handled Convert, since Press ends with a Sync; the
            // answers can be read at once.
            user.ConvertColours(c.bands, c.rounding);
            EXPECT_EQ(user.Text("res_ans"), c.resistance);
            EXPECT_EQ(user.Text("tol_ans"), c.tolerance);
        }
    });
}

// The reverse of ColourCase: four list texts go in and four band names are expected.
struct ValueCase {
    Rounding rounding;
    // Item texts, not numbers: Pick matches them with strcmp, so "-2" must be spelled as in the
    // list.
    const char* value[4];  // tens, ones, power of ten, tolerance
    const char* bands[4];
};
// Silver and Gold each have two meanings, covered by the actual rows: 10 with power -2 and 10%
// ends in Silver, Silver, and power -1 gives Gold as third band. In the preferred rows 44 with
// power 2 becomes 47 (Yellow Violet Red), and 91 with power 3 becomes 100 times 10^3, written as
// 10 with power 4: Brown Black Yellow.
const ValueCase kValueCases[] = {
    // rounding, value, bands 1 to 4
    {Rounding::Actual, {"4", "7", "3", "5"}, {"Yellow", "Violet", "Orange", "Gold"}},
    {Rounding::Actual, {"1", "0", "-2", "10"}, {"Brown", "Black", "Silver", "Silver"}},
    {Rounding::Actual, {"2", "2", "-1", "20"}, {"Red", "Red", "Gold", "No Colour"}},
    {Rounding::Preferred, {"4", "4", "2", "1"}, {"Yellow", "Violet", "Red", "Brown"}},
    {Rounding::Preferred, {"9", "1", "3", "2"}, {"Brown", "Black", "Yellow", "Red"}},
    {Rounding::Preferred, {"9", "5", "9", "5"}, {"White", "Green", "White", "Gold"}},
};

TEST(Behaviour, ValuesConvertThroughTheLists) {
    WithQuorell([](User& user) {
        // The window opens in colour-to-value mode. Without this switch the value lists are not in
        // the view tree, and looking one up would stop the whole test program.
        user.Choose(MENU_V2C);
        for (const ValueCase& c : kValueCases) {
            SCOPED_TRACE(std::string(c.value[0]) + c.value[1] + " e" + c.value[2] + " " +
                         c.value[3] + "%" + Named(c.rounding));
            user.ConvertValue(c.value, c.rounding);
            const char* const answers[4] = {"band1_ans_Frame", "band2_ans_Frame", "band3_ans_Frame",
                                            "band4_ans_Frame"};
            // The streamed index counts from 0, so a failure marked 2 is the third band.
            for (int b = 0; b < 4; ++b) EXPECT_EQ(user.Text(answers[b]), c.bands[b]) << b;
        }
    });
}

// A failed conversion writes ERROR into the first answer only and leaves the others as they were.
// The steps run in order, each relying on the texts left by the one before: the initial N/A, a
// real result, then the empty texts of a Clear.
TEST(Behaviour, ErrorStandsBesideEarlierTextsAndAfterAClear) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        // Before any conversion: ERROR beside N/A.
        user.Press("Convert");
        EXPECT_EQ(user.Text("res_ans"), "ERROR");
        EXPECT_EQ(user.Text("tol_ans"), "N/A");

        user.ConvertColours({"Yellow", "Violet", "Orange", "Gold"}, Rounding::Actual);
        EXPECT_EQ(user.Text("res_ans"), "4.7 e+04 Ohms");
        {
            // The block releases the lock before Press, which waits for the window to handle the
            // command; a window needs its own lock to handle messages.
            Locked hold(w);
            // One list without a selection is enough for an error; the other three bands stay
            // selected.
            user.Find<BListView>("band3")->DeselectAll();
        }
        user.Press("Convert");
        EXPECT_EQ(user.Text("res_ans"), "ERROR");
        EXPECT_EQ(user.Text("tol_ans"), "05%");  // the earlier tolerance stays

        user.Press("Clear");
        user.Press("Convert");
        EXPECT_EQ(user.Text("res_ans"), "ERROR");
        // Clear empties the answers instead of restoring the initial N/A, so the error now stands
        // beside an empty text.
        EXPECT_EQ(user.Text("tol_ans"), "");

        user.Choose(MENU_V2C);
        user.ConvertValue({"4", "7", "3", "5"}, Rounding::Actual);
        {
            Locked hold(w);
            // Only the second digit is missing, yet ERROR appears in the first band's answer.
            // Violet and Gold below are left from the 47 with power 3 and 5% converted just
            // before.
            user.Find<BListView>("ones")->DeselectAll();
        }
        user.Press("Convert");
        EXPECT_EQ(user.Text("band1_ans_Frame"), "ERROR");
        EXPECT_EQ(user.Text("band2_ans_Frame"), "Violet");
        EXPECT_EQ(user.Text("band4_ans_Frame"), "Gold");
    });
}

// Both modes get selections, preferred rounding and a result, so that a Clear reaching too far
// would show. It is then pressed in value-to-colour mode, and later in the other.
TEST(Behaviour, ClearResetsItsOwnModeOnly) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        user.ConvertColours({"Red", "Red", "Red", "Red"}, Rounding::Preferred);
        // Kept to look at the colour-to-value mode while the other one is shown.
        BListView* band1 = user.Find<BListView>("band1");
        // Found now because the lookup by name fails once the mode is switched; the pointers
        // remain usable while the views are detached.
        BRadioButton* pbox = user.Find<BRadioButton>("rad_pre_button");
        BStringView* res_ans = user.Find<BStringView>("res_ans");
        user.Choose(MENU_V2C);
        user.ConvertValue({"2", "2", "2", "2"}, Rounding::Preferred);

        // Both modes have a button of this name, and the lookup finds the one in the mode shown.
        user.Press("Clear");
        {
            // Find locks the window again inside this scope, which works because a window's lock
            // nests for the thread that holds it.
            Locked hold(w);
            for (const char* list : {"tens", "ones", "exp", "input_tol"}) {
                // CurrentSelection gives -1 when no item is selected.
                EXPECT_EQ(user.Find<BListView>(list)->CurrentSelection(), -1);
            }
            for (const char* v :
                 {"band1_ans_Frame", "band2_ans_Frame", "band3_ans_Frame", "band4_ans_Frame"}) {
                EXPECT_STREQ(user.Find<BStringView>(v)->Text(), "");
            }
            // Clear also puts the rounding back to actual; preferred was on before it.
            EXPECT_EQ(user.Find<BRadioButton>("rad_act_button2")->Value(), B_CONTROL_ON);
            EXPECT_EQ(user.Find<BRadioButton>("rad_pre_button2")->Value(), B_CONTROL_OFF);
            // The other mode is untouched.
            EXPECT_EQ(band1->CurrentSelection(), 1);
            EXPECT_EQ(pbox->Value(), B_CONTROL_ON);
            // Red Red Red is 22 times 10^2, hence 2.2 e+03; it must survive the other mode's
            // conversion and Clear.
            EXPECT_STREQ(res_ans->Text(), "2.2 e+03 Ohms");
        }
        user.Choose(MENU_C2V);
        user.Press("Clear");
        Locked hold(w);
        for (const char* list : {"band1", "band2", "band3", "band4"}) {
            EXPECT_EQ(user.Find<BListView>(list)->CurrentSelection(), -1);
        }
        EXPECT_STREQ(user.Find<BStringView>("res_ans")->Text(), "");
        EXPECT_STREQ(user.Find<BStringView>("tol_ans")->Text(), "");
        EXPECT_EQ(user.Find<BRadioButton>("rad_act_button")->Value(), B_CONTROL_ON);
        EXPECT_EQ(user.Find<BRadioButton>("rad_pre_button")->Value(), B_CONTROL_OFF);
    });
}

// Gives the names of the panel's children in order, copied under the lock. Comparing two such
// lists shows a missing control as well as a changed order.
std::vector<std::string> PanelNames(User& user) {
    BView* panel = user.Find<BView>("panel");
    Locked hold(user.w);
    std::vector<std::string> names;
    for (int32 i = 0; i < panel->CountChildren(); ++i) names.push_back(panel->ChildAt(i)->Name());
    return names;
}

// Switching modes takes controls out of the panel and puts others in. The test sets distinctive
// state in each mode, goes back and forth, and checks that the state, the order of the children
// and the title are as expected.
TEST(Behaviour, ModeSwitchesSetTitlesAndKeepEveryControlsState) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        // At the start the title is the general one, although colour-to-value mode is already
        // shown; a mode's own title appears only after a menu choice.
        EXPECT_EQ(user.Title(), WindowName);
        const std::vector<std::string> c2vOrder = PanelNames(user);
        user.Pick("band2", "Blue");
        user.Press("rad_pre_button");
        user.Press("Convert");  // ERROR: bands 1, 3 and 4 are empty

        // The mode already shown: only the title changes.
        user.Choose(MENU_C2V);
        EXPECT_EQ(user.Title(), C2VWindowName);
        EXPECT_EQ(PanelNames(user), c2vOrder);

        user.Choose(MENU_V2C);
        EXPECT_EQ(user.Title(), V2CWindowName);
        const std::vector<std::string> v2c = PanelNames(user);
        // Fatal on a mismatch, because the lines below index into the list.
        ASSERT_EQ(v2c.size(), 20u);
        EXPECT_EQ(v2c.front(), "tens_label");
        EXPECT_EQ(v2c.back(), "rad_pre_button2");
        EXPECT_EQ(v2c[14], "band1_ans_Frame");
        user.Pick("exp", "-1");

        user.Choose(MENU_C2V);
        EXPECT_EQ(user.Title(), C2VWindowName);
        EXPECT_EQ(PanelNames(user), c2vOrder);
        {
            Locked hold(w);
            // Blue is at index 6 in this list, as picked before the two switches.
            EXPECT_EQ(user.Find<BListView>("band2")->CurrentSelection(), 6);
            EXPECT_EQ(user.Find<BRadioButton>("rad_pre_button")->Value(), B_CONTROL_ON);
            EXPECT_EQ(user.Find<BRadioButton>("rad_act_button")->Value(), B_CONTROL_OFF);
            EXPECT_STREQ(user.Find<BStringView>("res_ans")->Text(), "ERROR");
        }
        user.Choose(MENU_V2C);
        Locked hold(w);
        EXPECT_EQ(user.Find<BListView>("exp")->CurrentSelection(), 1);
        // The other mode's radio kept its state.
        EXPECT_EQ(user.Find<BRadioButton>("rad_act_button2")->Value(), B_CONTROL_ON);
        // The Convert pressed in the other mode wrote its ERROR there only; these answers still
        // hold their initial text.
        EXPECT_STREQ(user.Find<BStringView>("band1_ans_Frame")->Text(), "N/A");
    });
}

// With all four bands chosen a conversion would succeed and replace N/A, so the unchanged text
// shows that the radio buttons start none.
TEST(Behaviour, RadioClicksRunNothingAndUnknownCodesGoToTheBase) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        user.Pick("band1", "Brown");
        user.Pick("band2", "Black");
        user.Pick("band3", "Red");
        user.Pick("band4", "Gold");
        user.Press("rad_pre_button");
        user.Press("rad_act_button");
        EXPECT_EQ(user.Text("res_ans"), "N/A");
        BMessage reply;
        // Passing a reply makes the send wait for the window's answer, so no Sync is needed. The
        // radio code gets the same answer as an unknown one: not understood, which is what the
        // base class replies.
        BMessenger(w).SendMessage(RADIO_PREFERRED, &reply);
        EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);
        BMessenger(w).SendMessage('XXXX', &reply);
        EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);
        EXPECT_EQ(user.Text("res_ans"), "N/A");
    });
}

// Builds its own application instead of using WithQuorell, because here the window's quitting must
// end the run by itself, and the window count is checked afterwards.
TEST(Behaviour, QuitFromTheMenuEndsRun) {
    testing_support::TestApp app("application/x-vnd.Test-QuorellQuit");
    QuorellWindow* window = nullptr;
    app.Start(
        [&] {
            window = new QuorellWindow();
            window->Show();
        },
        [&] {
            User user(window);
            // Uses FindItem rather than Choose, which would go on to Sync with a window that is
            // quitting.
            BMenuItem* quit = user.FindItem(MENU_QUIT);
            ASSERT_NE(quit, nullptr);
            Locked hold(window);
            quit->Invoke();  // Run returns once the window has quit
        });
    EXPECT_EQ(app.CountWindows(), 0);
}

// Commands are posted without waiting while this thread also changes lists and radio buttons under
// the lock, so the two interleave differently from run to run. The checks at the end therefore
// accept every well-formed state and fix only what the last mode command decides.
TEST(Behaviour, StormOfRandomCommandsLeavesAConsistentWindow) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        // A fixed seed gives the same draws each time; only the timing against the window's thread
        // varies.
        std::mt19937 random(12345);
        const uint32 codes[] = {MENU_C2V,       MENU_V2C,         BUTTON_CLEAR, BUTTON_CLEAR2,
                                BUTTON_CONVERT, BUTTON_CONVERT2,  RADIO_ACTUAL, RADIO_PREFERRED,
                                RADIO_ACTUAL2,  RADIO_PREFERRED2, 'XXXX',       0};
        // Both modes' controls, each found while its mode is shown; the storm reaches them all.
        const char* const listNames[8] = {"band1", "band2", "band3", "band4",
                                          "tens",  "ones",  "exp",   "input_tol"};
        const char* const radioNames[4] = {"rad_act_button", "rad_pre_button", "rad_act_button2",
                                           "rad_pre_button2"};
        const char* const bandAnswerNames[4] = {"band1_ans_Frame", "band2_ans_Frame",
                                                "band3_ans_Frame", "band4_ans_Frame"};
        BListView* lists[8];
        BRadioButton* radios[4];
        BStringView* bandAnswers[4];
        BView* panel = user.Find<BView>("panel");
        BStringView* res_ans = user.Find<BStringView>("res_ans");
        BStringView* tol_ans = user.Find<BStringView>("tol_ans");
        // Each half of the arrays is filled while its mode is shown, since a lookup by name
        // reaches only views in the window.
        for (int i = 0; i < 4; ++i) lists[i] = user.Find<BListView>(listNames[i]);
        for (int i = 0; i < 2; ++i) radios[i] = user.Find<BRadioButton>(radioNames[i]);
        user.Choose(MENU_V2C);
        for (int i = 4; i < 8; ++i) lists[i] = user.Find<BListView>(listNames[i]);
        for (int i = 2; i < 4; ++i) radios[i] = user.Find<BRadioButton>(radioNames[i]);
        for (int b = 0; b < 4; ++b) bandAnswers[b] = user.Find<BStringView>(bandAnswerNames[b]);
        user.Choose(MENU_C2V);
        // Zero means no mode command was drawn; the title is then not checked, and the
        // colour-to-value mode chosen just above is expected.
        uint32 lastMode = 0;
        for (int i = 0; i < 4000; ++i) {
            if (random() % 3 == 0) {
                Locked hold(w);
                BListView* list = lists[random() % 8];
                // Ranges from -1 to the last index: with 10 items the remainder is 0 to 10, less
                // one. The cast comes before the subtraction, so that 0 becomes -1 and does not
                // wrap around as an unsigned number.
                const int32 pick = static_cast<int32>(random() % (list->CountItems() + 1)) - 1;
                if (pick < 0) {
                    list->DeselectAll();
                } else {
                    list->Select(pick);
                }
                // Only a radio button of the mode shown, as only those can be clicked: one that
                // is detached has no siblings to turn off, and the mode shown at this moment
                // depends on how far the window has come through the commands posted so far.
                if (random() % 4 == 0) {
                    BRadioButton* radio = radios[random() % 4];
                    if (radio->Parent() != nullptr) radio->SetValue(B_CONTROL_ON);
                }
                continue;
            }
            const uint32 code = codes[random() % (sizeof codes / sizeof codes[0])];
            // Messages are handled in the order posted, so the last mode command decides which
            // mode is shown at the end.
            if (code == MENU_C2V || code == MENU_V2C) lastMode = code;
            w->PostMessage(code);
        }
        // Waits until the window has worked through the posted commands; before that the final
        // state is not settled.
        app_testing::Sync(w);
        Locked hold(w);
        const std::string title = w->Title();
        if (lastMode == MENU_V2C) {
            EXPECT_EQ(title, V2CWindowName);
        } else if (lastMode == MENU_C2V) {
            EXPECT_EQ(title, C2VWindowName);
        }
        const bool v2c = lastMode == MENU_V2C;
        // Fatal on a mismatch, because the next lines dereference the child at the last index, 19
        // or 15.
        ASSERT_EQ(panel->CountChildren(), v2c ? 20 : 16);
        EXPECT_STREQ(panel->ChildAt(0)->Name(), v2c ? "tens_label" : "band1_label");
        EXPECT_STREQ(panel->ChildAt(v2c ? 19 : 15)->Name(),
                     v2c ? "rad_pre_button2" : "rad_pre_button");
        // B_CONTROL_ON is 1 and B_CONTROL_OFF is 0, so a sum of 1 means exactly one button of the
        // pair is on.
        EXPECT_EQ(radios[0]->Value() + radios[1]->Value(), 1);
        EXPECT_EQ(radios[2]->Value() + radios[3]->Value(), 1);

        // "N/A", empty, "ERROR" where a conversion can fail, or a well-formed result.
        auto plain = [](const std::string& t, bool error) {
            return t == "N/A" || t.empty() || (error && t == "ERROR");
        };
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        const std::string res = res_ans->Text();
        // Checks the form by position, as in "4.7 e+04 Ohms": 13 characters, a first digit that is
        // not 0, the exponent at 6 and 7. The only negative exponent is -1, from a Silver third
        // band. The size is tested first, so the later positions exist.
        const bool resistanceOk =
            plain(res, true) ||
            (res.size() == 13 && res[0] >= '1' && res[0] <= '9' && res[1] == '.' && digit(res[2]) &&
             res.compare(3, 3, " e+") == 0 &&
             ((digit(res[6]) && digit(res[7])) || res.compare(6, 2, "-1") == 0) &&
             res.compare(8, 5, " Ohms") == 0);
        EXPECT_TRUE(resistanceOk) << res;
        // ERROR is not accepted here, since a failed conversion reports it in the resistance text.
        const std::string tol = tol_ans->Text();
        EXPECT_TRUE(plain(tol, false) ||
                    (tol.size() == 3 && digit(tol[0]) && digit(tol[1]) && tol[2] == '%'))
            << tol;
        const std::set<std::string> colours = {"Black", "Brown",  "Red",      "Orange", "Yellow",
                                               "Green", "Blue",   "Violet",   "Grey",   "White",
                                               "Gold",  "Silver", "No Colour"};
        const std::string first = bandAnswers[0]->Text();
        EXPECT_TRUE(plain(first, true) || colours.count(first)) << first;
        // Only the first band's answer can show ERROR, so the other three must be plain or a
        // colour name.
        for (BStringView* v : {bandAnswers[1], bandAnswers[2], bandAnswers[3]}) {
            EXPECT_TRUE(plain(v->Text(), false) || colours.count(v->Text())) << v->Text();
        }
    });
}

}  // namespace
