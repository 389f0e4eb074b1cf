// The registry: a typed, case-insensitive key tree stored under the root and shared by processes.
#pragma once

#include "zr/types.h"
