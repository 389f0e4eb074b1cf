// Finding the USB printing-class device of a port: through the USB device interfaces and the
// registry's device keys, or through the printing interfaces and their "Port Number".
#include <vector>

#include "usb_port.h"

namespace {

// Given a port name, finds a present USB interface that belongs to it and returns an open handle
// together with the interface path. The first pass takes each path of the device interface class
// and checks it against the registry, by one rule on the NT family and another on Windows 9x. If
// that pass opens nothing, or is left out on the first edition of Windows 98, a second pass
// matches printing interfaces by their stored number. Both passes run through one enumeration
// routine that stops at the first handle its callback returns, so a matching device that cannot be
// opened does not end the search.
constexpr char16_t kEnumUsbNt[] = u"System\\CurrentControlSet\\Enum\\USB\\";
constexpr char16_t kEnumUsbPrint[] = u"System\\CurrentControlSet\\Enum\\USBPRINT";
constexpr char16_t kEnumUsb9x[] = u"Enum\\USB";
constexpr char16_t kPrintingService[] = u"usbprint";
constexpr char16_t kPrintingDesc[] = u"USB Printing Support";
constexpr char16_t kRootHub[] = u"ROOT_HUB";
constexpr BYTE kSkippedPortNumber = 48;

bool readString(HKEY root, const std::u16string& key, const char16_t* name, std::u16string& value) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    WCHAR buf[512] = {};
    DWORD type = 0;
    // One WCHAR of the zeroed buffer is held back, so text stored without a terminator still ends
    // in a zero. A longer value makes the query fail and leaves the caller's string untouched.
    DWORD size = sizeof buf - sizeof(WCHAR);
    LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    value = buf;
    return true;
}

std::vector<std::u16string> subkeysOf(const std::u16string& key) {
    std::vector<std::u16string> names;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        // Reset on each pass, because the call replaces the buffer size with the length of the
        // name it returned. Registry key names have at most 255 characters, so 256 leaves room for
        // the terminator.
        DWORD n = 256;
        if (RegEnumKeyExW(k, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, n);
    }
    RegCloseKey(k);
    return names;
}

bool equalNoCase(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

OSVERSIONINFOW version() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    GetVersionExW(&v);
    return v;
}

// On Windows 9x the high word of the build number repeats the major and minor version, so only the
// low word is compared: 0x040A07CE masks to 0x07CE, which is 1998.
bool isWin98FirstEdition(const OSVERSIONINFOW& v) {
    return v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && v.dwMajorVersion == 4 && v.dwMinorVersion == 10 &&
           (v.dwBuildNumber & 0xFFFF) == 1998;
}

// NT family: the device id and instance fields of the path name the device node, which must be
// served by the printing-class driver; its child under USBPRINT carries the port.
bool ntPathIsPort(const std::u16string& path, const std::u16string& port) {
    std::vector<std::u16string> fields;
    size_t start = 0;
    for (size_t hash; (hash = path.find(u'#', start)) != std::u16string::npos; start = hash + 1)
        fields.push_back(path.substr(start, hash - start));
    fields.push_back(path.substr(start));
    if (fields.size() < 3) return false;
    std::u16string node = kEnumUsbNt + fields[1] + u"\\" + fields[2];
    std::u16string service, prefix;
    if (!readString(HKEY_LOCAL_MACHINE, node, u"Service", service) || !equalNoCase(service, kPrintingService)) return false;
    if (!readString(HKEY_LOCAL_MACHINE, node, u"ParentIdPrefix", prefix)) return false;
    // The path does not tell the USBPRINT model key, so each one is tried. The child's name is
    // built from the parent's prefix and the port: 6&1a2b and USB001 give 6&1a2b&USB001. A model
    // without that child fails the read and the loop moves on.
    for (const std::u16string& model : subkeysOf(kEnumUsbPrint)) {
        std::u16string params = std::u16string(kEnumUsbPrint) + u"\\" + model + u"\\" + prefix + u"&" + port +
                                u"\\Device Parameters";
        std::u16string portName;
        if (readString(HKEY_LOCAL_MACHINE, params, u"PortName", portName) && equalNoCase(portName, port)) return true;
    }
    return false;
}

// Windows 9x: the device node with the printing-class description, the port and the symbolic
// name of this path.
bool win9xPathIsPort(const std::u16string& path, const std::u16string& port) {
    // The part from the first digit on is what can be compared with the registry's symbolic name,
    // since the two begin differently. A path without a digit matches nothing.
    size_t digit = path.find_first_of(u"0123456789");
    if (digit == std::u16string::npos) return false;
    std::u16string tail = path.substr(digit);
    for (const std::u16string& device : subkeysOf(kEnumUsb9x)) {
        if (equalNoCase(device, kRootHub)) continue;
        std::u16string deviceKey = std::u16string(kEnumUsb9x) + u"\\" + device;
        for (const std::u16string& instance : subkeysOf(deviceKey)) {
            std::u16string node = deviceKey + u"\\" + instance;
            std::u16string desc, portName, symbolic;
            if (!readString(HKEY_LOCAL_MACHINE, node, u"DeviceDesc", desc) || !equalNoCase(desc, kPrintingDesc)) continue;
            if (!readString(HKEY_LOCAL_MACHINE, node, u"PortName", portName) || !equalNoCase(portName, port)) continue;
            if (!readString(HKEY_LOCAL_MACHINE, node, u"SymbolicName", symbolic)) continue;
            size_t first = symbolic.find(u'\\');
            size_t second = first == std::u16string::npos ? first : symbolic.find(u'\\', first + 1);
            if (second != std::u16string::npos && equalNoCase(symbolic.substr(second + 1), tail)) return true;
        }
    }
    return false;
}

bool interfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, std::u16string& path) {
    DWORD needed = 0;
    // This call is expected to fail; it only reports the size needed. If it reports none, needed
    // stays 0 and the check below refuses it.
    SetupDiGetDeviceInterfaceDetailW(set, data, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return false;
    auto* detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(GlobalAlloc(GPTR, needed));
    if (!detail) return false;
    // The API wants the size of the fixed structure here, not the size of the allocated block, and
    // rejects other values.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    bool ok = SetupDiGetDeviceInterfaceDetailW(set, data, detail, needed, nullptr, nullptr) != FALSE;
    // DevicePath lies inside the block, so it is copied before the block is freed.
    if (ok) path = detail->DevicePath;
    GlobalFree(detail);
    return ok;
}

HANDLE openDevice(const std::u16string& path) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Walks the present interfaces of a class until pick opens one.
template <typename Pick>
HANDLE searchClass(const GUID* interfaceClass, Pick pick) {
    HDEVINFO set = SetupDiGetClassDevsW(interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    HANDLE device = INVALID_HANDLE_VALUE;
    // Ends when pick returns a handle or when the enumeration fails, which includes running out of
    // interfaces. The set is destroyed afterwards, so pick must read what it needs from it during
    // the call.
    for (DWORD i = 0; device == INVALID_HANDLE_VALUE; ++i) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, interfaceClass, i, &data)) break;
        device = pick(set, &data);
    }
    SetupDiDestroyDeviceInfoList(set);
    return device;
}

// The port name a printing interface's "Port Number" gives ("" when it gives none).
std::u16string portOfInterface(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data) {
    HKEY key = SetupDiOpenDeviceInterfaceRegKey(set, data, 0, KEY_READ);
    // This function reports failure as INVALID_HANDLE_VALUE, not as a null key.
    if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) return u"";
    BYTE value[4] = {};
    DWORD size = sizeof value;
    LONG rc = RegQueryValueExW(key, u"Port Number", nullptr, nullptr, value, &size);
    RegCloseKey(key);
    // Only the first byte counts as the number. A value longer than four bytes fails the query and
    // also gives "".
    if (rc != ERROR_SUCCESS || size == 0 || value[0] == kSkippedPortNumber) return u"";
    WCHAR name[16];
    // Pads to three digits: 1 gives USB001 and 255 gives USB255, well within the buffer.
    wsprintfW(name, u"%s%03u", u"USB", static_cast<UINT>(value[0]));
    return name;
}

}  // namespace

// On success the caller receives both the open handle and the path; every failure returns
// INVALID_HANDLE_VALUE with *devicePath null.
HANDLE FindUsbDevicePath(LPCWSTR portName, LPWSTR* devicePath) {
    *devicePath = nullptr;
    std::u16string port = PortWithoutColon(portName);
    OSVERSIONINFOW v = version();
    bool nt = v.dwPlatformId == VER_PLATFORM_WIN32_NT;
    std::u16string found;
    auto openAs = [&](const std::u16string& path) {
        HANDLE device = openDevice(path);
        // Recorded only after a successful open, so found is the path of the device that is
        // returned.
        if (device != INVALID_HANDLE_VALUE) found = path;
        return device;
    };
    HANDLE device = INVALID_HANDLE_VALUE;
    if (!isWin98FirstEdition(v)) {
        device = searchClass(ZrUsbDeviceInterfaceClass(), [&](HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data) {
            std::u16string path;
            if (!interfacePath(set, data, path)) return INVALID_HANDLE_VALUE;
            bool match = nt ? ntPathIsPort(path, port) : win9xPathIsPort(path, port);
            return match ? openAs(path) : INVALID_HANDLE_VALUE;
        });
    }
    if (device == INVALID_HANDLE_VALUE) {
        device = searchClass(ZrUsbPrintingInterfaceClass(), [&](HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data) {
            std::u16string path;
            // The port is compared first, so path details are fetched only for a match. Unlike the
            // registry comparisons, this one is case-sensitive.
            if (lstrcmpW(portOfInterface(set, data).c_str(), port.c_str()) != 0) return INVALID_HANDLE_VALUE;
            return interfacePath(set, data, path) ? openAs(path) : INVALID_HANDLE_VALUE;
        });
    }
    if (device == INVALID_HANDLE_VALUE) return device;
    *devicePath = CopyText(found.c_str());
    // Without a path the result would be incomplete, so the handle is closed rather than leaked.
    if (*devicePath == nullptr) {
        CloseHandle(device);
        return INVALID_HANDLE_VALUE;
    }
    return device;
}
