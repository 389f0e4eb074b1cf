// Reading a whole open file into memory, for the sources that parse text files of their own.
#pragma once

#include <unistd.h>

#include <string>

namespace zr {

// What fd gives up to its end, or up to a failed read; fd is closed after.
inline std::string ReadAllAndClose(int fd) {
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace zr
