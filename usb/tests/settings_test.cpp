// The nine USB settings: per-back-end defaults, registry overrides and the Windows XP rule.
#include <vector>

#include "../usb_port.h"
#include "printer_driver.h"
#include "zr/testing.h"

namespace {

// Checks the values LoadUsbSettings puts into a port handle for both back ends under different
// Windows versions and registry contents. The helpers write a printer's driver name and that
// driver's settings key, then load the settings and flatten them into a vector in a fixed order.
// Each test builds its expectation from a table of defaults, changes single positions and compares
// the whole vector, so a setting that changes unexpectedly fails too. Registry values and the
// Windows version must be set before the load they are meant to affect.
class SettingsTest : public zr::test::RootTest {
protected:
    static void SetDword(const std::u16string& key, const char16_t* name, DWORD value) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(k);
    }
    static void SetDriver(const char16_t* printer, const std::u16string& driver) {
        ASSERT_NO_FATAL_FAILURE(zr::usbtest::SetPrinterDriver(printer, driver));
    }
    static std::u16string Key(const std::u16string& driver) {
        return u"Software\\Qeldata\\" + driver + u"\\ZRUSBACC\\1.0\\Settings";
    }
    static std::vector<DWORD> Load(DWORD backEnd, LPCWSTR printer) {
        UsbPortHandle h{};
        h.backEnd = backEnd;
        LoadUsbSettings(&h, printer);
        const UsbSettings& s = h.settings;
        return {s.PipeDirection,         s.WindowsXP,          s.TransferBlockSize,
                s.WriteRetryTimeout,     s.ReadRetryTimeout,   s.ReadIntervalTimeout,
                s.DeviceIDReadTimeout,   s.StatusCheckTimeout, s.DescriptorReadTimeout,
                s.BusyCheck};
    }
};

using Values = std::vector<DWORD>;
// PipeDirection, WindowsXP, TransferBlockSize, WriteRetry, ReadRetry, ReadInterval, DeviceID,
// StatusCheck, DescriptorRead, BusyCheck.
const Values kStandard = {0, 0, 4096, 1000, 5000, 1000, 1000, 1000, 1000, 1};
// Differs from the standard defaults in three places: the block size, the write retry of 180000
// and the read interval of 200.
const Values kVendor = {0, 0, 0x80000, 180000, 5000, 200, 1000, 1000, 1000, 1};

// Takes the table by value, so the shared constants stay unchanged. Position 1 is the WindowsXP
// flag and position 2 the block size; the caller passes the size because it depends on the back
// end and on whether a settings key exists.
Values onXp(Values v, DWORD blockSize) {
    v[1] = 1;
    v[2] = blockSize;
    return v;
}

TEST_F(SettingsTest, DefaultsPerBackEndAndSystem) {
    // The machine starts as Windows XP.
    EXPECT_EQ(Load(kBackEndStandard, u"Missing"), onXp(kStandard, 0x20000));
    EXPECT_EQ(Load(kBackEndStandard, nullptr), onXp(kStandard, 0x20000));
    EXPECT_EQ(Load(kBackEndVendor, u"Missing"), onXp(kVendor, 0x80000));
    // Versions 5.0 and 5.2 lie on either side of XP's 5.1; both must give the plain table, with
    // the flag 0 and the standard block size back at 4096.
    ZrSetWindowsVersion(5, 0, 2195, VER_PLATFORM_WIN32_NT, nullptr);
    EXPECT_EQ(Load(kBackEndStandard, u"Missing"), kStandard);
    ZrSetWindowsVersion(5, 2, 3790, VER_PLATFORM_WIN32_NT, nullptr);
    EXPECT_EQ(Load(kBackEndStandard, nullptr), kStandard);
    ZrSetWindowsVersion(4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, nullptr);
    EXPECT_EQ(Load(kBackEndVendor, nullptr), kVendor);
}

TEST_F(SettingsTest, RegistryValuesOverrideDefaults) {
    SetDriver(u"Z3820 PCL", u"Qeldata Z3820");
    const std::u16string key = Key(u"Qeldata Z3820");
    const char16_t* names[] = {u"PipeDirection", u"TransferBlockSize", u"WriteRetryTimeout",
                               u"ReadRetryTimeout", u"ReadIntervalTimeout", u"DeviceIDReadTimeout",
                               u"StatusCheckTimeout", u"DescriptorReadTimeout", u"BusyCheck"};
    // The nine names receive 11 to 19 in order, so a value read into the wrong field shows up.
    // WindowsXP is not among them and keeps its detected 1, which is why expected has 1 between 11
    // and 12. The stored block size of 12 also wins over the XP size.
    DWORD value = 11;
    for (const char16_t* name : names) SetDword(key, name, value++);
    Values expected = {11, 1, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(Load(kBackEndStandard, u"Z3820 PCL"), expected);
    EXPECT_EQ(Load(kBackEndVendor, u"Z3820 PCL"), expected);
}

TEST_F(SettingsTest, PartialKeyKeepsTheOtherDefaults) {
    SetDriver(u"Z3820", u"Qeldata Z3820");
    SetDword(Key(u"Qeldata Z3820"), u"PipeDirection", 1);
    Values standard = onXp(kStandard, 4096);  // a key exists: no XP block size
    standard[0] = 1;
    EXPECT_EQ(Load(kBackEndStandard, u"Z3820"), standard);
    // The vendor block size is 0x80000 with or without a key, so only PipeDirection changes here.
    Values vendor = onXp(kVendor, 0x80000);
    vendor[0] = 1;
    EXPECT_EQ(Load(kBackEndVendor, u"Z3820"), vendor);

    // Values that are no 4-byte REG_DWORD, and a zero block size, take the defaults.
    HKEY k = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key(u"Qeldata Z3820").c_str(), 0, KEY_WRITE, &k);
    // The text "9" with its terminator takes exactly 4 bytes, the size of a DWORD, so only the
    // type can tell that the value must be ignored.
    RegSetValueExW(k, u"ReadRetryTimeout", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"9"), 4);
    RegCloseKey(k);
    SetDword(Key(u"Qeldata Z3820"), u"TransferBlockSize", 0);
    // PipeDirection is still 1 from above, and the rejected zero gives 4096 rather than 0x20000
    // because the key still exists.
    EXPECT_EQ(Load(kBackEndStandard, u"Z3820"), standard);
}

TEST_F(SettingsTest, CommonKeyWithoutPrinterName) {
    SetDword(Key(u"Common"), u"ReadIntervalTimeout", 333);
    // The common key counts as an existing key as well, so the block size is 4096 although the
    // system is XP.
    Values common = onXp(kStandard, 4096);
    common[5] = 333;
    // A null name and an empty one must both lead to the common key.
    EXPECT_EQ(Load(kBackEndStandard, nullptr), common);
    EXPECT_EQ(Load(kBackEndStandard, u""), common);
    // A printer whose driver cannot be read does not fall back to the common key.
    EXPECT_EQ(Load(kBackEndStandard, u"Unknown"), onXp(kStandard, 0x20000));
}

}  // namespace
