// Threads, waits, critical sections, events, named mutexes, named shared memory, Sleep and the platform clock.
#pragma once

#include "zr/types.h"
