// The priority rule of the model INI files (custom model INI, then model INI, then the built-in
// value) and the printer-type word read under it.
#include <array>

#include "profileio.h"
#include "zr/model/iniitems.h"
#include "zr/model/lookups.h"
#include "zr/model/modelrecord.h"

using namespace zr::model;

namespace {
// A default no INI value can be: tells a missing key from an empty one.
constexpr WCHAR kAbsent[] = u"\x01";
}  // namespace

// Returns TRUE for a key that is present even if its value is empty, and FALSE with an empty out
// when the key or the file name is missing. out needs room for two characters, as the marker for a
// missing key takes one plus the terminator.
BOOL ZXGetKeyString(LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD size, LPCWSTR ini) {
    if (size == 0) return FALSE;
    out[0] = 0;
    if (!ini || !*ini) return FALSE;
    ZXProfileString(section, key, kAbsent, out, size, ini);
    if (out[0] == kAbsent[0] && out[1] == 0) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

INT ZXGetPriorityInt(LPCWSTR section, LPCWSTR key, INT builtin, LPCWSTR modelIni, LPCWSTR customIni) {
    // The model's value serves as the default of the custom read. With a built-in 5, a model value
    // 7 and no custom key the result is 7; a custom 3 would win.
    INT v = ZXProfileInt(section, key, builtin, modelIni);
    return ZXProfileInt(section, key, v, customIni);
}

DWORD ZXGetPriorityString(LPCWSTR section, LPCWSTR key, LPCWSTR builtin, LPWSTR out, DWORD size,
                          LPCWSTR modelIni, LPCWSTR customIni) {
    if (size == 0) return 0;
    // An empty custom value counts as found and hides the model's value, which is how a custom INI
    // can blank a list.
    if (ZXGetKeyString(section, key, out, size, customIni)) return DWORD(ZXStrLen(out));
    if (ZXGetKeyString(section, key, out, size, modelIni)) return DWORD(ZXStrLen(out));
    ZXCopyString(out, builtin, size);
    return DWORD(ZXStrLen(out));
}

namespace {
struct PrinterTypeKey {
    const char16_t* key;
    DWORD bit;
};
constexpr std::array<PrinterTypeKey, 25> kPrinterTypeKeys{{
    {u"True1200", PRTYPE_True1200},
    {u"ResidentFont", PRTYPE_ResidentFont},
    {u"Japan", PRTYPE_Japan},
    {u"A3Printer", PRTYPE_A3Printer},
    {u"NoWatermark", PRTYPE_NoWatermark},
    {u"Duplex", PRTYPE_Duplex},
    {u"DirectRaster", PRTYPE_DirectRaster},
    {u"HeiseFont", PRTYPE_HeiseFont},
    {u"EnvRotate", PRTYPE_EnvRotate},
    {u"Collate", PRTYPE_Collate},
    {u"FontSubstitution", PRTYPE_FontSubstitution},
    {u"DuplexOption", PRTYPE_DuplexOption},
    {u"Fast600", PRTYPE_Fast600},
    {u"OnlyFast600", PRTYPE_OnlyFast600},
    {u"Monochrome", PRTYPE_Monochrome},
    {u"ReversePortrait", PRTYPE_ReversePortrait},
    {u"MKK", PRTYPE_MKK},
    {u"GL2", PRTYPE_GL2},
    {u"MTP_ShortFeed", PRTYPE_MTP_ShortFeed},
    {u"Finisher", PRTYPE_Finisher},
    {u"WideUserDefinePaper", PRTYPE_WideUserDefinePaper},
    {u"MPT_Duplex", PRTYPE_MPT_Duplex},
    {u"OptionTray", PRTYPE_OptionTray},
    {u"OperationPanel", PRTYPE_OperationPanel},
    {u"FastMonoPrint", PRTYPE_FastMonoPrint},
}};

bool L_HeiseFontSystem() {
    WORD language = 0, codePage = 0;
    // 1041 is the Windows language ID for Japanese and 932 the Japanese code page; both must
    // match.
    return GetSystemLanguageID(&language, &codePage) && language == 1041 && codePage == 932;
}
}  // namespace

// Builds the word bit by bit, so an INI answer can clear a built-in bit as well as set one.
DWORD GetPrtypeItemStr(LPCWSTR customIni, LPCWSTR modelIni) {
    const DWORD builtin = PRINFOdefault_dummy.dwPrinterType;
    const bool heise = L_HeiseFontSystem();
    DWORD word = 0;
    WCHAR buf[ZX_ITEMBUF];
    for (const auto& k : kPrinterTypeKeys) {
        // On other systems this bit stays clear, whatever the INI files or the built-in word say.
        if (k.bit == PRTYPE_HeiseFont && !heise) continue;
        bool have = ZXGetKeyString(u"PRINTERINFO", k.key, buf, ZX_ITEMBUF, customIni) ||
                    ZXGetKeyString(u"PRINTERINFO", k.key, buf, ZX_ITEMBUF, modelIni);
        // 2 stands for no usable answer and takes the built-in bit. It is preset so that a missing
        // key ends the same way; 1 sets the bit and other answers leave it clear.
        INT answer = 2;
        if (have) {
            LPWSTR cur = buf;
            answer = StringCheck(cur);
        }
        if (answer == 2) {
            word |= builtin & k.bit;
        } else if (answer == 1) {
            word |= k.bit;
        }
    }
    return word;
}
