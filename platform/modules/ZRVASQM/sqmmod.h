// Inside of the compression module stand-in.
#pragma once

#pragma GCC visibility push(default)
#include "zrmod/sqm.h"
#include "zrmod/sqmtest.h"
#pragma GCC visibility pop

#include <string>

namespace sqm {

void LogCall(const std::string& line);

}  // namespace sqm
