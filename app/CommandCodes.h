// The command codes that menu items, buttons and radio buttons deliver to the main window:
// one to four characters packed big-endian ('CV' is 0x4356).
#ifndef QUORELL_APP_COMMANDCODES_H
#define QUORELL_APP_COMMANDCODES_H

#include <SupportDefs.h>

constexpr uint32 MENU_QUIT = 'Q';
constexpr uint32 MENU_C2V = 'CV';
constexpr uint32 MENU_V2C = 'VC';
constexpr uint32 BUTTON_CLEAR = 'CLR';
constexpr uint32 BUTTON_CLEAR2 = 'CLT';
constexpr uint32 BUTTON_CONVERT = 'CNV';
constexpr uint32 BUTTON_CONVERT2 = 'CVT';
constexpr uint32 MENU_HELP_ABOUT = 'MHab';
constexpr uint32 MENU_HELP_USING = 'MHus';
constexpr uint32 RADIO_ACTUAL = 'FAC';
constexpr uint32 RADIO_PREFERRED = 'FPR';
constexpr uint32 RADIO_ACTUAL2 = 'RAC';
constexpr uint32 RADIO_PREFERRED2 = 'RPR';
// Ctrl+1 to Ctrl+4: the keyboard to a list of the mode shown, the index (0 to 3) in kListField.
constexpr uint32 KEY_FOCUS_LIST = 'KFL';
constexpr const char* kListField = "list";

#endif
