// Global and Local memory blocks, with failure injection for tests.
#pragma once

#include "zr/types.h"
