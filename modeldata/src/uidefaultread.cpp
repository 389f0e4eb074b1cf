// The UI default table of a model: one pass over the model INI, one over the custom model INI.
#include <algorithm>
#include <cstring>
#include <vector>

#include "profileio.h"
#include "uidefaultkeys.h"
#include "zr/model/datafile.h"
#include "zr/model/iniitems.h"
#include "zr/model/inireaders.h"
#include "zr/model/lookups.h"
#include "zr/model/userpaper.h"

using namespace zr::model;

namespace {

void L_ReadIntKey(UIDefault& t, const UIDefault& defaults, const UDKey& k, const PInfo& info, LPCWSTR ini,
                  bool customPass) {
    const long long def = UDGetValue(defaults, k);
    switch (k.kind) {
        case UDKind::SourceCover: {
            // The INI holds a source index. The defaults table already holds a source id, so it
            // must not be read back as an index: a pass without the key keeps it.
            WCHAR probe[16];
            if (ZXGetKeyString(k.section, k.key, probe, 16, ini)) {
                UDSetValue(t, k, GetSourceID(&info, ZXProfileInt(k.section, k.key, 0, ini)));
            } else if (!customPass) {
                UDSetValue(t, k, GetSourceID(&info, INT(k.builtin)));
            } else {
                UDSetValue(t, k, def);
            }
            break;
        }
        case UDKind::JobType:
            ZXProfileInt(k.section, k.key, INT(def), ini);
            UDSetValue(t, k, 0);
            break;
        case UDKind::SpoolEMF: {
            INT v = ZXProfileInt(k.section, k.key, INT(def), ini);
            // Stored settings rely on the custom pass storing this flag inverted.
            UDSetValue(t, k, customPass ? (v != 1 ? 1 : 0) : v);
            break;
        }
        default: UDSetValue(t, k, ZXProfileInt(k.section, k.key, INT(def), ini)); break;
    }
}

void L_ReadStringKey(UIDefault& t, const UIDefault& defaults, const UDKey& k, LPCWSTR ini, bool customPass) {
    std::vector<WCHAR> buf(ZX_ITEMBUF);
    const bool present = ZXGetKeyString(k.section, k.key, buf.data(), ZX_ITEMBUF, ini);
    LPWSTR cur = buf.data();
    if (k.kind == UDKind::StrItem) {
        if (present) {
            ZXCopyString(t.UDszFont, GetItemStr(cur, u','));
        } else if (!customPass) {
            ZXCopyString(t.UDszFont, defaults.UDszFont, 32);
        }
        return;
    }
    if (present) {
        UDSetValue(t, k, GetItemUINT(cur, u','));
    } else if (!customPass) {
        UDSetValue(t, k, UDGetValue(defaults, k));
    }
}

void L_AfterFont(UIDefault& t) {
    WCHAR dest[ZX_PATH];
    GetShimukeIniFileName(dest, TRUE);
    SetWMK_Read(dest);
    ZXCopyString(t.DestIniPath, dest);
}

void L_CopyKeyless(UIDefault& t, const UIDefault& defaults) {
    BYTE* dst = reinterpret_cast<BYTE*>(&t);
    const BYTE* src = reinterpret_cast<const BYTE*>(&defaults);
    for (const UDKeyless& e : kUIDefaultKeyless) std::copy(src + e.offset, src + e.offset + e.size, dst + e.offset);
    t.szBuiltin440[19] = 0;
}

}  // namespace

void UIDefaultData_Read(UDDetailTBL* record, LPCWSTR modelName, LPCWSTR ini, const UIDefault* defaults,
                        INT customPass) {
    // The defaults may be the record's own table (the custom pass): read from a copy.
    const UIDefault base = *defaults;
    UIDefault& t = record->UIDef;
    const PInfo& info = record->Info;
    // Bytes without an entry are zero in a rebuilt table.
    if (!customPass) std::memset(static_cast<void*>(&t), 0, sizeof t);

    ZXCopyString(t.ModelName, modelName);
    t.DefPaperID = GetDefaultPaperID(&info);
    GetDefaultPaperSizeMM10(&info, &t.DefPaperWidth, &t.DefPaperLength);

    for (const UDKey& k : kUIDefaultKeys) {
        switch (k.kind) {
            case UDKind::AfterFont: L_AfterFont(t); break;
            case UDKind::UIntItem:
            case UDKind::StrItem: L_ReadStringKey(t, base, k, ini, customPass != 0); break;
            default: L_ReadIntKey(t, base, k, info, ini, customPass != 0); break;
        }
    }
    L_CopyKeyless(t, base);
}
