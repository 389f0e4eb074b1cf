// INI profile functions with Win32 semantics.
#pragma once

#include "zr/types.h"
