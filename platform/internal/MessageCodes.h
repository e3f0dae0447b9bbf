// Private: the message codes the layer sends itself between the application and its windows.
// They start with '_' so that they never meet a program's own codes. No handling here.
#ifndef QUORELL_PLATFORM_INTERNAL_MESSAGECODES_H
#define QUORELL_PLATFORM_INTERNAL_MESSAGECODES_H

#include "SupportDefs.h"

namespace platform {

// The application asks a window to quit; the window refuses; a quit that asks nobody.
constexpr uint32 kQuitAsked = '_QAS';
constexpr uint32 kQuitRefused = '_QRF';
constexpr uint32 kQuitNow = '_QNW';
// A list's widget hands a click or a key to the list's window, so that the selection changes in
// the window's thread, after the messages posted before it. Fields: kListField, the list's
// token; kLineField, the line clicked (from 0), or kMoveField, one of ListMove (kMoveTyped with
// kTypedField, the character typed, folded to lower case: type-ahead).
constexpr uint32 kListClicked = '_LCL';
constexpr uint32 kListKey = '_LKY';
constexpr const char* kListField = "list";
constexpr const char* kLineField = "line";
constexpr const char* kMoveField = "move";
constexpr const char* kTypedField = "typed";
enum ListMove : int32 {
    kMoveUp,
    kMoveDown,
    kMoveHome,
    kMoveEnd,
    kMovePageUp,
    kMovePageDown,
    kMoveTyped
};

}  // namespace platform

#endif
