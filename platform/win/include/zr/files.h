// Virtual Windows paths under ZR_ROOT and the file calls.
#pragma once

#include "zr/types.h"
