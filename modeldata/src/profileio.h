// INI and string access of the library, in one place per flavour.
//
// The kernel-mode renderer may not call the Win32 profile and string functions; its build
// reads the data files through its own substitutes (GetPrivateProfileStringKm and friends).
#pragma once

#include "zr/model/flavour.h"
#include "zr/model/renderer.h"
#include "zrwin.h"

namespace zr::model {

inline DWORD ZXProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD size, LPCWSTR file) {
    if (size == 0) return 0;
    if (!file || !*file) {
        // No file named: the default, as a missing file gives.
        DWORD n = 0;
        if (def) {
            for (; def[n] && n + 1 < size; ++n) out[n] = def[n];
        }
        out[n] = 0;
        return n;
    }
    if constexpr (kKernelMode) {
        return GetPrivateProfileStringKm(section, key, def, out, size, file);
    } else {
        return GetPrivateProfileStringW(section, key, def, out, size, file);
    }
}

inline INT ZXProfileInt(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
    if (!file || !*file) return def;
    if constexpr (kKernelMode) {
        // The substitute gives 0 for a missing key; the priority rule needs the caller's
        // default there, so presence is told apart first.
        WCHAR probe[2];
        if (GetPrivateProfileStringKm(section, key, u"\x01", probe, 2, file) == 1 && probe[0] == 1) return def;
        return GetPrivateProfileIntKm(section, key, def, file);
    } else {
        return INT(GetPrivateProfileIntW(section, key, def, file));
    }
}

// Copies at most count-1 characters and always terminates within the field.
inline void ZXCopyString(LPWSTR dst, LPCWSTR src, size_t count) {
    if (count == 0) return;
    size_t i = 0;
    if (src) {
        for (; i + 1 < count && src[i]; ++i) dst[i] = src[i];
    }
    dst[i] = 0;
}

template <size_t N>
inline void ZXCopyString(WCHAR (&dst)[N], LPCWSTR src) {
    ZXCopyString(dst, src, N);
}

inline size_t ZXStrLen(LPCWSTR s) {
    size_t n = 0;
    if (s) {
        while (s[n]) ++n;
    }
    return n;
}

// Appends src to the terminated string in dst (size characters), cutting it to fit.
inline void ZXAppendString(LPWSTR dst, LPCWSTR src, size_t size) {
    size_t n = ZXStrLen(dst);
    if (n + 1 >= size) return;
    ZXCopyString(dst + n, src, size - n);
}

}  // namespace zr::model
