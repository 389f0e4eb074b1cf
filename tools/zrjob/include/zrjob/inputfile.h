// Reading a tool's input file: a regular file, its size known before any byte is read and held
// to a limit, so that a directory, a device or a pipe named on the command line is refused with
// a message instead of being read without end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrjob {

// The largest input file the tools read (job files and pictures), and how their help names it
// (a literal, for the help texts).
constexpr uint64_t kMaxInputFile = uint64_t(1) << 30;
#define ZRJOB_MAX_INPUT_FILE_TEXT "1 GiB"

enum class InputResult {
    kRead,         // bytes hold the whole file
    kCannotOpen,   // missing or not readable (error says why)
    kNotAFile,     // a directory, device, pipe or socket
    kTooLarge,     // above the limit
    kReadFailed,   // the read itself failed or the file changed size
};

// Reads the whole file at path. Anything but kRead leaves a message in error ("not a regular
// file (a directory)", "too large: 2147483648 bytes, more than the 1073741824 bytes a file may
// have", ...).
InputResult ReadInputFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace zrjob
