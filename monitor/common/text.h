// ANSI and wide text for the registry and version calls, which take wide names.
#pragma once

#include <string>

#include "zrwin.h"

namespace zrclb {

inline std::u16string Wide(const char* s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

inline std::string Ansi(const char16_t* s, int len = -1) {
    if (!s) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, s, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string a(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s, len, a.data(), n, nullptr, nullptr);
    if (len < 0) a.resize(static_cast<size_t>(n - 1));
    return a;
}

// A global-memory copy of the text, terminated; null when it cannot be allocated.
inline LPSTR GlobalCopy(const std::string& s) {
    auto* p = static_cast<LPSTR>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, s.size() + 1));
    if (p) s.copy(p, s.size());
    return p;
}

}  // namespace zrclb
