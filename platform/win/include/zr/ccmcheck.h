// The check byte of a colour-matching parameter block. The printer interface appends it behind
// the data bytes; the colour module that receives the block tests it. Data bytes and check byte,
// added as unsigned 8-bit values, give this value modulo 256.
#pragma once

#include "zr/types.h"

constexpr BYTE ZR_CCM_CHECK_SUM = 0x5A;
