// System message codes of the application kit that this layer sends or understands.
#ifndef QUORELL_PLATFORM_APPDEFS_H
#define QUORELL_PLATFORM_APPDEFS_H

#include "SupportDefs.h"

constexpr uint32 B_QUIT_REQUESTED = '_QRQ';
constexpr uint32 B_NO_REPLY = '_NRP';
constexpr uint32 B_MESSAGE_NOT_UNDERSTOOD = '_NUN';

// Launch flags (the APPF resource): how a second launch of the same application is treated.
constexpr uint32 B_SINGLE_LAUNCH = 0x0;
constexpr uint32 B_MULTIPLE_LAUNCH = 0x1;
constexpr uint32 B_EXCLUSIVE_LAUNCH = 0x2;
constexpr uint32 B_LAUNCH_MASK = 0x3;
constexpr uint32 B_BACKGROUND_APP = 0x4;
constexpr uint32 B_ARGV_ONLY = 0x8;

#endif
