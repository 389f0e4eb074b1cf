// Merge of the destination INI's predefined watermarks into the user INI, predefined first.
#include <string>
#include <vector>

#include "profileio.h"
#include "zr/model/iniitems.h"
#include "zr/model/userpaper.h"

using namespace zr::model;

namespace {
// Texts of the library's string resources 2102 (the user INI, a bare name, so it lives in the
// Windows directory) and 2038 (its watermark section).
constexpr WCHAR kUserIni[] = u"ZRLB.INI";
constexpr WCHAR kWatermarkSection[] = u"Watermark";
constexpr WCHAR kListSection[] = u"WatermarkList";

void L_Rewrite(LPCWSTR key, LPCWSTR value) {
    WritePrivateProfileStringW(kWatermarkSection, key, nullptr, kUserIni);
    WritePrivateProfileStringW(kWatermarkSection, key, value, kUserIni);
}
}  // namespace

void SetWMK_Read(LPCWSTR destIniPath) {
    INT numDefine = ZXProfileInt(kListSection, u"numDefine", 0, destIniPath);
    if (numDefine <= 0) return;
    std::vector<WCHAR> list(ZX_ITEMBUF), value(ZX_ITEMBUF);
    ZXProfileString(kListSection, u"WatermarkEntry", u"", list.data(), ZX_ITEMBUF, destIniPath);

    std::vector<std::u16string> predefined;
    LPWSTR cur = list.data();
    for (INT i = 0; i < numDefine && *cur; ++i) {
        UINT id = GetItemUINT(cur, u',');
        WCHAR src[16], dst[16];
        wsprintfW(src, u"WMK%d", INT(id));
        wsprintfW(dst, u"W%07lu", id);
        // A predefined id without its record is left alone rather than deleting the user's.
        if (ZXGetKeyString(kListSection, src, value.data(), ZX_ITEMBUF, destIniPath)) {
            L_Rewrite(dst, value.data());
            predefined.emplace_back(dst);
        }
        if (*cur != u',') break;
        ++cur;
    }

    // Every other watermark is written again behind the predefined ones.
    std::vector<WCHAR> keys(ZX_ITEMBUF * 8);
    DWORD n = GetPrivateProfileStringW(kWatermarkSection, nullptr, u"", keys.data(), DWORD(keys.size()), kUserIni);
    std::vector<std::u16string> others;
    for (DWORD i = 0; i < n && keys[i];) {
        std::u16string k(&keys[i]);
        i += DWORD(k.size()) + 1;
        bool isPredefined = false;
        for (const auto& p : predefined) isPredefined = isPredefined || ZXlstrcmpi(p.c_str(), k.c_str()) == 0;
        if (!isPredefined) others.push_back(k);
    }
    for (const auto& k : others) {
        GetPrivateProfileStringW(kWatermarkSection, k.c_str(), u"", value.data(), ZX_ITEMBUF, kUserIni);
        L_Rewrite(k.c_str(), value.data());
    }
}
