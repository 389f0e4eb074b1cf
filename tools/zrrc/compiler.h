// Compiles one resource script into the records of a 32-bit resource file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrrc {

// Throws ScriptError (file:line: message) on a bad script.
// `inputs` receives every file the script read, for the build's dependency list.
std::vector<uint8_t> CompileScript(const std::string& path, const std::vector<std::string>& includeDirs,
                                   std::vector<std::string>* inputs = nullptr);

}  // namespace zrrc
