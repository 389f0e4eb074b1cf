/*
 * Gives each test a fresh spooler and extension script, loads the density client and stores the
 * answers that client will read. LoadClient fills the driver folder and resolves the three entry
 * points the tests call. AddPrinter has to come before SetLastTmvData, which opens the printer by
 * name.
 */
#include "tmv_fixture.h"

#include <filesystem>

namespace tmvtest {

using zr::test::W;

namespace {
const std::u16string kPrinterDataRoot = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// A missing export comes back as null, which the last assertion in LoadClient catches.
template <typename F>
F Proc(HMODULE m, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}
}  // namespace

void TmvTest::SetUp() {
    RootTest::SetUp();
    ZrSpoolerReset();
    zrnetext::Reset();
}

void TmvTest::TearDown() {
    if (client_) FreeLibrary(client_);
    // A test may have sped the clock up, as UsbFails does with 1000.
    ZrSetClockSpeed(1);
    ZrSpoolerReset();
    RootTest::TearDown();
}

void TmvTest::LoadClient(const char* extensionFile) {
    LinkModule("ZRVALTMV.so", Folder());
    LinkModule("ZRVALTMV.res", Folder());
    if (extensionFile) {
        // The link is named ZRVCWNXT.so whichever build file is given, so ZRVCWNXT-noip.so can
        // take the full extension's place.
        std::filesystem::create_symlink(zr::test::BinDir() + "/" + extensionFile, RealPath(Folder()) + "/ZRVCWNXT.so");
    }
    client_ = LoadLibraryW((Folder() + u"\\ZRVALTMV.DLL").c_str());
    ASSERT_NE(client_, nullptr);
    getA_ = Proc<GetDensityA>(client_, "TMV_GetSensorDensityA");
    getW_ = Proc<GetDensityW>(client_, "TMV_GetSensorDensityW");
    getH_ = Proc<GetDensityH>(client_, "TMV_GetSensorDensity_hPrinterW");
    ASSERT_TRUE(getA_ && getW_ && getH_);
}

void TmvTest::AddPrinter(const std::string& name, const PrinterInfo& info) {
    std::u16string wname = W(name);
    ZR_PRINTER_SETUP setup{};
    setup.pPrinterName = wname.c_str();
    setup.cVersion = 3;
    setup.pPortName = info.port.c_str();
    setup.pServerName = info.server.empty() ? nullptr : info.server.c_str();
    setup.pShareName = info.share.c_str();
    setup.Attributes = info.attributes;
    ASSERT_TRUE(ZrSpoolerAddPrinter(&setup));
}

// The key exists before its value does. A client polling in between gets FALSE from
// TmvReadPortValue and tries again.
void TmvTest::StoreDensityReply(const std::string& port, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u"Software\\Qeldata\\" + W(port)).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"QelXferAdjustTMV", 0, REG_BINARY, reinterpret_cast<const BYTE*>(text.data()),
                   DWORD(text.size()));
    DWORD date = 1800000000u;
    RegSetValueExW(key, u"Date", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&date), sizeof date);
    RegCloseKey(key);
}

// Looks for the key, not the value: TmvResetPortValue deletes the whole key, and MonitorStandIn
// waits for that before it answers.
bool TmvTest::PortKeyExists(const std::string& port) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (u"Software\\Qeldata\\" + W(port)).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Absent and empty differ: nullopt means no value, while an empty stored text gives an empty
// string.
std::optional<std::string> TmvTest::LastTmvData(const std::string& printer) const {
    auto v = ReadReg(HKEY_LOCAL_MACHINE, kPrinterDataRoot + W(printer) + u"\\PrinterDriverData", u"LastTMVData");
    if (!v) return std::nullopt;
    EXPECT_EQ(v->type, REG_BINARY);
    return std::string(v->data.begin(), v->data.end());
}

void TmvTest::SetLastTmvData(const std::string& printer, const std::string& text) {
    HANDLE h = nullptr;
    std::u16string name = W(printer);
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    std::u16string value = u"LastTMVData";
    // The size leaves out the terminator, so "old" is stored as 3 bytes.
    SetPrinterDataW(h, value.data(), REG_BINARY, reinterpret_cast<LPBYTE>(const_cast<char*>(text.data())),
                    DWORD(text.size()));
    ClosePrinter(h);
}

}  // namespace tmvtest
