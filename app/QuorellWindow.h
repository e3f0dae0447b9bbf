// The main window: both modes' controls, the menu, and the dispatch of every command to the
// engine. Layout is fixed data; switching modes only detaches and attaches controls.
#ifndef QUORELL_APP_QUORELLWINDOW_H
#define QUORELL_APP_QUORELLWINDOW_H

#include <Button.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <RadioButton.h>
#include <ScrollView.h>
#include <StringView.h>
#include <View.h>
#include <Window.h>

#include <array>

#include "ColourCode.h"

class QuorellWindow : public BWindow {
public:
    QuorellWindow();
    // Deletes the controls of the mode not shown; the shown ones go with the window.
    ~QuorellWindow() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    void InitialiseChildren();
    void AddC2VChildren();
    void RemoveC2VChildren();
    void AddV2CChildren();
    void RemoveV2CChildren();

    void CC2AR();
    void CC2PR();
    void R2ACC();
    void R2PCC();
    void Clear();
    void Clear2();
    void Display_Help();
    void Display_About();
    // True when any of one mode's four lists has no selection: non-zero `which` tests the
    // value-to-colour lists, zero the colour-to-value lists.
    bool ValidateSelections(int which);

private:
    // The controls. The pointers are set by InitialiseChildren and constant after it; the
    // controls themselves are protected by the window's lock. Outside the window a control is
    // found by its view name (FindView) while its mode is shown.
    BButton* clearButton;
    BButton* convertButton;
    BStringView *band1_label, *band2_label, *band3_label, *band4_label;
    BStringView* res_ans;
    BStringView* tol_ans;
    BStringView* tol_label;
    BStringView* res_label;
    BListView *band1, *band2, *band3, *band4;
    BScrollView *band1_scroller, *band2_scroller, *band3_scroller, *band4_scroller;
    BMenuBar* menuBar;
    BMenu* menu;
    BMenuItem* v2cItem;
    BMenuItem* c2vItem;
    BButton* convert2Button;
    BButton* clear2Button;
    BStringView *band1_ans_label, *band2_ans_label, *band3_ans_label, *band4_ans_label;
    BStringView *band1_ans, *band2_ans, *band3_ans, *band4_ans;
    BListView* tens;
    BListView* ones;
    BScrollView* tens_list;
    BScrollView* ones_list;
    BStringView* tens_label;
    BStringView* ones_label;
    BStringView* exp_label;
    BListView* exp;
    BScrollView* exp_list;
    BStringView* input_tol_label;
    BListView* input_tol;
    BScrollView* input_tol_list;
    BRadioButton* abox;
    BRadioButton* pbox;
    BRadioButton* abox2;
    BRadioButton* pbox2;
    BView* view;

    static constexpr size_t kC2VCount = 16;
    static constexpr size_t kV2CCount = 20;
    // The two mode sets, in the order they are attached to the panel.
    std::array<BView*, kC2VCount> C2VSet() const;
    std::array<BView*, kV2CCount> V2CSet() const;
    // The four lists of the mode shown, left to right, and the keys that give each the keyboard.
    std::array<BListView*, 4> ShownLists() const;
    void AimListShortcuts();
    void ShowResistance(Rounding rounding);
    void ShowColourCode(Rounding rounding);
};

#endif
