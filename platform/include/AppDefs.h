// System message codes of the application kit that this layer sends or understands, and the
// launch flags. B_BACKGROUND_APP and B_ARGV_ONLY are defined, as the APPF resource names them,
// and have no effect: there is no roster and no argument passing.
#ifndef QUORELL_PLATFORM_APPDEFS_H
#define QUORELL_PLATFORM_APPDEFS_H

#include "SupportDefs.h"

constexpr uint32 B_QUIT_REQUESTED = '_QRQ';
constexpr uint32 B_NO_REPLY = '_NRP';
constexpr uint32 B_MESSAGE_NOT_UNDERSTOOD = '_NUN';

// Launch flags (the APPF resource): how a second launch of the same application is treated.
// B_EXCLUSIVE_LAUNCH counts as B_SINGLE_LAUNCH (there is no roster to tell them apart).
constexpr uint32 B_SINGLE_LAUNCH = 0x0;
constexpr uint32 B_MULTIPLE_LAUNCH = 0x1;
constexpr uint32 B_EXCLUSIVE_LAUNCH = 0x2;
constexpr uint32 B_LAUNCH_MASK = 0x3;
constexpr uint32 B_BACKGROUND_APP = 0x4;
constexpr uint32 B_ARGV_ONLY = 0x8;

#endif
