// The default DEVMODE of a printer, and its driver's data file, through the spooler.
#include <vector>

#include "profileio.h"
#include "zr/model/datafile.h"
#include "zr/model/devmode.h"
#include "zr/spooler.h"

using namespace zr::model;

namespace {
// The driver (or printer) information of a level in a buffer sized by a first call.
template <class Query>
std::vector<BYTE> L_Query(Query query) {
    DWORD needed = 0;
    query(nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buf(needed);
    if (!query(buf.data(), needed, &needed)) return {};
    return buf;
}

std::vector<BYTE> L_DriverInfo2(HANDLE hPrinter) {
    return L_Query([hPrinter](LPBYTE b, DWORD n, LPDWORD need) {
        return GetPrinterDriverW(hPrinter, nullptr, 2, b, n, need);
    });
}

// The name of the printer's driver: the printer interface asks the driver; the renderers ask
// the printer (level 2) where the spooler offers it, else the driver as well.
bool L_DriverName(HANDLE hPrinter, WCHAR (&name)[ZX_PATH]) {
    name[0] = 0;
#if defined(ZR_HAVE_GETPRINTERW)
    if constexpr (kRenderer) {
        std::vector<BYTE> b = L_Query([hPrinter](LPBYTE p, DWORD n, LPDWORD need) {
            return GetPrinterW(hPrinter, 2, p, n, need);
        });
        if (b.empty()) return false;
        ZXCopyString(name, reinterpret_cast<const PRINTER_INFO_2W*>(b.data())->pDriverName);
        return name[0] != 0;
    }
#endif
    std::vector<BYTE> b = L_DriverInfo2(hPrinter);
    if (b.empty()) return false;
    ZXCopyString(name, reinterpret_cast<const DRIVER_INFO_2W*>(b.data())->pName);
    return name[0] != 0;
}
}  // namespace

INT SetDefaultZXDEVMODE(ZXDEVMODE* out, LPCWSTR deviceName, HANDLE hPrinter) {
    WCHAR driver[ZX_PATH];
    if (!L_DriverName(hPrinter, driver)) return 0;
    return AllDefaultZXDEVMODE(out, GetPrinterInfo(driver), deviceName, driver);
}

void GETDATAFILENAME(HANDLE hPrinter, LPWSTR out) {
    out[0] = 0;
    std::vector<BYTE> b = L_DriverInfo2(hPrinter);
    if (!b.empty()) ZXCopyString(out, reinterpret_cast<const DRIVER_INFO_2W*>(b.data())->pDataFile, ZX_PATH);
}
