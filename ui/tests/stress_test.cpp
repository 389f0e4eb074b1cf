// Several threads of one process asking the library at once, as the spooler's and an
// application's threads do: every answer stays the one a lone caller gets.
#include <atomic>
#include <thread>

#include "uifixture.h"

namespace zr::test {
namespace {

class UiStress : public UiTest {};

// Six threads run 40 rounds each, 240 paper name queries and 240 conversions in all. Thread 0 also
// sends the initialize event in rounds 0, 10, 20 and 30, so that event handling overlaps the
// queries.
TEST_F(UiStress, ConcurrentCapabilitiesAndConversions) {
    Load();
    auto caps = Entry<DeviceCapsFn>("DrvDeviceCapabilities");
    auto convert = Entry<ConvertFn>("DrvConvertDevMode");
    auto event = Entry<PrinterEventFn>("DrvPrinterEvent");
    ASSERT_TRUE(caps && convert && event);
    HANDLE h = Open(u"Z3820");
    // The lone caller's answer, taken before any thread starts; the threads compare theirs with
    // it.
    const DWORD papers = caps(h, const_cast<LPWSTR>(u"Z3820"), DC_PAPERS, nullptr, nullptr);
    ASSERT_EQ(papers, 18u);
    // The threads count their failures here, and the main thread checks the sum once after joining
    // them.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            HANDLE own = nullptr;
            if (!OpenPrinterW(const_cast<LPWSTR>(u"Z3820"), &own, nullptr)) {
                ++wrong;
                return;
            }
            for (int round = 0; round < 40; ++round) {
                // DC_PAPERNAMES fills 64 characters per paper: 18 papers need 1152.
                std::vector<char16_t> names(papers * 64);
                if (caps(own, const_cast<LPWSTR>(u"Z3820"), DC_PAPERNAMES, names.data(), nullptr) != papers) ++wrong;
                // A fresh structure each round, so a model name left by an earlier round can't
                // pass the check.
                ZXDEVMODE dm{};
                LONG size = sizeof dm;
                if (!convert(const_cast<LPWSTR>(u"Z3820"), nullptr, &dm.dm, &size, CDM_DRIVER_DEFAULT) ||
                    std::u16string(dm.dmPrivate.ModelName) != u"Z3820")
                    ++wrong;
                if (t == 0 && round % 10 == 0 && !event(const_cast<LPWSTR>(u"Z3820"), PRINTER_EVENT_INITIALIZE, 0, 0))
                    ++wrong;
            }
            ClosePrinter(own);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zr::test
