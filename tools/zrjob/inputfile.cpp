// The tools' input files: regular files only, sized before they are read.
#include "zrjob/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zrjob {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

InputResult ReadInputFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    // Non-blocking, so that opening a pipe with no writer returns at once and is refused below.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return InputResult::kCannotOpen;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return InputResult::kReadFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = std::string("not a regular file (") + KindOf(st.st_mode) + ")";
        return InputResult::kNotAFile;
    }
    const uint64_t size = uint64_t(st.st_size);
    if (size > limit) {
        error = "too large: " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                " bytes a file may have";
        return InputResult::kTooLarge;
    }
    bytes.resize(size_t(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(f.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // One byte more would mean the file grew after its size was taken.
    uint8_t extra = 0;
    if (done != bytes.size() || ::read(f.fd, &extra, 1) != 0) {
        bytes.clear();
        error = "the file changed while it was read";
        return InputResult::kReadFailed;
    }
    return InputResult::kRead;
}

}  // namespace zrjob
