// Settings of the printer's registry key that the renderer reads once per PDEV.
#include <algorithm>

#include "platform.h"
#include "renderer.h"

DWORD Division = 0x80000;

namespace {

// A DWORD value, or the default when it cannot be read.
DWORD ReadDword(PDEV* p, LPCWSTR name, DWORD def) {
    DWORD type = 0, value = 0, needed = 0;
    if (RdGetPrinterData(p->hPrinter, name, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed) != 0)
        return def;
    return value;
}

// A string value into a buffer of chars characters: cut to the buffer, always terminated.
template <size_t N>
void ReadString(PDEV* p, LPCWSTR name, WCHAR (&out)[N]) {
    out[0] = 0;
    DWORD type = 0, needed = 0;
    if (RdGetPrinterData(p->hPrinter, name, &type, nullptr, 0, &needed) != 0 && needed == 0) return;
    DWORD size = std::min<DWORD>(needed, DWORD(sizeof out));
    if (size == 0) return;
    if (RdGetPrinterData(p->hPrinter, name, &type, reinterpret_cast<BYTE*>(out), size, &needed) != 0) {
        // The value is longer than the buffer: read it whole into a scratch block and cut it.
        if (needed <= size) {
            out[0] = 0;
            return;
        }
        auto* all = static_cast<WCHAR*>(RdAllocMem(needed + sizeof(WCHAR)));
        if (!all) {
            out[0] = 0;
            return;
        }
        if (RdGetPrinterData(p->hPrinter, name, &type, reinterpret_cast<BYTE*>(all), needed, &needed) == 0)
            for (size_t i = 0; i < N; ++i) out[i] = all[i];
        else
            out[0] = 0;
        RdFreeMem(all);
    }
    out[N - 1] = 0;
}

}  // namespace

void GetRegData(PDEV* p) {
    DWORD banding = ReadDword(p, u"Banding", 0);
    p->band.count = banding > 31 ? 0 : LONG(banding);
    DWORD division = ReadDword(p, u"Division", 0x80000);
    Division = (division < 0x10000 || division > 0x100000) ? 0x80000 : division;
    ReadString(p, u"DefaultFont", p->defaultFont);
    p->defaultFontSize = 0;
    for (const WCHAR* c = p->defaultFont; *c; ++c) p->defaultFontSize += sizeof(WCHAR);
    p->fallDownType = INT(ReadDword(p, u"FallDownType", 0));
    INT speed = INT(ReadDword(p, u"Speed", 1));
    p->speed = speed > 0 ? 1 : speed;
    p->drvComp = INT(ReadDword(p, u"DrvComp", 1));
    ReadString(p, kColorModuleValue, p->colorModule);
    ReadString(p, kCompressModuleValue, p->compressModule);
}
