// The renderer's own small formatter for PJL values (%d with a zero-pad width, %l, %u, %x,
// %s, %c, %b, %f for 24.8 fixed point).
#pragma once

#include <cstdarg>

#include "zr/types.h"

// Both answer the number of bytes written, without the terminating zero they add.
INT VSPRINTF(LPSTR buffer, LPCSTR format, va_list args);
INT SPRINTF(LPSTR buffer, LPCSTR format, ...);
