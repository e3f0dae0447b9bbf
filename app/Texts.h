// The program's fixed texts: the window's titles, the button names and the two alert messages.
// Those that show the version are joined to it at compile time: all are constant before main.
#ifndef QUORELL_APP_TEXTS_H
#define QUORELL_APP_TEXTS_H

extern const char* const WindowName;
// The titles once a mode is chosen from the menu.
extern const char* const C2VWindowName;
extern const char* const V2CWindowName;
extern const char* const convertButtonName;
extern const char* const clearButtonName;
extern const char* const convert2ButtonName;
extern const char* const clear2ButtonName;

extern const char* const HELP_MSG;
extern const char* const ABOUT_MSG;

#endif
