// System message codes of the application kit that this layer sends or understands.
#ifndef QUORELL_PLATFORM_APPDEFS_H
#define QUORELL_PLATFORM_APPDEFS_H

#include "SupportDefs.h"

constexpr uint32 B_QUIT_REQUESTED = '_QRQ';
constexpr uint32 B_NO_REPLY = '_NRP';
constexpr uint32 B_MESSAGE_NOT_UNDERSTOOD = '_NUN';

#endif
