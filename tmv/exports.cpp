// The density exports: the printer's density-sensor text and the result bits of the road taken.
#include "tmv.h"

// C linkage keeps the names unmangled, so a caller can look them up by plain name.
#define TMV_EXPORT extern "C" __attribute__((visibility("default")))

TMV_EXPORT DWORD TMV_GetSensorDensityA(LPCSTR printerName, LPSTR text, DWORD jobId) {
    return TmvGetSensorDensity(printerName, text, jobId);
}

TMV_EXPORT DWORD TMV_GetSensorDensityW(LPCWSTR printerName, LPSTR text, DWORD jobId) {
    // A null name stays null so that TmvOpenPrinter refuses it; narrowing would turn it into an
    // empty name.
    if (!printerName) return TmvGetSensorDensity(nullptr, text, jobId);
    char name[TMV_NAME_SIZE];
    TmvNarrow(printerName, name, sizeof name);
    return TmvGetSensorDensity(name, text, jobId);
}

TMV_EXPORT DWORD TMV_GetSensorDensity_hPrinterW(HANDLE printer, LPCWSTR printerName, LPSTR text, DWORD jobId) {
    // Without a name the local roads get an empty string, never null.
    char name[TMV_NAME_SIZE] = {};
    if (printerName) TmvNarrow(printerName, name, sizeof name);
    return TmvGetSensorDensityForHandle(printer, name, text, jobId);
}
