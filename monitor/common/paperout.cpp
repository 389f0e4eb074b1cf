// Paper-out messages of the printer's operator panel, by panel width: the slash that separates a
// panel's halves sits at column 8, 16 or 24.
#include <array>
#include <cstring>
#include <string_view>

#include "zrclb.h"

namespace {

using namespace std::string_view_literals;

// 8-column panels: the message after the slash.
constexpr std::array<std::string_view, 12> kPaperOut8{
    "PAPEROUT"sv, "PAP.ENDE"sv, "BAC VIDE"sv, "CARTA"sv,    "SINPAPEL"sv, "PAP.SLUT"sv,
    "PAPIRTOM"sv, "TOM/PAPR"sv, "PapierOp"sv, "KAGITYOK"sv, "S/PAPEL"sv,  "BRAK PAP"sv,
};

// 16-column panels: the message at the start of the text.
constexpr std::array<std::string_view, 13> kPaperOut16{
    "\xD6\xB3\xBC\xB6\xDE\x20\xB1\xD8\xCF\xBE\xDD"sv,  // half-width katakana, code page 932
    "PAPER OUT"sv,
    "PAPIERENDE"sv,
    "PAP.EPUIS."sv,
    "CARTA ESAURITA"sv,
    "SIN PAPEL"sv,
    "\x53\x4C\x55\x54\x20\x50\xD0\x20\x50\x41\x50\x50\x45\x52"sv,
    "TOM FOR PAPIR"sv,
    "TOM FOR PAPIR"sv,
    "\x50\x41\x50\x49\x45\x52\x20\x49\x53\x20\x4F\x50"sv,
    "\x4B\x41\x90\x49\x54\x20\x59\x4F\x4B"sv,
    "SEM PAPEL"sv,
    "BRAK PAP."sv,
};

// 24-column panels: no paper-out message is known.
constexpr std::array<std::string_view, 0> kPaperOut24{};

template <size_t N>
bool AnyAt(const std::array<std::string_view, N>& table, const char* text, DWORD len) {
    for (std::string_view entry : table) {
        if (entry.empty() || entry.size() > len) continue;
        if (std::memcmp(text, entry.data(), entry.size()) == 0) return true;
    }
    return false;
}

}  // namespace

ZRCLBAPI DWORD PJL_CheckPaperOutString(const char* pszDisplay, DWORD cchDisplay) {
    SetLastError(ERROR_SUCCESS);
    if (!pszDisplay) return 0;
    const void* slash = std::memchr(pszDisplay, '/', cchDisplay);
    if (!slash) return 0;
    DWORD at = static_cast<DWORD>(static_cast<const char*>(slash) - pszDisplay);
    switch (at) {
        case 8: return AnyAt(kPaperOut8, pszDisplay + 9, cchDisplay - 9) ? 1 : 0;
        case 16: return AnyAt(kPaperOut16, pszDisplay, cchDisplay) ? 1 : 0;
        case 24: return AnyAt(kPaperOut24, pszDisplay + 25, cchDisplay - 25) ? 1 : 0;
        default: return 0;
    }
}
