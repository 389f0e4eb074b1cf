// The sensor-density client's inner interface: result bits, the printer information it works
// on, and the roads to the printer.
#pragma once

#include <string>

#include "zr/tmvresult.h"
#include "zrwin.h"
#include "zr/spooler.h"


// The caller's text buffer holds at least this many bytes; texts are cut to one less.
constexpr DWORD TMV_TEXT_SIZE = 512;
constexpr DWORD TMV_NAME_SIZE = 512;

constexpr DWORD TMV_PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x800;

// What the roads need of PRINTER_INFO_2, as ANSI text (each cut to its buffer and terminated).
struct TmvPrinterInfo {
    char serverName[TMV_NAME_SIZE];  // empty: a local printer
    char shareName[TMV_NAME_SIZE];
    char portName[TMV_NAME_SIZE];
    DWORD attributes;
};

extern HMODULE gTmvModule;

// printer.cpp: the spooler calls of the roads, on ANSI names.
// Opens with access, else with fallbackAccess (0: no defaults).
BOOL TmvOpenPrinter(LPCSTR printerName, HANDLE* printer, DWORD access, DWORD fallbackAccess);
BOOL TmvReadPrinterInfo(HANDLE printer, TmvPrinterInfo* info);
DWORD TmvGetPrinterData(HANDLE printer, LPCSTR valueName, BYTE* data, DWORD size, DWORD* needed);
DWORD TmvSetPrinterData(HANDLE printer, LPCSTR valueName, DWORD type, const BYTE* data, DWORD size);
DWORD TmvStartTmvJob(HANDLE printer);
BOOL TmvWriteTmvRequest(HANDLE printer);
BOOL TmvIsNtFamily();
// Text into a buffer of size bytes: cut to size - 1 and always terminated.
void TmvCopyText(char* dest, DWORD size, const char* src, DWORD length);
void TmvNarrow(LPCWSTR s, char* out, DWORD size);
std::u16string TmvWide(LPCSTR s);

// An export of a module as the function type it has.
template <typename F>
F TmvProc(HMODULE module, LPCSTR name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// density.cpp
DWORD TmvGetSensorDensity(LPCSTR printerName, char* text, DWORD jobId);
DWORD TmvGetSensorDensityForHandle(HANDLE printer, LPCSTR printerName, char* text, DWORD jobId);
BOOL TmvOtherJobPrinting(HANDLE printer, DWORD jobId);

// netroad.cpp
typedef BOOL (*TmvGetIPAddressFn)(LPCSTR printerName, LPSTR address, DWORD size);
typedef INT (*TmvReadPrinterOptionItemFlag32Fn)(LPCSTR printerName, LPVOID reserved1, LPVOID reserved2,
                                                 LPVOID reserved3, DWORD flags, LPCSTR itemName);
BOOL TmvQueryNetworkPrinter(HMODULE extension, HANDLE printer, LPCSTR printerName, LPCSTR address, char* text,
                            DWORD jobId);
BOOL TmvDeleteNetExtKey(LPCSTR address);

// usbroad.cpp
BOOL TmvQueryUsbPrinter(LPCSTR printerName, char* text, DWORD jobId);
BOOL TmvQueryUsbPrinterHandle(HANDLE printer, char* text, DWORD jobId);
// 0: the port's old answer is gone (or there was none); 1: no write access, and the old answer
// was read into text; -1: no write access and no old answer.
int TmvResetPortValue(LPCSTR portName, char* text);
BOOL TmvReadPortValue(LPCSTR portName, char* text);

// rpcclient.cpp
DWORD TmvQueryRemoteServer(const TmvPrinterInfo* info, char* text);
