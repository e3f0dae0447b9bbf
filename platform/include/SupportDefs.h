// Basic types and status codes of the Be API, as this layer's other headers use them.
// Only the types the layer and the program use and the codes that the layer returns are defined.
#ifndef QUORELL_PLATFORM_SUPPORTDEFS_H
#define QUORELL_PLATFORM_SUPPORTDEFS_H

#include <cstddef>
#include <cstdint>

typedef uint8_t uint8;
typedef int32_t int32;
typedef uint32_t uint32;
typedef unsigned char uchar;

typedef int32 status_t;
typedef int32 thread_id;
typedef uint32 type_code;

constexpr status_t B_OK = 0;
constexpr status_t B_ERROR = -1;
constexpr status_t B_GENERAL_ERROR_BASE = INT32_MIN;
constexpr status_t B_BAD_VALUE = B_GENERAL_ERROR_BASE + 5;
constexpr status_t B_NAME_NOT_FOUND = B_GENERAL_ERROR_BASE + 11;
constexpr status_t B_WOULD_BLOCK = B_GENERAL_ERROR_BASE + 13;
constexpr status_t B_BAD_PORT_ID = B_GENERAL_ERROR_BASE + 0x1000 + 0x100;

#endif
