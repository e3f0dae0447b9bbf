/*
 * Builds the window that converts between resistor colour bands and resistance values, and answers
 * the commands its controls send. Two constexpr-framed sets of controls are described as table
 * rows; InitialiseChildren makes both sets once, and a mode switch then detaches one set from the
 * panel and attaches the other. MessageReceived is the centre of control: a Convert command reads
 * the mode's radio button, picks a rounding, collects the four list selections and hands their
 * indexes to the engine, whose texts go into the answer views. The control pointers have no
 * initial value, so InitialiseChildren must run before any other method touches them.
 */
#include "QuorellWindow.h"

#include <Alert.h>
#include <Application.h>

#include <iterator>
#include <variant>

#include "CommandCodes.h"
#include "Lists.h"
#include "Texts.h"

namespace {

// Frames in the parent's coordinates, both edges included.
constexpr BRect WindowFrame(100, 100, 410, 350);
// The window's size moved to the origin: 410 - 100 = 310 and 350 - 100 = 250. The panel fills the
// window this way, so a change to WindowFrame has to be repeated here.
constexpr BRect viewFrame(0, 0, 310, 250);
// The menu bar lies over the top of the panel, which also starts at y 0. That is why the first row
// of controls in either mode starts no higher than y 25.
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
// B_NAVIGABLE lets the keyboard navigation stop at buttons and radio buttons. The lists are made
// without it and get the keyboard by a click or by Ctrl+1 to Ctrl+4.
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

// The position in the table is what the engine receives, not the text. This table has no Black, so
// Brown is index 0 here but index 1 in kBand2Items. The asserts below compare lengths only:
// swapping two entries still compiles, yet changes what a selection means.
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
// The index runs two ahead of the exponent shown: "-2" is index 0, "0" is index 2 and "9" is index
// 11.
const char* const kExpItems[] = {"-2", "-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
// The steps are uneven, so the index cannot be turned into the percentage by adding a constant:
// "5" is index 4, "10" is index 5 and "20" is index 6.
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

// The rows of a mode's layout table, one kind of part each. Make creates the part and sets the
// window's member for it.

struct Text {  // a BStringView
    // A pointer to member says which of the window's fields the row fills. The fields are private,
    // but access is checked where the pointer is formed, inside InitialiseChildren, so these
    // structs can assign through it without being friends.
    BStringView* QuorellWindow::*member;
    BRect frame;
    const char* name;
    const char* text;
    void Make(QuorellWindow& window) const {
        window.*member = new BStringView(frame, name, text, B_FOLLOW_LEFT, B_WILL_DRAW);
    }
};

struct Button {  // a BButton labelled with its view name
    BButton* QuorellWindow::*member;
    BRect frame;
    const char* name;
    uint32 command;
    void Make(QuorellWindow& window) const {
        // The name is passed twice, as view name and as label, so changing the button's text also
        // changes the name FindView needs. The button owns the new message and sends a copy of it
        // at each click.
        window.*member =
            new BButton(frame, name, name, new BMessage(command), kControlResizing, kControlFlags);
    }
};

constexpr bool kOn = true;  // a radio button on at first
constexpr bool kOff = false;

struct Radio {  // a BRadioButton, on at first or not
    BRadioButton* QuorellWindow::*member;
    BRect frame;
    const char* name;
    const char* label;
    uint32 command;
    bool on;
    void Make(QuorellWindow& window) const {
        auto* radio = new BRadioButton(frame, name, label, new BMessage(command), kControlResizing,
                                       kControlFlags);
        // This runs before the button has a parent, so it cannot switch a neighbour off. Each
        // table must therefore start exactly one radio button of its pair with kOn.
        if (on) radio->SetValue(B_CONTROL_ON);
        window.*member = radio;
    }
};

struct List {  // a BListView of BStringItems
    // An item table of any length.
    struct Items {
        // Deduces the length from the array, so kBand1Items gives a count of 9. The constructor is
        // left implicit so that a row can name the table directly. Only the pointer is kept, so
        // the table must outlive the row, as the static tables above do.
        template <size_t N>
        constexpr Items(const char* const (&table)[N]) : texts(table), count(N) {}
        const char* const* texts;
        size_t count;
    };
    BListView* QuorellWindow::*member;
    BRect frame;
    const char* name;
    Items items;
    void Make(QuorellWindow& window) const {
        auto* list =
            new BListView(frame, name, B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT, B_WILL_DRAW);
        // Items are added in table order to an empty list, which makes the list's selection index
        // equal to the table index.
        for (size_t i = 0; i < items.count; ++i) {
            list->AddItem(new BStringItem(items.texts[i], 0, true));
        }
        window.*member = list;
    }
};

// Needs no frame, because a scroll view takes its place and size from its target. It also makes
// the list its child, so attaching, detaching or deleting the scroller carries the list along.
// Make reads the target through the window, so the List row must come earlier in the table;
// otherwise the pointer read is still unset.
struct Scroller {  // a BScrollView with a vertical scroll bar around a list made before it
    BScrollView* QuorellWindow::*member;
    BListView* QuorellWindow::*target;
    const char* name;
    void Make(QuorellWindow& window) const {
        window.*member =
            new BScrollView(name, window.*target, kControlResizing, 0, false, true, B_FANCY_BORDER);
    }
};

using Part = std::variant<Text, Button, Radio, List, Scroller>;

// Calls the Make of whichever row type the variant holds. A new kind of part needs a
// Make(QuorellWindow&) const of its own and an entry in Part; nothing changes here.
void Make(QuorellWindow& window, const Part& part) {
    std::visit([&](const auto& row) { row.Make(window); }, part);
}

}  // namespace

QuorellWindow::QuorellWindow()
    : BWindow(WindowFrame, WindowName, B_TITLED_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE) {
    // Comes first because the calls after it use the pointers it sets. AimListShortcuts comes last
    // because it asks which lists are attached, and that is settled by AddC2VChildren.
    InitialiseChildren();
    AddChild(menuBar);
    AddChild(view);
    AddC2VChildren();
    AimListShortcuts();
}

QuorellWindow::~QuorellWindow() {
    // The set that is attached is deleted with the window; the other one is not attached.
    auto deleteDetached = [](const auto& set) {
        // A control without a parent belongs to nobody else, so it is deleted here; one with a
        // parent is left for the window, whose own destructor runs after this body. The lists are
        // not in the sets because each goes with its scroller. The lambda is generic since the two
        // arrays differ in length.
        for (BView* control : set) {
            if (control->Parent() == nullptr) delete control;
        }
    };
    deleteDetached(C2VSet());
    deleteDetached(V2CSet());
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

    // The member is used again for the second menu. The first one already belongs to the menu bar,
    // so nothing is lost, but from here on the field points at Help.
    menu = new BMenu("Help", B_ITEMS_IN_COLUMN);
    menu->AddItem(new BMenuItem("Using Quorell", new BMessage(MENU_HELP_USING), 'U', 0));
    menu->AddItem(new BMenuItem("About Quorell", new BMessage(MENU_HELP_ABOUT), 'A', 0));
    menuBar->AddItem(menu);

    // Each mode's parts, in the order they are made; C2VSet and V2CSet give the order in which
    // they are attached.
    using W = QuorellWindow;
    // Static, so the rows are built once, at the first call. They hold member pointers and
    // constants but no control, so they do not depend on a particular window.
    static const Part kColourToValue[] = {
        // member, frame, view name (also the label), command
        Button{&W::convertButton, convertButtonFrame, convertButtonName, BUTTON_CONVERT},
        Button{&W::clearButton, clearButtonFrame, clearButtonName, BUTTON_CLEAR},
        // member, frame, view name, label, command, on at first
        Radio{&W::abox, abox_Frame, "rad_act_button", "Actual value", RADIO_ACTUAL, kOn},
        Radio{&W::pbox, pbox_Frame, "rad_pre_button", "Preferred value", RADIO_PREFERRED, kOff},
        // member, frame, view name, text
        Text{&W::band1_label, band1_label_Frame, "band1_label", "Band 1"},
        Text{&W::band2_label, band2_label_Frame, "band2_label", "Band 2"},
        Text{&W::band3_label, band3_label_Frame, "band3_label", "Band 3"},
        Text{&W::band4_label, band4_label_Frame, "band4_label", "Band 4"},
        // member, frame, view name, items
        List{&W::band1, band1_Frame, "band1", kBand1Items},
        List{&W::band2, band2_Frame, "band2", kBand2Items},
        List{&W::band3, band3_Frame, "band3", kBand3Items},
        List{&W::band4, band4_Frame, "band4", kBand4Items},
        // member, the list it holds, view name
        Scroller{&W::band1_scroller, &W::band1, "band1_scroller"},
        Scroller{&W::band2_scroller, &W::band2, "band2_scroller"},
        Scroller{&W::band3_scroller, &W::band3, "band3_scroller"},
        Scroller{&W::band4_scroller, &W::band4, "band4_scroller"},
        Text{&W::res_label, res_label_Frame, "res_label", "Resistance:"},
        Text{&W::res_ans, res_ans_Frame, "res_ans", "N/A"},
        Text{&W::tol_label, tol_label_Frame, "tol_label", "Tolerance:"},
        Text{&W::tol_ans, tol_ans_Frame, "tol_ans", "N/A"},
    };
    static const Part kValueToColour[] = {
        // The same columns, row by row.
        Button{&W::convert2Button, convert2ButtonFrame, convert2ButtonName, BUTTON_CONVERT2},
        Button{&W::clear2Button, clear2ButtonFrame, clear2ButtonName, BUTTON_CLEAR2},
        Radio{&W::abox2, abox2_Frame, "rad_act_button2", "Actual value", RADIO_ACTUAL2, kOn},
        Radio{&W::pbox2, pbox2_Frame, "rad_pre_button2", "Preferred value", RADIO_PREFERRED2, kOff},
        Text{&W::band1_ans_label, band1_ans_label_Frame, "band1_ans_label", "Band 1:"},
        Text{&W::band2_ans_label, band2_ans_label_Frame, "band2_ans_label", "Band 2:"},
        Text{&W::band3_ans_label, band3_ans_label_Frame, "band3_ans_label", "Band 3:"},
        Text{&W::band4_ans_label, band4_ans_label_Frame, "band4_ans_label", "Band 4:"},
        // The answers' view names end in "_Frame".
        Text{&W::band1_ans, band1_ans_Frame, "band1_ans_Frame", "N/A"},
        Text{&W::band2_ans, band2_ans_Frame, "band2_ans_Frame", "N/A"},
        Text{&W::band3_ans, band3_ans_Frame, "band3_ans_Frame", "N/A"},
        Text{&W::band4_ans, band4_ans_Frame, "band4_ans_Frame", "N/A"},
        List{&W::tens, tens_Frame, "tens", kTensItems},
        Scroller{&W::tens_list, &W::tens, "tens_list"},
        List{&W::ones, ones_Frame, "ones", kOnesItems},
        Scroller{&W::ones_list, &W::ones, "ones_list"},
        Text{&W::tens_label, tens_label_Frame, "tens_label", "Tens"},
        Text{&W::ones_label, ones_label_Frame, "ones_label", "Ones"},
        Text{&W::exp_label, exp_label_Frame, "exp_label", "x 10^"},
        List{&W::exp, exp_Frame, "exp", kExpItems},
        Scroller{&W::exp_list, &W::exp, "exp_list"},
        Text{&W::input_tol_label, input_tol_label_Frame, "input_tol_label", "Tolerance"},
        List{&W::input_tol, input_tol_Frame, "input_tol", kInputTolItems},
        Scroller{&W::input_tol_list, &W::input_tol, "input_tol_list"},
    };
    // Both modes are made up front and the controls live until the window is destroyed. That is
    // how selections and answers survive a switch to the other mode and back.
    for (const Part& part : kColourToValue) Make(*this, part);
    for (const Part& part : kValueToColour) Make(*this, part);
}

// This set drives attaching, detaching and the clean-up in the destructor, so a control added to
// the table must be added here as well, with kC2VCount raised to match. If the count were larger
// than the number of entries, the rest of the array would be null pointers, which the destructor
// would dereference.
std::array<BView*, QuorellWindow::kC2VCount> QuorellWindow::C2VSet() const {
    return {band1_label,    band2_label,    band3_label,    band4_label,
            band1_scroller, band2_scroller, band3_scroller, band4_scroller,
            res_label,      res_ans,        tol_label,      tol_ans,
            convertButton,  clearButton,    abox,           pbox};
}

std::array<BView*, QuorellWindow::kV2CCount> QuorellWindow::V2CSet() const {
    return {tens_label,      ones_label,      tens_list,       ones_list,       exp_label,
            exp_list,        input_tol_label, input_tol_list,  convert2Button,  clear2Button,
            band1_ans_label, band2_ans_label, band3_ans_label, band4_ans_label, band1_ans,
            band2_ans,       band3_ans,       band4_ans,       abox2,           pbox2};
}

std::array<BListView*, 4> QuorellWindow::ShownLists() const {
    // One list is enough for the test, since a mode's controls are attached and detached together.
    // Window() is null while the list's scroller is off the panel.
    if (band1->Window() != nullptr) return {band1, band2, band3, band4};
    return {tens, ones, exp, input_tol};
}

void QuorellWindow::AimListShortcuts() {
    // Ctrl+1 to Ctrl+4, aimed at the lists shown, so that a screen reader tells each list's key;
    // adding a shortcut again replaces the one before.
    const std::array<BListView*, 4> lists = ShownLists();
    for (int32 i = 0; i < 4; ++i) {
        // The message carries a position rather than a list: Ctrl+3 sends index 2, and
        // MessageReceived looks that up in the mode shown at that moment. The window owns the
        // message once it is added.
        auto* message = new BMessage(KEY_FOCUS_LIST);
        message->AddInt32(kListField, i);
        AddShortcut('1' + i, 0, message, lists[i]);
    }
}

void QuorellWindow::AddC2VChildren() {
    for (BView* control : C2VSet()) view->AddChild(control);
}

void QuorellWindow::RemoveC2VChildren() {
    for (BView* control : C2VSet()) view->RemoveChild(control);  // passes over detached ones
}

void QuorellWindow::AddV2CChildren() {
    for (BView* control : V2CSet()) view->AddChild(control);
}

void QuorellWindow::RemoveV2CChildren() {
    for (BView* control : V2CSet()) view->RemoveChild(control);
}

void QuorellWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
        case MENU_QUIT:
            be_app->PostMessage(B_QUIT_REQUESTED);
            break;
        case MENU_C2V:
            SetTitle(C2VWindowName);
            // Both sets are removed first, since the chosen mode may already be the one shown and
            // a view that still has a parent must not be added again. The shortcuts are aimed
            // last, when the new lists are in the window.
            RemoveC2VChildren();
            RemoveV2CChildren();
            AddC2VChildren();
            AimListShortcuts();
            break;
        case MENU_V2C:
            SetTitle(V2CWindowName);
            RemoveV2CChildren();
            RemoveC2VChildren();
            AddV2CChildren();
            AimListShortcuts();
            break;
        case BUTTON_CLEAR:
            Clear();
            break;
        case BUTTON_CLEAR2:
            Clear2();
            break;
        case BUTTON_CONVERT:
            // The radio button is read only now, at the click on Convert; choosing another one
            // does not recalculate the answer by itself.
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
        case KEY_FOCUS_LIST: {
            // The list takes the keys it takes after a click; its selection stays.
            int32 index = -1;
            // The index is checked before use because ShownLists returns exactly four entries. A
            // message without the field, or with a number outside 0 to 3, is dropped.
            if (message->FindInt32(kListField, &index) == B_OK && index >= 0 && index < 4) {
                ShownLists()[index]->MakeFocus();
            }
            break;
        }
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
    // Closing the window ends the whole application, so the request is passed on to it. The base
    // class still decides whether this window may close.
    be_app->PostMessage(B_QUIT_REQUESTED);
    return BWindow::QuitRequested();
}

bool QuorellWindow::ValidateSelections(int which) {
    BListView* const c2v[4] = {band1, band2, band3, band4};
    BListView* const v2c[4] = {tens, ones, exp, input_tol};
    // Both arrays have the same type, so the conditional yields the chosen array itself and the
    // loop can run over it.
    for (BListView* list : which ? v2c : c2v) {
        if (list->CurrentSelection() == -1) return true;
    }
    return false;
}

void QuorellWindow::ShowResistance(Rounding rounding) {
    // Indexes in band order. Brown, Black, Red, Gold becomes {0, 0, 2, 4}, since Brown opens the
    // first list and Black the second.
    const Selection bands = {band1->CurrentSelection(), band2->CurrentSelection(),
                             band3->CurrentSelection(), band4->CurrentSelection()};
    ResistanceTexts texts;
    // The order of the two tests matters: a missing selection is -1, and the short circuit keeps
    // it from reaching the engine. The texts are used only when the engine has returned true.
    if (ValidateSelections(0) || !ColourCodeToResistance(bands, rounding, texts)) {
        res_ans->SetText("ERROR");
        return;
    }
    res_ans->SetText(texts.resistance);
    tol_ans->SetText(texts.tolerance);
}

void QuorellWindow::ShowColourCode(Rounding rounding) {
    // Indexes, not numbers. Tens 4, ones 7, exponent 2 and tolerance 5 become {3, 7, 4, 4},
    // because the tens start at 1 and the exponents at -2.
    const Selection value = {tens->CurrentSelection(), ones->CurrentSelection(),
                             exp->CurrentSelection(), input_tol->CurrentSelection()};
    BandNames names;
    if (ValidateSelections(1) || !ResistanceToColourCode(value, rounding, names)) {
        band1_ans->SetText("ERROR");
        return;
    }
    BStringView* const answers[4] = {band1_ans, band2_ans, band3_ans, band4_ans};
    // The engine's names are in band order, so the answers array must keep the same order.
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
    // With nothing selected, ValidateSelections reports a gap, so Convert shows ERROR until all
    // four lists have a choice again.
    band1->DeselectAll();
    band2->DeselectAll();
    band3->DeselectAll();
    band4->DeselectAll();
    res_ans->SetText("");
    tol_ans->SetText("");
    // Switching one radio button on turns off the others under the same parent, so pbox needs no
    // call. The two modes' pairs do not disturb each other, as only one set is on the panel at a
    // time.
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

// Go without arguments returns only after the user has pressed the button, and the alert deletes
// itself, so the pointer is not kept.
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
