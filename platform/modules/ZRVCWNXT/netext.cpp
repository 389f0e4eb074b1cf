// Stand-in for the maker's network extension: tells network printers by their scripted address
// and, asked for the printer's option items, stores the scripted answer in the registry under
// that address, as the real extension does after asking the printer.
#include <cstring>
#include <string>

#include "zrmod/netext.h"
#include "zrwin.h"

#define NETEXT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The counter lives in zrnetextstate, so it survives the module being unloaded. Returning FALSE on
// attach would make the load fail.
BOOL NetExtEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) zrnetext::CountLoad();
    return TRUE;
}

#ifndef ZRVCWNXT_WITHOUT_READITEM
// One byte becomes one UTF-16 unit. Reading it as unsigned char keeps 0xE9 at 0x00E9; a signed
// char would turn it into 0xFFE9.
std::u16string Wide(const std::string& s) {
    std::u16string w;
    for (unsigned char c : s) w += char16_t(c);
    return w;
}

void StoreValue(const zrnetext::PrinterScript& script) {
    std::u16string path = u"SOFTWARE\\Qeldata\\QEL Network Extension\\Printers\\" + Wide(script.address);
    HKEY key = nullptr;
    // Opens the key or creates it if missing; on failure nothing is stored and the caller is not
    // told.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    std::u16string value = Wide(script.value);
    // The size is in bytes and counts the terminating null: three characters give (3 + 1) * 2 = 8.
    RegSetValueExW(key, u"Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}
#endif

}  // namespace

ZR_DLL_ENTRY(NetExtEntry)

#ifndef ZRVCWNXT_WITHOUT_GETIPADDRESS
NETEXT_EXPORT BOOL GetIPAddress(LPCSTR printerName, LPSTR address, DWORD size) {
    // Recorded before any check, so calls for unknown printers or with a null name are logged too.
    zrnetext::Call call;
    call.function = "GetIPAddress";
    call.printer = printerName ? printerName : "";
    call.size = size;
    zrnetext::Record(call);
    zrnetext::PrinterScript script;
    if (!zrnetext::Find(call.printer, script) || !script.network || !address || size == 0) return FALSE;
    // size is at least 1 here, so size - 1 cannot wrap. With a size of 8, a longer address is cut
    // to 7 characters plus the terminator.
    size_t n = script.address.size() < size - 1 ? script.address.size() : size - 1;
    std::memcpy(address, script.address.data(), n);
    address[n] = '\0';
    return TRUE;
}
#endif

#ifndef ZRVCWNXT_WITHOUT_READITEM
NETEXT_EXPORT INT ReadPrinterOptionItemFlag32(LPCSTR printerName, LPVOID reserved1, LPVOID reserved2,
                                              LPVOID reserved3, DWORD flags, LPCSTR itemName) {
    zrnetext::Call call;
    call.function = "ReadPrinterOptionItemFlag32";
    call.printer = printerName ? printerName : "";
    call.reserved[0] = reinterpret_cast<uintptr_t>(reserved1);
    call.reserved[1] = reinterpret_cast<uintptr_t>(reserved2);
    call.reserved[2] = reinterpret_cast<uintptr_t>(reserved3);
    call.flags = flags;
    call.item = itemName ? itemName : "";
    zrnetext::Record(call);
    zrnetext::PrinterScript script;
    if (!zrnetext::Find(call.printer, script)) return 0;
    // An empty address is left out, as its path would name the Printers key itself.
    if (script.writesValue && !script.address.empty()) StoreValue(script);
    return script.readAnswer;
}
#endif
