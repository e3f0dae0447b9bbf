// The program's fixed texts: the window's title, the button names and the two alert messages.
#ifndef QUORELL_APP_TEXTS_H
#define QUORELL_APP_TEXTS_H

extern const char* const WindowName;
extern const char* const convertButtonName;
extern const char* const clearButtonName;
extern const char* const convert2ButtonName;
extern const char* const clear2ButtonName;

extern const char* const HELP_MSG;
extern const char* const ABOUT_MSG;

#endif
