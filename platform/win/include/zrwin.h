// The Windows services the system's code was written against, as our own platform layer.
#pragma once

#include "zr/types.h"
#include "zr/error.h"
#include "zr/strings.h"
#include "zr/memory.h"
#include "zr/system.h"
#include "zr/files.h"
#include "zr/profile.h"
#include "zr/registry.h"
#include "zr/modules.h"
#include "zr/sync.h"
#include "zr/services.h"
#include "zr/security.h"
