// The item reader of the user paper and watermark lists, and the merge of the destination
// INI's predefined papers into the user INI.
#include <climits>
#include <string>
#include <vector>

#include "profileio.h"
#include "zr/model/datafile.h"
#include "zr/model/userpaper.h"

using namespace zr::model;

namespace {
// Texts of the library's string resources 2102 (the user INI, a bare name, so it lives in the
// Windows directory), 2103 (section), 2105, 2106 and 2107 (keys).
constexpr WCHAR kUserIni[] = u"ZRLB.INI";
constexpr WCHAR kSection[] = u"UserDefPaper";
constexpr WCHAR kNumDefine[] = u"numDefine";
constexpr WCHAR kPaperEntry[] = u"PaperEntry";
constexpr int kListChars = 512;
constexpr int kValueChars = 256;

// The ids of a list (each followed by a comma), at most max of them; an id without a comma
// after it ends the list.
std::vector<INT> L_Ids(LPCWSTR list, INT max) {
    std::vector<INT> ids;
    for (LPCWSTR cur = list; *cur && INT(ids.size()) < max;) {
        INT id = 0;
        cur += StrGetItemInt(cur, &id);
        ids.push_back(id);
        if (*cur != u',') break;
        ++cur;
    }
    return ids;
}
}  // namespace

INT StrGetItemInt(LPCWSTR text, INT* result) {
    *result = 0;
    INT n = 0;
    for (; text[n] && text[n] != u','; ++n) {
        if (text[n] < u'0' || text[n] > u'9') break;
        const INT digit = text[n] - u'0';
        // Lists come from INI files any user may write: saturate instead of overflowing.
        *result = *result > (INT_MAX - digit) / 10 ? INT_MAX : *result * 10 + digit;
    }
    return n;
}

void SetUDP_Read() {
    WCHAR dest[ZX_PATH];
    if (!GetShimukeIniFileName(dest, TRUE)) return;
    INT numDefine = ZXProfileInt(kSection, kNumDefine, 0, dest);
    if (numDefine <= 0) return;
    std::vector<WCHAR> destList(kListChars), userList(kListChars), value(kValueChars);
    ZXProfileString(kSection, kPaperEntry, u"", destList.data(), kListChars, dest);
    INT userNum = ZXProfileInt(kSection, kNumDefine, 0, kUserIni);
    ZXProfileString(kSection, kPaperEntry, u"", userList.data(), kListChars, kUserIni);

    std::vector<INT> ids = L_Ids(destList.data(), numDefine);
    for (INT id : ids) {
        WCHAR key[16];
        wsprintfW(key, u"Paper%d", id);
        ZXProfileString(kSection, key, u"", value.data(), kValueChars, dest);
        WritePrivateProfileStringW(kSection, key, value.data(), kUserIni);
    }

    std::u16string merged(destList.data());
    if (!merged.empty() && merged.back() != u',') merged += u',';
    std::vector<INT> all = L_Ids(merged.c_str(), 0x7FFF);
    for (INT id : L_Ids(userList.data(), userNum > 0 ? userNum : 0x7FFF)) {
        bool known = false;
        for (INT d : all) known = known || d == id;
        if (known) continue;
        WCHAR item[16];
        wsprintfW(item, u"%d,", id);
        merged += item;
        all.push_back(id);
    }
    WCHAR count[16];
    wsprintfW(count, u"%d", INT(all.size()));
    WritePrivateProfileStringW(kSection, kPaperEntry, merged.c_str(), kUserIni);
    WritePrivateProfileStringW(kSection, kNumDefine, count, kUserIni);
}
