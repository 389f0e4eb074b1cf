// char16_t strings, code pages and wsprintfW.
#pragma once

#include "zr/types.h"
