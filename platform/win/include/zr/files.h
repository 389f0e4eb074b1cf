// Virtual Windows paths under ZR_ROOT and the file calls.
#pragma once

#include "zr/types.h"

#include <string>

// Maps a Windows path (drive letter, backslashes, any case; relative paths against the current
// directory of the virtual machine) to the real path under ZR_ROOT, matching each existing name
// case-insensitively. Fails (returns false, last error ERROR_ACCESS_DENIED or ERROR_BAD_PATHNAME)
// for a path that would leave the root.
bool ZrResolvePath(LPCWSTR windowsPath, std::string& realPath);
