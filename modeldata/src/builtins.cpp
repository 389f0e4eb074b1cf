// The built-in printer information and UI default table, used where neither INI has a key.
#include <cstring>

#include "profileio.h"
#include "uidefaultkeys.h"
#include "zr/model/modelrecord.h"

using namespace zr::model;

namespace {
// Builds two constant fallback tables: printer information fixed at compile time, and a UI default
// table filled on first request by walking a key list. Each key gives an offset, width and
// signedness, which the get and set helpers use to reach a field without knowing its name.
constexpr PInfo MakePrinterInfoDefault() {
    PInfo p{};
    p.InfoType = 0;
    p.dwPrinterType = PRTYPE_ResidentFont | PRTYPE_Japan | PRTYPE_FontSubstitution;
    p.iLogoBmpID = 1;
    p.Paper.Default = 1;
    p.PaperInch.Default = 0;
    p.PaperMm.Default = 0;
    p.Source.Default = 0;
    p.PaperType.Default = 0;
    p.Media.Default = 0;
    p.dwDefAvlMemory = 3696;
    p.wPPM = 18;
    p.wModelID = 32;
    p.wFinisherType = 0x1A01;  // "PUNCH.2__ + TRAY._2_45"
    // Slots 0 to 3 stand for quality indexes -4 to -1, so index -4 selects QualityTBL row 3 (600
    // dpi, option 2) and -1 selects row 0 (300 dpi).
    p.QualityType[0] = 3;
    p.QualityType[1] = 2;
    p.QualityType[2] = 1;
    p.QualityType[3] = 0;
    return p;
}
}  // namespace

constinit const PInfo PRINFOdefault_dummy = MakePrinterInfoDefault();
static_assert(MakePrinterInfoDefault().dwPrinterType == 0x806);

namespace zr::model {

// Sign matters on widening: two bytes 0xFFFF give -1 for a signed key and 65535 otherwise.
long long UDGetValue(const UIDefault& t, const UDKey& k) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&t) + k.offset;
    switch (k.width) {
        case 1: return k.isSigned ? (long long)(int8_t)p[0] : (long long)p[0];
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return k.isSigned ? (long long)(int16_t)v : (long long)v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return k.isSigned ? (long long)(int32_t)v : (long long)v;
        }
    }
}

// Values are cut to the field's width without a range check: 70000 stored in two bytes becomes
// 4464.
void UDSetValue(UIDefault& t, const UDKey& k, long long v) {
    BYTE* p = reinterpret_cast<BYTE*>(&t) + k.offset;
    switch (k.width) {
        case 1: p[0] = BYTE(v); break;
        case 2: {
            uint16_t w = uint16_t(v);
            std::memcpy(p, &w, 2);
            break;
        }
        case 4: {
            uint32_t w = uint32_t(v);
            std::memcpy(p, &w, 4);
            break;
        }
        default: break;  // strings are not numbers
    }
}

}  // namespace zr::model

const UIDefault& UIDefault_dummy() {
    static const UIDefault table = [] {
        UIDefault t{};
        for (const UDKey& k : kUIDefaultKeys) {
            // Skipped kinds keep the zeros from t{} unless set below.
            if (k.kind != UDKind::AfterFont && k.kind != UDKind::StrItem) UDSetValue(t, k, k.builtin);
        }
        ZXCopyString(t.UDszFont, u"Arial");
        t.wBuiltin610 = 128;
        t.wBuiltin612 = 128;
        return t;
    }();
    return table;
}
