// The roads of the density query and their result bits, with the extension and the monitor
// played here.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tmv_fixture.h"

namespace tmvtest {
namespace {

using zr::test::W;

constexpr DWORD kBidi = 0x800;
constexpr DWORD kPrinting = 0x10;
const std::u16string kNetKey = u"SOFTWARE\\Qeldata\\QEL Network Extension\\Printers\\";

// The language monitor's part of the USB road: once the client has cleared the port's old answer
// (an earlier one, "stale", is there to begin with), the printer's answer arrives under the
// port's key.
class MonitorStandIn {
public:
    MonitorStandIn(std::string port, std::string answer) {
        TmvTest::StoreDensityReply(port, "stale");
        thread_ = std::thread([this, port, answer] {
            for (int i = 0; i < 4000 && !stop_; ++i) {
                if (!TmvTest::PortKeyExists(port)) {
                    // Marked first: the client may take the answer and return before this thread
                    // runs again.
                    stored_ = true;
                    TmvTest::StoreDensityReply(port, answer);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~MonitorStandIn() {
        stop_ = true;
        thread_.join();
    }
    bool Stored() const { return stored_; }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stored_{false};
};

enum class Road { Network, NetworkFails, Usb, UsbPrefixed, UsbFails, UsbNoBidi, Parallel, NoExtension, NoGetIp, Remote };

struct RoadCase {
    const char* name;
    Road road;
    bool cached;  // "LastTMVData" holds "old" before the query
    DWORD bits;
    const char* text;
};

const RoadCase kRoadCases[] = {
    {"Network", Road::Network, false, 0x01, "11,22,33"},
    {"NetworkOverCache", Road::Network, true, 0x01, "11,22,33"},
    {"NetworkFails", Road::NetworkFails, false, 0x04, ""},
    {"NetworkFailsCached", Road::NetworkFails, true, 0x25, "old"},
    {"Usb", Road::Usb, false, 0x01, "120,130,140"},
    {"UsbOverCache", Road::Usb, true, 0x01, "120,130,140"},
    {"UsbAfterAPortPrefix", Road::UsbPrefixed, false, 0x01, "120,130,140"},
    {"UsbFails", Road::UsbFails, false, 0x02, ""},
    {"UsbFailsCached", Road::UsbFails, true, 0x23, "old"},
    {"UsbWithoutBidi", Road::UsbNoBidi, false, 0x00, ""},
    {"UsbWithoutBidiCached", Road::UsbNoBidi, true, 0x21, "old"},
    {"Parallel", Road::Parallel, false, 0x08, ""},
    {"ParallelCached", Road::Parallel, true, 0x29, "old"},
    {"NoExtension", Road::NoExtension, false, 0x00, ""},
    {"NoExtensionCached", Road::NoExtension, true, 0x21, "old"},
    {"ExtensionWithoutGetIPAddress", Road::NoGetIp, true, 0x00, ""},
    {"RemoteUnreachable", Road::Remote, false, 0x10, ""},
    {"RemoteUnreachableCacheUnused", Road::Remote, true, 0x10, ""},
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

class RoadTest : public TmvTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(RoadTest, ResultBitsAndCache) {
    const RoadCase& c = GetParam();
    const char* ext = c.road == Road::NoExtension ? nullptr : c.road == Road::NoGetIp ? "ZRVCWNXT-noip.so" : "ZRVCWNXT.so";
    LoadClient(ext);
    PrinterInfo info;
    info.port = u"USB001";
    info.attributes = kBidi;
    zrnetext::PrinterScript net;
    switch (c.road) {
    case Road::Network:
    case Road::NetworkFails:
        info.port = u"IP_10.0.0.5";
        net.network = true;
        net.address = "10.0.0.5";
        net.value = "11,22,33";
        net.readAnswer = c.road == Road::Network ? 1 : 0;
        net.writesValue = c.road == Road::Network;
        break;
    case Road::UsbPrefixed: info.port = u"DOTusb001"; break;
    case Road::UsbFails: ZrSetClockSpeed(1000); break;  // the client's 20 s wait for the monitor
    case Road::UsbNoBidi: info.attributes = 0; break;
    case Road::Parallel: info.port = u"LPT1:"; break;
    case Road::Remote: info.port = u"\\\\NOSERVER\\Z3820"; break;
    default: break;
    }
    zrnetext::Script("P", net);
    AddPrinter("P", info);
    if (c.cached) SetLastTmvData("P", "old");
    std::optional<MonitorStandIn> monitor;
    if (c.road == Road::Usb || c.road == Road::UsbPrefixed) monitor.emplace(zr::test::Utf8(info.port), "120,130,140");

    char text[512];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(getA_("P", text, 0), c.bits);
    EXPECT_STREQ(text, c.text);
    std::optional<std::string> stored = LastTmvData("P");
    if (c.bits & 0x20 || c.road == Road::Remote || c.road == Road::NoGetIp || !(c.bits & 0x01)) {
        // Failures and the remote road leave the cache as it was.
        EXPECT_EQ(stored, c.cached ? std::optional<std::string>("old") : std::nullopt);
    } else {
        EXPECT_EQ(stored, std::optional<std::string>(c.text));  // kept without terminator
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadTest, ::testing::ValuesIn(kRoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TmvTest, NetworkRoadAsksTheExtensionAfterClearingTheOldAnswer) {
    LoadClient();
    AddPrinter("NetP", {u"", u"", u"IP_10.1.2.3", 0});
    zrnetext::PrinterScript net;
    net.network = true;
    net.address = "10.1.2.3";
    net.writesValue = false;  // the extension says it asked, but stores nothing
    zrnetext::Script("NetP", net);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kNetKey + u"10.1.2.3").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"stale"), 12);
    RegCloseKey(key);

    char text[512];
    EXPECT_EQ(getA_("NetP", text, 0), 0x04u);  // the stale answer is not taken
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, kNetKey + u"10.1.2.3", u"Value"));
    auto calls = zrnetext::Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "GetIPAddress");
    EXPECT_EQ(calls[0].printer, "NetP");
    EXPECT_EQ(calls[0].size, 256u);
    EXPECT_EQ(calls[1].function, "ReadPrinterOptionItemFlag32");
    EXPECT_EQ(calls[1].printer, "NetP");
    EXPECT_EQ(calls[1].reserved[0] | calls[1].reserved[1] | calls[1].reserved[2], 0u);
    EXPECT_EQ(calls[1].flags, 0x02A80208u);
    EXPECT_EQ(calls[1].item, "ItemList2");
    // Loaded for the query and freed before returning.
    EXPECT_EQ(zrnetext::Loads(), 1);
    EXPECT_EQ(GetModuleHandleW(u"ZRVCWNXT.DLL"), nullptr);
}

// The address is the extension's answer: one that is no single key name touches no key.
TEST_F(TmvTest, NetworkAddressThatIsNoKeyNameFailsWithoutTouchingKeys) {
    LoadClient();
    AddPrinter("NetP", {u"", u"", u"IP_x", 0});
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kNetKey + u"other").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"kept"), 10);
    RegCloseKey(key);
    for (const char* address : {"", "other\\..", "x\\other"}) {
        zrnetext::PrinterScript net;
        net.network = true;
        net.address = address;
        net.writesValue = false;
        zrnetext::Script("NetP", net);
        char text[512];
        EXPECT_EQ(getA_("NetP", text, 0), 0x04u) << address;
        EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kNetKey + u"other", u"Value")) << address;
    }
}

TEST_F(TmvTest, ExtensionWithoutItemReadFailsTheNetworkRoad) {
    LoadClient("ZRVCWNXT-noread.so");
    AddPrinter("NetP", {u"", u"", u"IP_10.1.2.3", 0});
    zrnetext::PrinterScript net;
    net.network = true;
    net.address = "10.1.2.3";
    zrnetext::Script("NetP", net);
    char text[512];
    EXPECT_EQ(getA_("NetP", text, 0), 0x04u);
}

// While another job prints, an answer already stored is taken as it is: no key is cleared and
// the printer is not asked.
TEST_F(TmvTest, AnotherJobPrintingTakesTheStoredAnswer) {
    LoadClient();
    AddPrinter("UsbP", {u"", u"", u"USB002", kBidi});
    AddPrinter("NetP", {u"", u"", u"IP_10.9.9.9", 0});
    zrnetext::PrinterScript net;
    net.network = true;
    net.address = "10.9.9.9";
    net.value = "fresh";
    zrnetext::Script("NetP", net);
    ASSERT_TRUE(ZrSpoolerAddJob(u"UsbP", 7, 0));
    ASSERT_TRUE(ZrSpoolerAddJob(u"UsbP", 8, kPrinting));
    ASSERT_TRUE(ZrSpoolerAddJob(u"NetP", 9, kPrinting));  // job ids are the spooler's, one each
    StoreDensityReply("USB002", "1.5,2.5");
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kNetKey + u"10.9.9.9").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    RegSetValueExW(key, u"Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"stored"), 14);
    RegCloseKey(key);

    char text[512];
    EXPECT_EQ(getA_("UsbP", text, 7), 0x01u);
    EXPECT_STREQ(text, "1.5,2.5");
    EXPECT_TRUE(PortKeyExists("USB002"));
    EXPECT_EQ(ZrSpoolerLastJobId(), 0u);  // no adjust job

    EXPECT_EQ(getA_("NetP", text, 7), 0x01u);
    EXPECT_STREQ(text, "stored");
    for (const auto& call : zrnetext::Calls()) EXPECT_NE(call.function, "ReadPrinterOptionItemFlag32");

    // The caller's own job printing is no other job: the port's answer is asked afresh.
    MonitorStandIn monitor("USB002", "9,9");
    EXPECT_EQ(getA_("UsbP", text, 8), 0x01u);
    EXPECT_STREQ(text, "9,9");
    EXPECT_TRUE(monitor.Stored());
}

// The printer-data question answered at once (the monitor behind the spooler) is the text.
TEST_F(TmvTest, UsbRoadTakesTheMonitorsPrinterDataAnswer) {
    LoadClient();
    AddPrinter("UsbP", {u"", u"", u"USB003", kBidi});
    HANDLE h = nullptr;
    std::u16string name = u"UsbP", value = u"QelXferAdjustTMV";
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    SetPrinterDataW(h, value.data(), REG_BINARY, reinterpret_cast<LPBYTE>(const_cast<char*>("7,8,9")), 5);

    char text[512];
    EXPECT_EQ(getW_(u"UsbP", text, 0), 0x01u);
    EXPECT_STREQ(text, "7,8,9");
    EXPECT_EQ(getH_(h, u"UsbP", text, 0), 0x01u);
    EXPECT_STREQ(text, "7,8,9");
    // The handle road needs a non-empty answer.
    SetPrinterDataW(h, value.data(), REG_BINARY, reinterpret_cast<LPBYTE>(const_cast<char*>("")), 0);
    EXPECT_EQ(getH_(h, u"UsbP", text, 0), 0x23u);  // failed; the last good text from the cache
    EXPECT_STREQ(text, "7,8,9");
    ClosePrinter(h);
}

// On the caller's handle the request goes into the caller's own job until the monitor has
// answered; the road still needs the printer-data answer at the end.
TEST_F(TmvTest, HandleRoadWritesTheRequestIntoTheCallersJob) {
    LoadClient();
    AddPrinter("UsbP", {u"", u"", u"USB006", kBidi});
    HANDLE h = nullptr;
    std::u16string name = u"UsbP", doc = u"caller";
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    DOC_INFO_1W di{doc.data(), nullptr, nullptr};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&di));
    ASSERT_NE(job, 0u);
    MonitorStandIn monitor("USB006", "5,5");
    char text[512];
    EXPECT_EQ(getH_(h, u"UsbP", text, 0), 0x02u);
    EXPECT_TRUE(monitor.Stored());
    DWORD cb = 0;
    const BYTE* data = ZrSpoolerJobData(job, &cb);
    ASSERT_GE(cb, 16u);
    EXPECT_EQ(cb % 16, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 16), "QelXferAdjustTMV");
    EndDocPrinter(h);
    ClosePrinter(h);
}

// Without write access to the answers' key the old answer is the road's answer.
TEST_F(TmvTest, UsbRoadWithoutWriteAccessTakesTheOldAnswer) {
    LoadClient();
    AddPrinter("UsbP", {u"", u"", u"USB004", kBidi});
    StoreDensityReply("USB004", "3,4");
    ZrRegistryRefuseWrites(u"HKLM\\SOFTWARE\\Qeldata", true);
    char text[512];
    EXPECT_EQ(getA_("UsbP", text, 0), 0x01u);
    EXPECT_STREQ(text, "3,4");
    ZrRegistryRefuseWrites(u"HKLM\\SOFTWARE\\Qeldata", false);
}

// Stored texts are outside input too: cut to the caller's 512 bytes and terminated.
TEST_F(TmvTest, LongStoredTextsAreCutToTheBuffer) {
    LoadClient();
    AddPrinter("UsbP", {u"", u"", u"USB005", kBidi});
    std::string longText(700, '5');
    MonitorStandIn monitor("USB005", longText);
    char text[600];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(getA_("UsbP", text, 0), 0x01u);
    EXPECT_EQ(std::strlen(text), 511u);
    EXPECT_EQ(text[512], 'x');
    EXPECT_EQ(LastTmvData("UsbP"), std::optional<std::string>(std::string(511, '5')));

    AddPrinter("Lpt", {u"", u"", u"LPT1:", 0});
    SetLastTmvData("Lpt", longText);
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(getA_("Lpt", text, 0), 0x29u);
    EXPECT_EQ(std::strlen(text), 511u);
    EXPECT_EQ(text[512], 'x');
}

TEST_F(TmvTest, UnknownPrinterGivesNothing) {
    LoadClient();
    char text[512] = "x";
    EXPECT_EQ(getA_("nobody", text, 0), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(getA_(nullptr, text, 0), 0u);
    EXPECT_EQ(getA_("nobody", nullptr, 0), 0u);
}

}  // namespace
}  // namespace tmvtest
