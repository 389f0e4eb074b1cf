// Time-outs, transfer size and pipe order of a handle, tunable per printer driver in the registry.
#include <array>

#include "usb_port.h"

namespace {

constexpr char16_t kPrintersKey[] = u"System\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr char16_t kSettingsVersion[] = u"1.0";
constexpr char16_t kCommonDriver[] = u"Common";
// Applies to the standard back end on Windows XP when no settings key could be opened.
constexpr DWORD kXpTransferBlockSize = 0x20000;

// Ties a registry value to its field and to a default for each back end, so one loop loads all
// settings.
struct SettingRow {
    const char16_t* name;
    DWORD UsbSettings::*field;
    DWORD standardDefault;
    DWORD vendorDefault;
};

// A new setting needs only a row here and its field in UsbSettings.
constexpr std::array<SettingRow, 9> kSettings = {{
    {u"PipeDirection", &UsbSettings::PipeDirection, 0, 0},
    {u"TransferBlockSize", &UsbSettings::TransferBlockSize, 4096, 0x80000},
    {u"WriteRetryTimeout", &UsbSettings::WriteRetryTimeout, 1000, 180000},
    {u"ReadRetryTimeout", &UsbSettings::ReadRetryTimeout, 5000, 5000},
    {u"ReadIntervalTimeout", &UsbSettings::ReadIntervalTimeout, 1000, 200},
    {u"DeviceIDReadTimeout", &UsbSettings::DeviceIDReadTimeout, 1000, 1000},
    {u"StatusCheckTimeout", &UsbSettings::StatusCheckTimeout, 1000, 1000},
    {u"DescriptorReadTimeout", &UsbSettings::DescriptorReadTimeout, 1000, 1000},
    {u"BusyCheck", &UsbSettings::BusyCheck, 1, 1},
}};

bool isWindowsXp() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    return GetVersionExW(&v) && v.dwMajorVersion == 5 && v.dwMinorVersion == 1;
}

// The "Printer Driver" value of a printer; false when it cannot be read.
bool driverNameOf(LPCWSTR printer, std::u16string& driver) {
    std::u16string key = std::u16string(kPrintersKey) + printer;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    WCHAR name[MAX_PATH] = {};
    DWORD type = 0;
    // One character is held back, so a value stored without a terminator still ends within the
    // zeroed buffer. A longer name makes the query fail.
    DWORD size = sizeof name - sizeof(WCHAR);
    LONG rc = RegQueryValueExW(k, u"Printer Driver", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_SZ || name[0] == 0) return false;
    driver = name;
    return true;
}

// No printer name selects the common settings, but a printer whose driver cannot be read gets
// null, not the common key. The caller closes the key.
HKEY openSettingsKey(LPCWSTR printer) {
    std::u16string driver = kCommonDriver;
    if (printer && *printer && !driverNameOf(printer, driver)) return nullptr;
    std::u16string key = u"Software\\Qeldata\\" + driver + u"\\ZRUSBACC\\" + kSettingsVersion + u"\\Settings";
    HKEY k = nullptr;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS ? k : nullptr;
}

// The value may already be overwritten when this returns false, for instance by a short text, so
// the caller must set it again.
bool readDword(HKEY k, const char16_t* name, DWORD* value) {
    DWORD type = 0;
    DWORD size = sizeof *value;
    return RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof *value;
}

}  // namespace

// The back end must be set in the handle before this call, since it selects the defaults.
void LoadUsbSettings(UsbPortHandle* h, LPCWSTR printerName) {
    bool standard = h->backEnd == kBackEndStandard;
    h->settings.WindowsXP = isWindowsXp() ? 1 : 0;
    HKEY k = openSettingsKey(printerName);
    for (const SettingRow& row : kSettings) {
        DWORD value = standard ? row.standardDefault : row.vendorDefault;
        // Puts the default back because a failed read may have left other bytes in value.
        if (k && !readDword(k, row.name, &value)) value = standard ? row.standardDefault : row.vendorDefault;
        // Chunks of no bytes would never finish a transfer.
        if (row.field == &UsbSettings::TransferBlockSize && value == 0)
            value = standard ? row.standardDefault : row.vendorDefault;
        h->settings.*row.field = value;
    }
    // An opened key that lacks TransferBlockSize leaves the table's default of 4096 in place, even
    // on Windows XP; only a missing key brings in the larger block.
    if (k) RegCloseKey(k);
    else if (standard && h->settings.WindowsXP) h->settings.TransferBlockSize = kXpTransferBlockSize;
}
