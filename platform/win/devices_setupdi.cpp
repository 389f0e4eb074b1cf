// Device-interface discovery over the fake USB printers, their interface paths and the registry
// keys Windows keeps for them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zr/devices.h"
#include "zr/error.h"
#include "zr/handles.h"
#include "zr/registry.h"
#include "zr/system.h"

namespace {

using zr::usbdev::PrinterFacts;

// Answers SetupAPI device-interface queries from the fake printer list and writes the registry
// keys that go with those printers. SetupDiGetClassDevsW takes a snapshot of the matching printers
// into a DevInfoList and hands it out behind a handle. SetupDiEnumDeviceInterfaces then stores an
// entry's index in the caller's Reserved field, and the detail and registry-key calls use that
// index to find the entry again, so a caller must enumerate first. WritePrinterKeys and the
// snapshot build the interface key path with the same helper, so the key that is written is the
// one opened later.
constexpr GUID kUsbDeviceClass = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID kUsbPrintingClass = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

constexpr char16_t kEnumUsbNt[] = u"System\\CurrentControlSet\\Enum\\USB\\";
constexpr char16_t kEnumUsbPrint[] = u"System\\CurrentControlSet\\Enum\\USBPRINT\\";
constexpr char16_t kEnumUsb9x[] = u"Enum\\USB\\";
constexpr char16_t kDeviceClasses[] = u"System\\CurrentControlSet\\Control\\DeviceClasses\\";

// A bytewise compare is exact here because a GUID is 4 + 2 + 2 + 8 bytes with no padding between
// its fields.
bool sameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Widens byte by byte without decoding, so the text must be plain 7-bit ASCII.
std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

template <typename... Args>
std::u16string format(const char* fmt, Args... args) {
    // snprintf cuts longer text off at 159 characters. Callers append serial numbers and ports
    // outside format(), so text of unknown length never meets this limit.
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return ascii(buf);
}

// Lower-case hex in braces, 38 characters long: kUsbDeviceClass gives
// {a5dcbf10-6530-11d2-901f-00c04fb951ed}.
std::u16string guidText(const GUID& g) {
    return format("{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// The model name the printing-class driver files its child device under: the device ID's MDL
// field, blanks made underscores.
std::u16string modelKeyName(const std::string& deviceId) {
    size_t at = deviceId.find("MDL:");
    if (at == std::string::npos) return u"Printer";
    size_t end = deviceId.find(';', at);
    // Skips the four characters of "MDL:" and stops before the semicolon, or takes the rest when
    // there is none. For "MDL:LP 20;" at is 0 and end is 9, so 5 characters are taken and the
    // result is LP_20. A backslash is replaced too, because it would start another key level.
    std::string model = deviceId.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
    for (char& c : model)
        if (c == ' ' || c == '\\') c = '_';
    return model.empty() ? u"Printer" : ascii(model);
}

// Adding the printer number to a fixed base gives each number its own prefix: number 3 yields
// 6&2c40a3&0.
std::u16string parentIdPrefix(const PrinterFacts& p) { return format("6&%x&0", 0x2c40a0u + p.number); }

// Creates the key when it is absent and opens it otherwise. Failures are dropped without a word to
// the caller, so a value that could not be written shows up only when it is read.
void setString(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& value) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
    // REG_SZ sizes are in bytes and include the closing NUL: "usbprint" is stored as (8 + 1) * 2 =
    // 18 bytes.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(k);
}

void setDword(HKEY root, const std::u16string& key, const char16_t* name, DWORD value) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

// ---- Interface lists -----------------------------------------------------------------------------
struct InterfaceEntry {
    std::u16string path;
    // Relative to HKEY_LOCAL_MACHINE, and in the NT form even when path has the Windows 9x form.
    std::u16string keyPath;
    DWORD flags = 0;
};
// Snapshot behind one HDEVINFO. The entries are not changed after SetupDiGetClassDevsW fills them,
// which keeps the indexes given to callers valid even if a printer is plugged or unplugged
// meanwhile.
struct DevInfoList {
    GUID interfaceClass{};
    std::vector<InterfaceEntry> entries;
};

BOOL closeDevInfo(void* object) {
    delete static_cast<DevInfoList*>(object);
    return TRUE;
}
// The function-local static registers the kind once, on first use. Creating, looking up and
// detaching must all pass this same number.
DWORD devInfoKind() {
    static DWORD kind = ZrRegisterHandleKind("devinfo", closeDevInfo);
    return kind;
}

bool onWin9x() {
    OSVERSIONINFOW v{};
    // GetVersionExW needs the structure size filled in before the call. If the call fails, the
    // answer is false and the NT path form is used.
    v.dwOSVersionInfoSize = sizeof v;
    return GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

DevInfoList* listOf(HDEVINFO set) { return static_cast<DevInfoList*>(ZrHandleObject(set, devInfoKind())); }

// Turns the index that SetupDiEnumDeviceInterfaces left in Reserved back into its entry. The
// pointer refers into the list and lives only as long as the device information set does.
const InterfaceEntry* entryOf(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data) {
    DevInfoList* list = listOf(set);
    if (!list) return nullptr;
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved >= list->entries.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &list->entries[data->Reserved];
}

}  // namespace

namespace zr::usbdev {

// The USB device class fits every printer, whatever its driver. The printing class fits only those
// run by the standard printing-class driver.
bool HasInterface(const PrinterFacts& printer, const GUID& interfaceClass) {
    if (sameGuid(interfaceClass, kUsbDeviceClass)) return true;
    return sameGuid(interfaceClass, kUsbPrintingClass) && printer.driver == ZR_USB_PRINTING_CLASS;
}

std::u16string InterfacePath(const PrinterFacts& p, const GUID& interfaceClass, bool win9x) {
    if (win9x) return format("\\\\.\\%016u#", p.number) + guidText(interfaceClass);
    return format("\\\\?\\usb#vid_%04x&pid_%04x#", p.vendorId, p.productId) + p.serial + u"#" + guidText(interfaceClass);
}

std::u16string InterfaceKeyPath(const PrinterFacts& p, const GUID& interfaceClass) {
    std::u16string path = InterfacePath(p, interfaceClass, false);
    std::u16string mangled = u"##?#" + path.substr(4);
    return kDeviceClasses + guidText(interfaceClass) + u"\\" + mangled + u"\\#\\Device Parameters";
}

// Writes the keys of both Windows families whatever version is being reported, so a later change
// of version needs no rewrite.
void WritePrinterKeys(const PrinterFacts& p) {
    bool standard = p.driver == ZR_USB_PRINTING_CLASS;
    std::u16string prefix = parentIdPrefix(p);
    // Windows NT family: the USB device node, and the printing-class child with its port.
    std::u16string node = kEnumUsbNt + format("Vid_%04x&Pid_%04x\\", p.vendorId, p.productId) + p.serial;
    setString(HKEY_LOCAL_MACHINE, node, u"Service", standard ? u"usbprint" : u"zrusbprn");
    setString(HKEY_LOCAL_MACHINE, node, u"ParentIdPrefix", prefix);
    setString(HKEY_LOCAL_MACHINE, node, u"DeviceDesc", standard ? u"USB Printing Support" : u"ZR USB Printer");
    if (standard) {
        // The child's last key level joins the parent prefix and the port: prefix 6&2c40a3&0 and
        // port USB001 give 6&2c40a3&0&USB001.
        std::u16string child = kEnumUsbPrint + modelKeyName(p.deviceId) + u"\\" + prefix + u"&" + p.port;
        setString(HKEY_LOCAL_MACHINE, child + u"\\Device Parameters", u"PortName", p.port);
        // Stored under the very key that SetupDiOpenDeviceInterfaceRegKey opens for a
        // printing-class entry, so a caller can get from an interface path to its port number.
        setDword(HKEY_LOCAL_MACHINE, InterfaceKeyPath(p, kUsbPrintingClass), u"Port Number", p.portNumber);
    }
    // Windows 9x: one node with the port and the symbolic name of the device interface.
    std::u16string node9x = kEnumUsb9x + format("VID_%04X&PID_%04X\\", p.vendorId, p.productId) + p.serial;
    std::u16string path9x = InterfacePath(p, kUsbDeviceClass, true);
    setString(HKEY_LOCAL_MACHINE, node9x, u"DeviceDesc", standard ? u"USB Printing Support" : u"ZR USB Printer");
    setString(HKEY_LOCAL_MACHINE, node9x, u"PortName", p.port);
    setString(HKEY_LOCAL_MACHINE, node9x, u"SymbolicName", u"\\DosDevices\\" + path9x.substr(4));
}

}  // namespace zr::usbdev

ZRAPI const GUID* ZrUsbDeviceInterfaceClass(void) { return &kUsbDeviceClass; }
ZRAPI const GUID* ZrUsbPrintingInterfaceClass(void) { return &kUsbPrintingClass; }

// Handles interface lists of a single class only; the enumerator and window arguments are ignored.
// When no printer matches, the call still succeeds with an empty set, and the first enumeration
// reports the end.
ZRAPI HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR, HWND, DWORD Flags) {
    if (!ClassGuid || !(Flags & DIGCF_DEVICEINTERFACE) || (Flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return INVALID_HANDLE_VALUE;
    }
    auto* list = new DevInfoList;
    list->interfaceClass = *ClassGuid;
    bool win9x = onWin9x();
    for (const PrinterFacts& p : zr::usbdev::Printers()) {
        if (!zr::usbdev::HasInterface(p, *ClassGuid)) continue;
        // Unplugged printers are left out only when DIGCF_PRESENT is given. Otherwise they are
        // listed without SPINT_ACTIVE in their flags.
        if ((Flags & DIGCF_PRESENT) && !p.plugged) continue;
        list->entries.push_back({zr::usbdev::InterfacePath(p, *ClassGuid, win9x),
                                 zr::usbdev::InterfaceKeyPath(p, *ClassGuid), p.plugged ? SPINT_ACTIVE : 0u});
    }
    SetLastError(ERROR_SUCCESS);
    return ZrNewHandle(devInfoKind(), list);
}

ZRAPI BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    void* list = ZrDetachHandle(DeviceInfoSet, devInfoKind());
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<DevInfoList*>(list);
    return TRUE;
}

ZRAPI BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA, const GUID* InterfaceClassGuid,
                                       DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
    DevInfoList* list = listOf(DeviceInfoSet);
    if (!list) return FALSE;
    if (!InterfaceClassGuid || !DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // A class other than the one the set was made for looks like the end of the list, so the usual
    // loop until ERROR_NO_MORE_ITEMS still stops.
    if (!sameGuid(*InterfaceClassGuid, list->interfaceClass) || MemberIndex >= list->entries.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    DeviceInterfaceData->InterfaceClassGuid = list->interfaceClass;
    DeviceInterfaceData->Flags = list->entries[MemberIndex].flags;
    DeviceInterfaceData->Reserved = MemberIndex;
    return TRUE;
}

ZRAPI BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                            PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                            DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                            PSP_DEVINFO_DATA) {
    const InterfaceEntry* entry = entryOf(DeviceInfoSet, DeviceInterfaceData);
    if (!entry) return FALSE;
    // Bytes up to the start of DevicePath plus the path with its NUL. With DevicePath at offset 4,
    // a 60-character path needs 4 + 61 * 2 = 126 bytes. The size is reported before the buffer is
    // checked, so a first call with a null buffer can ask for it.
    DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                      (entry->path.size() + 1) * sizeof(WCHAR));
    if (RequiredSize) *RequiredSize = needed;
    if (DeviceInterfaceDetailData == nullptr || DeviceInterfaceDetailDataSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // cbSize holds the size of the fixed structure, not of the whole buffer, and the caller must
    // set it before the call.
    if (DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::memcpy(DeviceInterfaceDetailData->DevicePath, entry->path.c_str(), (entry->path.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

// Failure is INVALID_HANDLE_VALUE, not a null key, so callers must compare with that. Registry
// calls return their error code, which is why it is copied into the last error.
ZRAPI HKEY SetupDiOpenDeviceInterfaceRegKey(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                            DWORD, REGSAM samDesired) {
    const InterfaceEntry* entry = entryOf(DeviceInfoSet, DeviceInterfaceData);
    if (!entry) return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, entry->keyPath.c_str(), 0, samDesired, &key);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    return key;
}
