// Machine facts that tests can set: Windows version, locale and LCIDs, user and computer names, local time.
#pragma once

#include "zr/types.h"
