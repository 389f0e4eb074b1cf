// PNG files read back with libpng, an independent decoder of what the platform writes.
#pragma once

#include <string>
#include <vector>

#include "zr/types.h"

namespace zr::test {

// The picture as rows of red, green, blue bytes, top row first; empty when the file cannot be read.
std::vector<BYTE> ReadPngRgb(const std::string& path, unsigned* width, unsigned* height);

}  // namespace zr::test
