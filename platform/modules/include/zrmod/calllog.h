// A stand-in module's call log: what it was asked, one line per call, read back by the tests
// through the module's own exports. Each module keeps one CallLog; every call may come from any
// thread. ReadCallLog is the tests' side.
#pragma once

#include "zr/types.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace zrmod {

class CallLog {
public:
    void Append(const std::string& line) {
        std::lock_guard<std::mutex> hold(lock_);
        text_ += line;
        text_ += '\n';
    }

    // Copies as much as fits, always terminated, into buffer; returns the whole log's length
    // so that a caller can size its buffer.
    DWORD Read(char* buffer, DWORD size) const {
        std::lock_guard<std::mutex> hold(lock_);
        if (buffer && size > 0) {
            const size_t n = std::min<size_t>(text_.size(), size - 1);
            std::memcpy(buffer, text_.data(), n);
            buffer[n] = '\0';
        }
        return DWORD(text_.size());
    }

    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        text_.clear();
    }

private:
    mutable std::mutex lock_;
    std::string text_;
};

// The whole log as a test reads it back through a module's read export.
inline std::string ReadCallLog(DWORD (*read)(char* buffer, DWORD size)) {
    std::string text(read(nullptr, 0) + 1, '\0');
    text.resize(read(text.data(), DWORD(text.size())));
    return text;
}

}  // namespace zrmod
