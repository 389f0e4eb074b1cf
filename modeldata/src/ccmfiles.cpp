// Colour-matching files of a model and the colour setting information file of the driver.
#include <array>
#include <cstring>
#include <vector>

#include "profileio.h"
#include "zr/model/datafile.h"
#include "zr/model/iniitems.h"
#include "zr/model/services.h"

using namespace zr::model;

namespace {
// Works out the colour-matching IDs of a model's colour modes and lists the colour and gamma
// settings of the driver. For a mode, GetCCMSourceNameInt finds the two ini files, L_ReadMode
// fetches the mode's text, and GetCCMFileNameInt turns the first known word in it into a number.
// The setting functions go another way: L_InfoFile follows the CAP file to the information file,
// and the value is then read from there. No result is kept between calls, so each call repeats its
// lookups.
struct CCMMode {
    const char16_t* nt;
    const char16_t* nv;
};
// Indexed directly by mode, 0 to 5, so the order of the rows is part of the interface.
constexpr std::array<CCMMode, 6> kModeKeys{{
    {u"StdMonitor_NT", u"StdMonitor_NV"},
    {u"Vivid_NT", u"Vivid_NV"},
    {u"HighBrightness_NT", u"HighBrightness_NV"},
    {u"DigitalCamera_NT", u"DigitalCamera_NV"},
    {u"sRGB_NT", u"sRGB_NV"},
    {u"Auto_NT", u"Auto_NV"},
}};
struct CCMWord {
    const char16_t* word;
    INT builtinID;
};
// The five words start with different letters. L_WordAt and the letter test in GetCCMFileNameInt
// both depend on that, so a new word needs a new initial and a change in that test.
constexpr std::array<CCMWord, 5> kWords{{
    {u"Natural", 0}, {u"Vivid", 1}, {u"Light", 2}, {u"DigitalCamera", 3}, {u"sRGB", 4},
}};

// Folds ASCII letters only, so the result does not depend on the locale.
WCHAR L_Upper(WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c; }

// Matches a word as a prefix, ignoring case: "vivid2" still gives Vivid. The terminator of s
// counts as a mismatch, so a short string is not read past its end.
const CCMWord* L_WordAt(LPCWSTR s) {
    for (const CCMWord& w : kWords) {
        if (L_Upper(w.word[0]) != L_Upper(s[0])) continue;
        size_t i = 0;
        while (w.word[i] && L_Upper(w.word[i]) == L_Upper(s[i])) ++i;
        // A failed match can end the search because no other word shares the initial.
        return w.word[i] ? nullptr : &w;
    }
    return nullptr;
}

// Leaves *out as it was when the item holds no known word, so the caller must set a default
// beforehand.
void L_ReadMode(LPCWSTR key, INT* out, LPCWSTR modelIni, LPCWSTR customIni) {
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    ZXGetPriorityString(u"COLORMATCHING", key, u"", buf.data(), ZX_ITEMBUF, modelIni, customIni);
    INT id = 0;
    if (GetCCMFileNameInt(buf.data(), &id, modelIni, customIni)) *out = id;
}

// The colour setting information file's full path; empty when it is not named.
bool L_InfoFile(HANDLE hPrinter, LPCWSTR modelName, LPWSTR out, bool withDir) {
    out[0] = 0;
    WCHAR cap[ZX_PATH], section[ZX_PATH], name[ZX_PATH];
    if (!GetCAPFileName(hPrinter, nullptr, cap, TRUE) || !modelName) return false;
    if (!ZXProfileString(u"Capability", modelName, u"", section, ZX_PATH, cap)) return false;
    if (!ZXProfileString(section, u"CCMInfoFile", u"", name, ZX_PATH, cap)) return false;
    if (withDir) {
        // For "C:\drv\x.cap" cut ends at 7, which leaves "C:\drv\".
        size_t cut = 0;
        for (size_t i = 0; cap[i]; ++i) {
            if (cap[i] == u'\\') cut = i + 1;
        }
        cap[cut] = 0;
        ZXCopyString(out, cap, ZX_PATH);
    }
    ZXAppendString(out, name, ZX_PATH);
    return true;
}

// Returns 0 both when the information file cannot be found and when it lists no settings.
INT L_SettingNum(HANDLE hPrinter, LPCWSTR modelName, LPCWSTR section) {
    WCHAR file[ZX_PATH];
    if (!L_InfoFile(hPrinter, modelName, file, true)) return 0;
    return ZXProfileInt(section, u"SettingNum", 0, file);
}

INT L_SettingName(HANDLE hPrinter, LPCWSTR modelName, LPCWSTR section, INT index, LPWSTR name, INT* ids) {
    WCHAR file[ZX_PATH], key[32], probe[16];
    if (!L_InfoFile(hPrinter, modelName, file, true) || index < 0) return 0;
    wsprintfW(key, u"SettingID%d", index);
    // The probe tells a missing key from a stored 0, which the integer read with its default of 0
    // cannot do.
    if (!ZXGetKeyString(section, key, probe, 16, file)) return 0;
    INT id = ZXProfileInt(section, key, 0, file);
    // The array, when given, must have more than index elements.
    if (ids) ids[index] = id;
    // The name is keyed by the ID and not by the index: SettingID2=7 leads to SettingName7.
    wsprintfW(key, u"SettingName%d", id);
    // The caller's name buffer must hold 64 characters.
    ZXProfileString(section, key, u"", name, 64, file);
    return 1;
}
}  // namespace

BOOL GetCCMFileNameInt(LPCWSTR cursor, INT* id, LPCWSTR modelIni, LPCWSTR customIni) {
    if (!cursor) return FALSE;
    // Text from a ';' on is ignored. Characters that cannot start a word are stepped over, so
    // "=Vivid;x" finds Vivid.
    for (; *cursor && *cursor != u';'; ++cursor) {
        WCHAR c = L_Upper(*cursor);
        if (c != u'D' && c != u'L' && c != u'N' && c != u'S' && c != u'V') continue;
        const CCMWord* w = L_WordAt(cursor);
        // A letter that could start a word but does not ends the search; later words are not
        // tried.
        if (!w) return FALSE;
        INT v = ZXProfileInt(u"COLORMATCHING_FILE", w->word, w->builtinID, customIni);
        // The custom file goes first, and only a value of -1 from it passes the question on to the
        // model file.
        if (v == -1) v = ZXProfileInt(u"COLORMATCHING_FILE", w->word, w->builtinID, modelIni);
        *id = v;
        return TRUE;
    }
    return FALSE;
}

INT GetCCMSourceNameInt(LPCWSTR modelName, INT mode, INT* idNT, INT* idNV) {
    // Modes above 5 need no files: 7 returns 2 and leaves both IDs unwritten.
    if (mode > 5) return mode - 5;
    if (mode < 0) return 0;
    WCHAR ini[ZX_PATH], custom[ZX_PATH];
    // An empty path stands for a file that the index does not name.
    if (!GetModelIniFileName(modelName, ini, TRUE)) ini[0] = 0;
    if (!GetModelIniFileName04(modelName, custom, TRUE)) custom[0] = 0;
    L_ReadMode(kModeKeys[size_t(mode)].nt, idNT, ini, custom);
    L_ReadMode(kModeKeys[size_t(mode)].nv, idNV, ini, custom);
    return 0;
}

BOOL GetCCMInfoFileName32(HANDLE hPrinter, LPCWSTR modelName, LPWSTR out, BOOL withDir) {
    return L_InfoFile(hPrinter, modelName, out, withDir != 0);
}

INT GetCCMColorSettingNum32(HANDLE hPrinter, LPCWSTR modelName) { return L_SettingNum(hPrinter, modelName, u"Color"); }
INT GetCCMGammaSettingNum32(HANDLE hPrinter, LPCWSTR modelName) { return L_SettingNum(hPrinter, modelName, u"Gamma"); }
INT GetCCMColorSettingName32(HANDLE hPrinter, LPCWSTR modelName, INT index, LPWSTR name, INT* ids) {
    return L_SettingName(hPrinter, modelName, u"Color", index, name, ids);
}
INT GetCCMGammaSettingName32(HANDLE hPrinter, LPCWSTR modelName, INT index, LPWSTR name, INT* ids) {
    return L_SettingName(hPrinter, modelName, u"Gamma", index, name, ids);
}

BOOL InitCCMConfigSection32(HANDLE hPrinter, LPCWSTR modelName) {
    WCHAR file[ZX_PATH];
    if (!L_InfoFile(hPrinter, modelName, file, true)) return FALSE;
    return WritePrivateProfileStringW(u"Config", u"Update", u"0", file);
}
