// Four private settings mirrored in the printer's data, so that every user of the printer
// sees the installed options.
#include <array>
#include <cstring>

#include "zr/model/services.h"
#include "zr/spooler.h"

namespace {
// Copies four 16-bit private settings to and from the printer's data as DWORD values.
// SetDeviceOption writes them, and GetDeviceOption reads them into the DEVMODE; when a value is
// absent or not four bytes long, it writes the DEVMODE's settings out instead. One table of names,
// offsets and masks drives both directions.
struct OptionValue {
    const char16_t* name;
    size_t offset;  // private field (int16)
    DWORD mask;
};
// The mask limits what is taken back: a stored DeviceOption of 0xFF is read as 0x2B.
constexpr std::array<OptionValue, 4> kOptions{{
    {u"DeviceOption", offsetof(ZXPRIVATEDM, DeviceOption), 0x2B},
    {u"SourceOption", offsetof(ZXPRIVATEDM, SourceOption), 0xFFFF},
    {u"EnvDocContents", offsetof(ZXPRIVATEDM, EnvDocContents), 0xFFFF},
    {u"EnvWarningDisplay", offsetof(ZXPRIVATEDM, EnvWarningDisplay), 0xFFFF},
}};

SHORT L_Field(const ZXDEVMODE* dm, size_t offset) {
    SHORT v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(&dm->dmPrivate) + offset, sizeof v);
    return v;
}
void L_SetField(ZXDEVMODE* dm, size_t offset, WORD v) {
    std::memcpy(reinterpret_cast<BYTE*>(&dm->dmPrivate) + offset, &v, sizeof v);
}
}  // namespace

DWORD SetDeviceOption(HANDLE hPrinter, const ZXDEVMODE* dm) {
    DWORD result = ERROR_INVALID_PARAMETER;
    for (const OptionValue& o : kOptions) {
        DWORD v = DWORD(INT(L_Field(dm, o.offset)));  // sign-extended
        result = SetPrinterDataW(hPrinter, const_cast<LPWSTR>(o.name), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
    }
    return result;
}

DWORD GetDeviceOption(HANDLE hPrinter, ZXDEVMODE* dm) {
    DWORD last = 0;
    for (const OptionValue& o : kOptions) {
        DWORD v = 0, type = 0, needed = 0;
        // Options read before the failing one are already in dm and are written back together with
        // the remaining fields.
        if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(o.name), &type, reinterpret_cast<LPBYTE>(&v), 4, &needed) !=
                ERROR_SUCCESS ||
            needed != 4)
            return SetDeviceOption(hPrinter, dm);
        // The cut to 16 bits undoes the sign extension: -1 is stored as 0xFFFFFFFF and returns as
        // 0xFFFF, which is -1 again.
        L_SetField(dm, o.offset, WORD(v & o.mask));
        last = v;
    }
    return last;
}
