// Module loading (X.DLL maps to X.so and/or X.res), resources and version information.
#pragma once

#include "zr/types.h"
