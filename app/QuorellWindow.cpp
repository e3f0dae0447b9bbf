#include "QuorellWindow.h"

#include <Alert.h>
#include <Application.h>

#include <iterator>

#include "CommandCodes.h"
#include "Lists.h"
#include "Texts.h"

namespace {

// Frames in the parent's coordinates, both edges included.
constexpr BRect WindowFrame(100, 100, 410, 350);
constexpr BRect viewFrame(0, 0, 310, 250);
constexpr BRect menuFrame(0, 0, 250, 20);

// Colour-to-value mode.
constexpr BRect convertButtonFrame(10, 190, 70, 210);
constexpr BRect clearButtonFrame(240, 190, 300, 210);
constexpr BRect abox_Frame(10, 130, 160, 140);
constexpr BRect pbox_Frame(210, 130, 340, 140);  // runs past the panel; the rest is cut off
constexpr BRect band1_label_Frame(10, 25, 45, 35);
constexpr BRect band2_label_Frame(80, 25, 125, 35);
constexpr BRect band3_label_Frame(160, 25, 205, 35);
constexpr BRect band4_label_Frame(240, 25, 285, 35);
constexpr BRect res_label_Frame(10, 160, 70, 170);
constexpr BRect res_ans_Frame(70, 160, 220, 170);
constexpr BRect tol_label_Frame(10, 175, 70, 185);
constexpr BRect tol_ans_Frame(70, 175, 220, 185);
constexpr BRect band1_Frame(10, 40, 50, 120);
constexpr BRect band2_Frame(80, 40, 125, 120);
constexpr BRect band3_Frame(160, 40, 205, 120);
constexpr BRect band4_Frame(240, 40, 290, 120);

// Value-to-colour mode.
constexpr BRect convert2ButtonFrame(90, 140, 140, 150);
constexpr BRect clear2ButtonFrame(150, 140, 200, 150);
constexpr BRect abox2_Frame(10, 120, 160, 130);
constexpr BRect pbox2_Frame(210, 120, 340, 130);
constexpr BRect band1_ans_label_Frame(10, 170, 45, 180);
constexpr BRect band2_ans_label_Frame(10, 180, 45, 200);
constexpr BRect band3_ans_label_Frame(10, 210, 45, 220);
constexpr BRect band4_ans_label_Frame(10, 230, 45, 240);
constexpr BRect band1_ans_Frame(55, 170, 95, 180);
constexpr BRect band2_ans_Frame(55, 190, 95, 200);
constexpr BRect band3_ans_Frame(55, 210, 95, 220);
constexpr BRect band4_ans_Frame(55, 230, 105, 240);
constexpr BRect tens_label_Frame(10, 30, 40, 40);
constexpr BRect ones_label_Frame(70, 30, 100, 40);
constexpr BRect exp_label_Frame(130, 30, 160, 40);
constexpr BRect input_tol_label_Frame(200, 30, 250, 40);
constexpr BRect tens_Frame(10, 50, 30, 110);
constexpr BRect ones_Frame(70, 50, 90, 110);
constexpr BRect exp_Frame(130, 50, 150, 110);
constexpr BRect input_tol_Frame(200, 50, 220, 110);

constexpr rgb_color kPanelColour = {222, 219, 222, 255};
constexpr uint32 kControlResizing = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

const char* const kBand1Items[] = {"Brown", "Red",    "Orange", "Yellow", "Green",
                                   "Blue",  "Violet", "Grey",   "White"};
const char* const kBand2Items[] = {"Black", "Brown", "Red",    "Orange", "Yellow",
                                   "Green", "Blue",  "Violet", "Grey",   "White"};
const char* const kBand3Items[] = {"Black", "Brown",  "Red",  "Orange", "Yellow", "Green",
                                   "Blue",  "Violet", "Grey", "White",  "Gold",   "Silver"};
const char* const kBand4Items[] = {"Brown", "Red",    "Orange",   "Yellow",
                                   "Gold",  "Silver", "No Colour"};
const char* const kTensItems[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kOnesItems[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kExpItems[] = {"-2", "-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kInputTolItems[] = {"1", "2", "3", "4", "5", "10", "20"};

// The engine reads a selection index by these counts; an item added here must be added there.
static_assert(std::size(kBand1Items) == engine::kBand1Count);
static_assert(std::size(kBand2Items) == engine::kBand2Count);
static_assert(std::size(kBand3Items) == engine::kBand3Count);
static_assert(std::size(kBand4Items) == engine::kBand4Count);
static_assert(std::size(kTensItems) == engine::kTensCount);
static_assert(std::size(kOnesItems) == engine::kOnesCount);
static_assert(std::size(kExpItems) == engine::kExpCount);
static_assert(std::size(kInputTolItems) == engine::kInputTolCount);

template <size_t N>
BListView* MakeList(BRect frame, const char* name, const char* const (&items)[N]) {
    auto* list = new BListView(frame, name, B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT, B_WILL_DRAW);
    for (const char* item : items) list->AddItem(new BStringItem(item, 0, true));
    return list;
}

BScrollView* MakeScroller(const char* name, BView* target) {
    return new BScrollView(name, target, kControlResizing, 0, false, true, B_FANCY_BORDER);
}

BStringView* MakeText(BRect frame, const char* name, const char* text) {
    return new BStringView(frame, name, text, B_FOLLOW_LEFT, B_WILL_DRAW);
}

}  // namespace

QuorellWindow::QuorellWindow()
    : BWindow(WindowFrame, WindowName, B_TITLED_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE) {
    InitialiseChildren();
    AddChild(menuBar);
    AddChild(view);
    AddC2VChildren();
}

QuorellWindow::~QuorellWindow() {
    // The set that is attached is deleted with the window; the other one is not attached.
    BView* c2v[kC2VCount];
    BView* v2c[kV2CCount];
    C2VSet(c2v);
    V2CSet(v2c);
    for (BView* control : c2v) {
        if (control->Parent() == nullptr) delete control;
    }
    for (BView* control : v2c) {
        if (control->Parent() == nullptr) delete control;
    }
}

void QuorellWindow::InitialiseChildren() {
    view = new BView(viewFrame, "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
    view->SetViewColor(kPanelColour);

    menuBar = new BMenuBar(menuFrame, "menu_bar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                           B_ITEMS_IN_ROW, true);
    menu = new BMenu("Quorell", B_ITEMS_IN_COLUMN);
    c2vItem = new BMenuItem("Colours to Value", new BMessage(MENU_C2V), 'V', 0);
    v2cItem = new BMenuItem("Value to Colours", new BMessage(MENU_V2C), 'C', 0);
    menu->AddItem(c2vItem);
    menu->AddItem(v2cItem);
    menu->AddSeparatorItem();
    menu->AddItem(new BMenuItem("Quit", new BMessage(MENU_QUIT), 'Q', 0));
    menuBar->AddItem(menu);

    menu = new BMenu("Help", B_ITEMS_IN_COLUMN);
    menu->AddItem(new BMenuItem("Using Quorell", new BMessage(MENU_HELP_USING), 'U', 0));
    menu->AddItem(new BMenuItem("About Quorell", new BMessage(MENU_HELP_ABOUT), 'A', 0));
    menuBar->AddItem(menu);

    // Colour-to-value mode.
    convertButton = new BButton(convertButtonFrame, convertButtonName, convertButtonName,
                                new BMessage(BUTTON_CONVERT), kControlResizing, kControlFlags);
    clearButton = new BButton(clearButtonFrame, clearButtonName, clearButtonName,
                              new BMessage(BUTTON_CLEAR), kControlResizing, kControlFlags);
    abox = new BRadioButton(abox_Frame, "rad_act_button", "Actual value",
                            new BMessage(RADIO_ACTUAL), kControlResizing, kControlFlags);
    abox->SetValue(B_CONTROL_ON);
    pbox = new BRadioButton(pbox_Frame, "rad_pre_button", "Preferred value",
                            new BMessage(RADIO_PREFERRED), kControlResizing, kControlFlags);
    band1_label = MakeText(band1_label_Frame, "band1_label", "Band 1");
    band2_label = MakeText(band2_label_Frame, "band2_label", "Band 2");
    band3_label = MakeText(band3_label_Frame, "band3_label", "Band 3");
    band4_label = MakeText(band4_label_Frame, "band4_label", "Band 4");
    band1 = MakeList(band1_Frame, "band1", kBand1Items);
    band2 = MakeList(band2_Frame, "band2", kBand2Items);
    band3 = MakeList(band3_Frame, "band3", kBand3Items);
    band4 = MakeList(band4_Frame, "band4", kBand4Items);
    band1_scroller = MakeScroller("band1_scroller", band1);
    band2_scroller = MakeScroller("band2_scroller", band2);
    band3_scroller = MakeScroller("band3_scroller", band3);
    band4_scroller = MakeScroller("band4_scroller", band4);
    res_label = MakeText(res_label_Frame, "res_label", "Resistance:");
    res_ans = MakeText(res_ans_Frame, "res_ans", "N/A");
    tol_label = MakeText(tol_label_Frame, "tol_label", "Tolerance:");
    tol_ans = MakeText(tol_ans_Frame, "tol_ans", "N/A");

    // Value-to-colour mode.
    convert2Button = new BButton(convert2ButtonFrame, convert2ButtonName, convert2ButtonName,
                                 new BMessage(BUTTON_CONVERT2), kControlResizing, kControlFlags);
    clear2Button = new BButton(clear2ButtonFrame, clear2ButtonName, clear2ButtonName,
                               new BMessage(BUTTON_CLEAR2), kControlResizing, kControlFlags);
    abox2 = new BRadioButton(abox2_Frame, "rad_act_button2", "Actual value",
                             new BMessage(RADIO_ACTUAL2), kControlResizing, kControlFlags);
    abox2->SetValue(B_CONTROL_ON);
    pbox2 = new BRadioButton(pbox2_Frame, "rad_pre_button2", "Preferred value",
                             new BMessage(RADIO_PREFERRED2), kControlResizing, kControlFlags);
    band1_ans_label = MakeText(band1_ans_label_Frame, "band1_ans_label", "Band 1:");
    band2_ans_label = MakeText(band2_ans_label_Frame, "band2_ans_label", "Band 2:");
    band3_ans_label = MakeText(band3_ans_label_Frame, "band3_ans_label", "Band 3:");
    band4_ans_label = MakeText(band4_ans_label_Frame, "band4_ans_label", "Band 4:");
    band1_ans = MakeText(band1_ans_Frame, "band1_ans_Frame", "N/A");
    band2_ans = MakeText(band2_ans_Frame, "band2_ans_Frame", "N/A");
    band3_ans = MakeText(band3_ans_Frame, "band3_ans_Frame", "N/A");
    band4_ans = MakeText(band4_ans_Frame, "band4_ans_Frame", "N/A");
    tens = MakeList(tens_Frame, "tens", kTensItems);
    tens_list = MakeScroller("tens_list", tens);
    ones = MakeList(ones_Frame, "ones", kOnesItems);
    ones_list = MakeScroller("ones_list", ones);
    tens_label = MakeText(tens_label_Frame, "tens_label", "Tens");
    ones_label = MakeText(ones_label_Frame, "ones_label", "Ones");
    exp_label = MakeText(exp_label_Frame, "exp_label", "x 10^");
    exp = MakeList(exp_Frame, "exp", kExpItems);
    exp_list = MakeScroller("exp_list", exp);
    input_tol_label = MakeText(input_tol_label_Frame, "input_tol_label", "Tolerance");
    input_tol = MakeList(input_tol_Frame, "input_tol", kInputTolItems);
    input_tol_list = MakeScroller("input_tol_list", input_tol);
}

void QuorellWindow::C2VSet(BView* (&set)[kC2VCount]) const {
    BView* const order[kC2VCount] = {band1_label,    band2_label,    band3_label,    band4_label,
                                     band1_scroller, band2_scroller, band3_scroller, band4_scroller,
                                     res_label,      res_ans,        tol_label,      tol_ans,
                                     convertButton,  clearButton,    abox,           pbox};
    for (int i = 0; i < kC2VCount; ++i) set[i] = order[i];
}

void QuorellWindow::V2CSet(BView* (&set)[kV2CCount]) const {
    BView* const order[kV2CCount] = {
        tens_label,      ones_label,      tens_list,       ones_list,       exp_label,
        exp_list,        input_tol_label, input_tol_list,  convert2Button,  clear2Button,
        band1_ans_label, band2_ans_label, band3_ans_label, band4_ans_label, band1_ans,
        band2_ans,       band3_ans,       band4_ans,       abox2,           pbox2};
    for (int i = 0; i < kV2CCount; ++i) set[i] = order[i];
}

void QuorellWindow::AddC2VChildren() {
    BView* set[kC2VCount];
    C2VSet(set);
    for (BView* control : set) view->AddChild(control);
}

void QuorellWindow::RemoveC2VChildren() {
    BView* set[kC2VCount];
    C2VSet(set);
    for (BView* control : set) view->RemoveChild(control);  // passes over detached ones
}

void QuorellWindow::AddV2CChildren() {
    BView* set[kV2CCount];
    V2CSet(set);
    for (BView* control : set) view->AddChild(control);
}

void QuorellWindow::RemoveV2CChildren() {
    BView* set[kV2CCount];
    V2CSet(set);
    for (BView* control : set) view->RemoveChild(control);
}

void QuorellWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
        case MENU_QUIT:
            be_app->PostMessage(B_QUIT_REQUESTED);
            break;
        case MENU_C2V:
            SetTitle("Quorell 2.1 - Colour-code to value");
            RemoveC2VChildren();
            RemoveV2CChildren();
            AddC2VChildren();
            break;
        case MENU_V2C:
            SetTitle("Quorell 2.1 - Value to colour-code");
            RemoveV2CChildren();
            RemoveC2VChildren();
            AddV2CChildren();
            break;
        case BUTTON_CLEAR:
            Clear();
            break;
        case BUTTON_CLEAR2:
            Clear2();
            break;
        case BUTTON_CONVERT:
            if (abox->Value()) {
                CC2AR();
            } else {
                CC2PR();
            }
            break;
        case BUTTON_CONVERT2:
            if (abox2->Value()) {
                R2ACC();
            } else {
                R2PCC();
            }
            break;
        case MENU_HELP_ABOUT:
            Display_About();
            break;
        case MENU_HELP_USING:
            Display_Help();
            break;
        default:  // the radio buttons' codes included: Convert reads the radio buttons
            BWindow::MessageReceived(message);
    }
}

bool QuorellWindow::QuitRequested() {
    be_app->PostMessage(B_QUIT_REQUESTED);
    return BWindow::QuitRequested();
}

bool QuorellWindow::ValidateSelections(int which) {
    BListView* const c2v[4] = {band1, band2, band3, band4};
    BListView* const v2c[4] = {tens, ones, exp, input_tol};
    for (BListView* list : which ? v2c : c2v) {
        if (list->CurrentSelection() == -1) return true;
    }
    return false;
}

void QuorellWindow::ShowResistance(Rounding rounding) {
    const Selection bands = {band1->CurrentSelection(), band2->CurrentSelection(),
                             band3->CurrentSelection(), band4->CurrentSelection()};
    ResistanceTexts texts;
    if (ValidateSelections(0) || !ColourCodeToResistance(bands, rounding, texts)) {
        res_ans->SetText("ERROR");
        return;
    }
    res_ans->SetText(texts.resistance);
    tol_ans->SetText(texts.tolerance);
}

void QuorellWindow::ShowColourCode(Rounding rounding) {
    const Selection value = {tens->CurrentSelection(), ones->CurrentSelection(),
                             exp->CurrentSelection(), input_tol->CurrentSelection()};
    BandNames names;
    if (ValidateSelections(1) || !ResistanceToColourCode(value, rounding, names)) {
        band1_ans->SetText("ERROR");
        return;
    }
    BStringView* const answers[4] = {band1_ans, band2_ans, band3_ans, band4_ans};
    for (int i = 0; i < 4; ++i) answers[i]->SetText(names.band[i]);
}

void QuorellWindow::CC2AR() {
    ShowResistance(Rounding::Actual);
}
void QuorellWindow::CC2PR() {
    ShowResistance(Rounding::Preferred);
}
void QuorellWindow::R2ACC() {
    ShowColourCode(Rounding::Actual);
}
void QuorellWindow::R2PCC() {
    ShowColourCode(Rounding::Preferred);
}

void QuorellWindow::Clear() {
    band1->DeselectAll();
    band2->DeselectAll();
    band3->DeselectAll();
    band4->DeselectAll();
    res_ans->SetText("");
    tol_ans->SetText("");
    abox->SetValue(B_CONTROL_ON);
}

void QuorellWindow::Clear2() {
    band1_ans->SetText("");
    band2_ans->SetText("");
    band3_ans->SetText("");
    band4_ans->SetText("");
    tens->DeselectAll();
    ones->DeselectAll();
    exp->DeselectAll();
    input_tol->DeselectAll();
    abox2->SetValue(B_CONTROL_ON);
}

void QuorellWindow::Display_Help() {
    (new BAlert("Using Quorell", HELP_MSG, "OK, i understand.", nullptr, nullptr, B_WIDTH_AS_USUAL,
                B_INFO_ALERT))
        ->Go();
}

void QuorellWindow::Display_About() {
    (new BAlert("About Quorell", ABOUT_MSG, "Cool.", nullptr, nullptr, B_WIDTH_AS_USUAL,
                B_INFO_ALERT))
        ->Go();
}
