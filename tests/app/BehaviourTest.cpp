// What the window does with the commands it is sent: conversions, errors, clears, mode switches,
// titles, radio buttons and quitting, and a storm of random commands from another thread.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "AppHarness.h"

using app_testing::Locked;
using app_testing::User;
using app_testing::WithQuorell;

namespace {

constexpr const char* kC2VTitle = "Quorell 2.1 - Colour-code to value";
constexpr const char* kV2CTitle = "Quorell 2.1 - Value to colour-code";

struct ColourCase {
    bool preferred;
    const char* bands[4];
    const char* resistance;
    const char* tolerance;
};
const ColourCase kColourCases[] = {
    // preferred  bands 1..4                               resistance       tolerance
    {false, {"Brown", "Black", "Red", "Gold"}, "1.0 e+03 Ohms", "05%"},
    {false, {"Yellow", "Violet", "Orange", "Silver"}, "4.7 e+04 Ohms", "10%"},
    {false, {"Red", "Red", "Silver", "No Colour"}, "2.2 e+-1 Ohms", "20%"},
    {false, {"White", "White", "White", "Red"}, "9.9 e+10 Ohms", "02%"},
    {true, {"Brown", "Black", "Black", "Red"}, "1.0 e+01 Ohms", "02%"},
    {true, {"Red", "Red", "Silver", "Yellow"}, "2.2 e+-1 Ohms", "04%"},
    {true, {"White", "Grey", "Silver", "Orange"}, "1.0 e+00 Ohms", "03%"},
    {true, {"White", "White", "White", "No Colour"}, "1.0 e+11 Ohms", "20%"},
};

TEST(Behaviour, ColourCodesConvertThroughTheLists) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        for (const ColourCase& c : kColourCases) {
            SCOPED_TRACE(std::string(c.bands[0]) + " " + c.bands[1] + " " + c.bands[2] + " " +
                         c.bands[3] + (c.preferred ? " preferred" : " actual"));
            user.Pick(w->band1, c.bands[0]);
            user.Pick(w->band2, c.bands[1]);
            user.Pick(w->band3, c.bands[2]);
            user.Pick(w->band4, c.bands[3]);
            user.Press(c.preferred ? static_cast<BControl*>(w->pbox) : w->abox);
            user.Press(w->convertButton);
            EXPECT_EQ(user.Text(w->res_ans), c.resistance);
            EXPECT_EQ(user.Text(w->tol_ans), c.tolerance);
        }
    });
}

struct ValueCase {
    bool preferred;
    const char *tens, *ones, *exp, *tol;
    const char* bands[4];
};
const ValueCase kValueCases[] = {
    {false, "4", "7", "3", "5", {"Yellow", "Violet", "Orange", "Gold"}},
    {false, "1", "0", "-2", "10", {"Brown", "Black", "Silver", "Silver"}},
    {false, "2", "2", "-1", "20", {"Red", "Red", "Gold", "No Colour"}},
    {true, "4", "4", "2", "1", {"Yellow", "Violet", "Red", "Brown"}},
    {true, "9", "1", "3", "2", {"Brown", "Black", "Yellow", "Red"}},
    {true, "9", "5", "9", "5", {"White", "Green", "White", "Gold"}},
};

TEST(Behaviour, ValuesConvertThroughTheLists) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        user.Choose(MENU_V2C);
        for (const ValueCase& c : kValueCases) {
            SCOPED_TRACE(std::string(c.tens) + c.ones + " e" + c.exp + " " + c.tol + "%" +
                         (c.preferred ? " preferred" : " actual"));
            user.Pick(w->tens, c.tens);
            user.Pick(w->ones, c.ones);
            user.Pick(w->exp, c.exp);
            user.Pick(w->input_tol, c.tol);
            user.Press(c.preferred ? static_cast<BControl*>(w->pbox2) : w->abox2);
            user.Press(w->convert2Button);
            BStringView* answers[4] = {w->band1_ans, w->band2_ans, w->band3_ans, w->band4_ans};
            for (int b = 0; b < 4; ++b) EXPECT_EQ(user.Text(answers[b]), c.bands[b]) << b;
        }
    });
}

TEST(Behaviour, ErrorStandsBesideEarlierTextsAndAfterAClear) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        // Before any conversion: ERROR beside N/A.
        user.Press(w->convertButton);
        EXPECT_EQ(user.Text(w->res_ans), "ERROR");
        EXPECT_EQ(user.Text(w->tol_ans), "N/A");

        user.Pick(w->band1, "Yellow");
        user.Pick(w->band2, "Violet");
        user.Pick(w->band3, "Orange");
        user.Pick(w->band4, "Gold");
        user.Press(w->convertButton);
        EXPECT_EQ(user.Text(w->res_ans), "4.7 e+04 Ohms");
        {
            Locked hold(w);
            w->band3->DeselectAll();
        }
        user.Press(w->convertButton);
        EXPECT_EQ(user.Text(w->res_ans), "ERROR");
        EXPECT_EQ(user.Text(w->tol_ans), "05%");  // the earlier tolerance stays

        user.Press(w->clearButton);
        user.Press(w->convertButton);
        EXPECT_EQ(user.Text(w->res_ans), "ERROR");
        EXPECT_EQ(user.Text(w->tol_ans), "");

        user.Choose(MENU_V2C);
        user.Pick(w->tens, "4");
        user.Pick(w->ones, "7");
        user.Pick(w->exp, "3");
        user.Pick(w->input_tol, "5");
        user.Press(w->convert2Button);
        {
            Locked hold(w);
            w->ones->DeselectAll();
        }
        user.Press(w->convert2Button);
        EXPECT_EQ(user.Text(w->band1_ans), "ERROR");
        EXPECT_EQ(user.Text(w->band2_ans), "Violet");
        EXPECT_EQ(user.Text(w->band4_ans), "Gold");
    });
}

TEST(Behaviour, ClearResetsItsOwnModeOnly) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        user.Pick(w->band1, "Red");
        user.Pick(w->band2, "Red");
        user.Pick(w->band3, "Red");
        user.Pick(w->band4, "Red");
        user.Press(w->pbox);
        user.Press(w->convertButton);
        user.Choose(MENU_V2C);
        user.Pick(w->tens, "2");
        user.Pick(w->ones, "2");
        user.Pick(w->exp, "2");
        user.Pick(w->input_tol, "2");
        user.Press(w->pbox2);
        user.Press(w->convert2Button);

        user.Press(w->clear2Button);
        {
            Locked hold(w);
            for (BListView* list : {w->tens, w->ones, w->exp, w->input_tol}) {
                EXPECT_EQ(list->CurrentSelection(), -1);
            }
            for (BStringView* v : {w->band1_ans, w->band2_ans, w->band3_ans, w->band4_ans}) {
                EXPECT_STREQ(v->Text(), "");
            }
            EXPECT_EQ(w->abox2->Value(), B_CONTROL_ON);
            EXPECT_EQ(w->pbox2->Value(), B_CONTROL_OFF);
            // The other mode is untouched.
            EXPECT_EQ(w->band1->CurrentSelection(), 1);
            EXPECT_EQ(w->pbox->Value(), B_CONTROL_ON);
            EXPECT_STREQ(w->res_ans->Text(), "2.2 e+03 Ohms");
        }
        user.Choose(MENU_C2V);
        user.Press(w->clearButton);
        Locked hold(w);
        for (BListView* list : {w->band1, w->band2, w->band3, w->band4}) {
            EXPECT_EQ(list->CurrentSelection(), -1);
        }
        EXPECT_STREQ(w->res_ans->Text(), "");
        EXPECT_STREQ(w->tol_ans->Text(), "");
        EXPECT_EQ(w->abox->Value(), B_CONTROL_ON);
        EXPECT_EQ(w->pbox->Value(), B_CONTROL_OFF);
    });
}

std::vector<std::string> PanelNames(QuorellWindow* w) {
    Locked hold(w);
    std::vector<std::string> names;
    for (int32 i = 0; i < w->view->CountChildren(); ++i)
        names.push_back(w->view->ChildAt(i)->Name());
    return names;
}

TEST(Behaviour, ModeSwitchesSetTitlesAndKeepEveryControlsState) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        EXPECT_EQ(user.Title(), "Quorell 2.1");
        const std::vector<std::string> c2vOrder = PanelNames(w);
        user.Pick(w->band2, "Blue");
        user.Press(w->pbox);
        user.Press(w->convertButton);  // ERROR: bands 1, 3 and 4 are empty

        // The mode already shown: only the title changes.
        user.Choose(MENU_C2V);
        EXPECT_EQ(user.Title(), kC2VTitle);
        EXPECT_EQ(PanelNames(w), c2vOrder);

        user.Choose(MENU_V2C);
        EXPECT_EQ(user.Title(), kV2CTitle);
        const std::vector<std::string> v2c = PanelNames(w);
        ASSERT_EQ(v2c.size(), 20u);
        EXPECT_EQ(v2c.front(), "tens_label");
        EXPECT_EQ(v2c.back(), "rad_pre_button2");
        EXPECT_EQ(v2c[14], "band1_ans_Frame");
        user.Pick(w->exp, "-1");

        user.Choose(MENU_C2V);
        EXPECT_EQ(user.Title(), kC2VTitle);
        EXPECT_EQ(PanelNames(w), c2vOrder);
        {
            Locked hold(w);
            EXPECT_EQ(w->band2->CurrentSelection(), 6);
            EXPECT_EQ(w->pbox->Value(), B_CONTROL_ON);
            EXPECT_EQ(w->abox->Value(), B_CONTROL_OFF);
            EXPECT_STREQ(w->res_ans->Text(), "ERROR");
        }
        user.Choose(MENU_V2C);
        Locked hold(w);
        EXPECT_EQ(w->exp->CurrentSelection(), 1);
        EXPECT_EQ(w->abox2->Value(), B_CONTROL_ON);  // the other mode's radio kept its state
        EXPECT_STREQ(w->band1_ans->Text(), "N/A");
    });
}

TEST(Behaviour, RadioClicksRunNothingAndUnknownCodesGoToTheBase) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        user.Pick(w->band1, "Brown");
        user.Pick(w->band2, "Black");
        user.Pick(w->band3, "Red");
        user.Pick(w->band4, "Gold");
        user.Press(w->pbox);
        user.Press(w->abox);
        EXPECT_EQ(user.Text(w->res_ans), "N/A");
        BMessage reply;
        BMessenger(w).SendMessage(RADIO_PREFERRED, &reply);
        EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);
        BMessenger(w).SendMessage('XXXX', &reply);
        EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);
        EXPECT_EQ(user.Text(w->res_ans), "N/A");
    });
}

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
            BMenuItem* quit = user.FindItem(MENU_QUIT);
            ASSERT_NE(quit, nullptr);
            Locked hold(window);
            quit->Invoke();  // Run returns once the window has quit
        });
    EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Behaviour, StormOfRandomCommandsLeavesAConsistentWindow) {
    WithQuorell([](User& user) {
        QuorellWindow* w = user.w;
        std::mt19937 random(12345);
        const uint32 codes[] = {MENU_C2V,       MENU_V2C,         BUTTON_CLEAR, BUTTON_CLEAR2,
                                BUTTON_CONVERT, BUTTON_CONVERT2,  RADIO_ACTUAL, RADIO_PREFERRED,
                                RADIO_ACTUAL2,  RADIO_PREFERRED2, 'XXXX',       0};
        BListView* lists[] = {w->band1, w->band2, w->band3, w->band4,
                              w->tens,  w->ones,  w->exp,   w->input_tol};
        uint32 lastMode = 0;
        for (int i = 0; i < 4000; ++i) {
            if (random() % 3 == 0) {
                Locked hold(w);
                BListView* list = lists[random() % 8];
                const int32 pick = static_cast<int32>(random() % (list->CountItems() + 1)) - 1;
                if (pick < 0) {
                    list->DeselectAll();
                } else {
                    list->Select(pick);
                }
                BRadioButton* radios[] = {w->abox, w->pbox, w->abox2, w->pbox2};
                if (random() % 4 == 0) radios[random() % 4]->SetValue(B_CONTROL_ON);
                continue;
            }
            const uint32 code = codes[random() % (sizeof codes / sizeof codes[0])];
            if (code == MENU_C2V || code == MENU_V2C) lastMode = code;
            w->PostMessage(code);
        }
        app_testing::Sync(w);
        Locked hold(w);
        const std::string title = w->Title();
        if (lastMode == MENU_V2C) {
            EXPECT_EQ(title, kV2CTitle);
        } else if (lastMode == MENU_C2V) {
            EXPECT_EQ(title, kC2VTitle);
        }
        const bool v2c = lastMode == MENU_V2C;
        ASSERT_EQ(w->view->CountChildren(), v2c ? 20 : 16);
        EXPECT_STREQ(w->view->ChildAt(0)->Name(), v2c ? "tens_label" : "band1_label");
        EXPECT_STREQ(w->view->ChildAt(v2c ? 19 : 15)->Name(),
                     v2c ? "rad_pre_button2" : "rad_pre_button");
        EXPECT_EQ(w->abox->Value() + w->pbox->Value(), 1);
        EXPECT_EQ(w->abox2->Value() + w->pbox2->Value(), 1);

        // "N/A", empty, "ERROR" where a conversion can fail, or a well-formed result.
        auto plain = [](const std::string& t, bool error) {
            return t == "N/A" || t.empty() || (error && t == "ERROR");
        };
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        const std::string res = w->res_ans->Text();
        const bool resistanceOk =
            plain(res, true) ||
            (res.size() == 13 && res[0] >= '1' && res[0] <= '9' && res[1] == '.' && digit(res[2]) &&
             res.compare(3, 3, " e+") == 0 &&
             ((digit(res[6]) && digit(res[7])) || res.compare(6, 2, "-1") == 0) &&
             res.compare(8, 5, " Ohms") == 0);
        EXPECT_TRUE(resistanceOk) << res;
        const std::string tol = w->tol_ans->Text();
        EXPECT_TRUE(plain(tol, false) ||
                    (tol.size() == 3 && digit(tol[0]) && digit(tol[1]) && tol[2] == '%'))
            << tol;
        const std::set<std::string> colours = {"Black", "Brown",  "Red",      "Orange", "Yellow",
                                               "Green", "Blue",   "Violet",   "Grey",   "White",
                                               "Gold",  "Silver", "No Colour"};
        const std::string first = w->band1_ans->Text();
        EXPECT_TRUE(plain(first, true) || colours.count(first)) << first;
        for (BStringView* v : {w->band2_ans, w->band3_ans, w->band4_ans}) {
            EXPECT_TRUE(plain(v->Text(), false) || colours.count(v->Text())) << v->Text();
        }
    });
}

}  // namespace
