// Printer Z3820 of the model with the printer interface as its config file and ZRVA_KM as its
// renderer, the outside modules' stand-ins beside them, user alice on PC1 at 2024-05-06 07:08:09,
// port C:\\OUT.PRN; a real DC of it through GDI and the escapes GDI logged on the way.
#pragma once

#include <string>
#include <vector>

#include "jobinfo.h"
#include "uifixture.h"
#include "uiglobals.h"
#include "zr/gdi.h"
#include "zr/gditest.h"
#include "zr/model/cache.h"
#include "zr/model/lookups.h"
#include "zr/testuser.h"
#include "zrmod/ccmtest.h"
#include "zrmod/logexttest.h"

namespace zr::test {

class PrinterDcTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (const char* m : {"ZRVA_KM.so", "ZRVACMSK.so", "ZRVASQMK.so", "ZRLOGEXT.so", "ZRVACMSC.so"})
            LinkModule(m, DriverDir());
        ZrSetUserName(u"alice");
        ZrSetComputerName(u"PC1");
        SYSTEMTIME t{};
        t.wYear = 2024, t.wMonth = 5, t.wDay = 6, t.wHour = 7, t.wMinute = 8, t.wSecond = 9;
        ZrSetLocalTime(&t);
        ZrLogExtReset();
        ZrCcmReset();
        ZR_PRINTER_SETUP s{};
        std::u16string config = DriverFile(u"ZRVA_UI.DLL"), data = DriverFile(u"ZR3820FN.DLL"),
                       km = DriverFile(u"ZRVA_KM.DLL");
        s.pPrinterName = u"Z3820";
        s.pDriverName = u"Z3820";
        s.cVersion = 3;
        s.pDriverPath = km.c_str();
        s.pConfigFile = config.c_str();
        s.pDataFile = data.c_str();
        s.pPortName = u"C:\\OUT.PRN";
        ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
        setup_ = s;
        Load();
        auto event = Entry<PrinterEventFn>("DrvPrinterEvent");
        auto convert = Entry<ConvertFn>("DrvConvertDevMode");
        ASSERT_TRUE(event && convert);
        ASSERT_TRUE(event(const_cast<LPWSTR>(u"Z3820"), PRINTER_EVENT_INITIALIZE, 0, 0));
        LONG size = sizeof dm_;
        ASSERT_TRUE(convert(const_cast<LPWSTR>(u"Z3820"), nullptr, &dm_.dm, &size, CDM_DRIVER_DEFAULT));
        // The functions under test are this test's own copy of the library's code: it starts as
        // the loaded library did, from the driver directory.
        ZX_DllInitialize(module_, DLL_PROCESS_ATTACH, nullptr);
        GetBinaryFileData(u"Z3820", nullptr);
        printer_ = Open(u"Z3820");
    }
    void TearDown() override {
        if (dc_) DeleteDC(dc_);
        if (info_) LocalFree(info_);
        ZX_DllInitialize(module_, DLL_PROCESS_DETACH, nullptr);
        ghInst = nullptr;
        ZrSetLocalTime(nullptr);
        ZrLogExtReset();
        ZrCcmReset();
        UiTest::TearDown();
    }

    // CreateDC and StartDoc of the document Q"1 report, sent by the machine \\PC1.
    DWORD StartJob() {
        dc_ = CreateDCW(nullptr, u"Z3820", nullptr, &dm_.dm);
        EXPECT_NE(dc_, nullptr);
        DOCINFOW di{sizeof(DOCINFOW), u"Q\"1 report", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc_, &di), 0);
        DWORD job = ZrSpoolerLastJobId();
        EXPECT_TRUE(ZrSpoolerSetJobStrings(job, nullptr, nullptr, u"\\\\PC1"));
        info_ = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(printer_, 2));
        EXPECT_NE(info_, nullptr);
        // The printer's own interface sent the job data at the document start already: what
        // follows is the calls under test alone.
        ZrGdiLogClear();
        ZrLogExtForgetCalls();
        ZrCcmForgetCalls();
        return job;
    }
    // The escapes the renderer got since StartJob: "code size" each.
    static std::vector<std::string> Escapes() {
        std::vector<std::string> out;
        for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
            std::string line = ZrGdiLogEntry(i);
            if (line.rfind("DrvEscape esc=", 0) != 0) continue;
            size_t code = 14, in = line.find(" in=");
            size_t end = line.find(' ', in + 4);
            out.push_back(line.substr(code, in - code) + " " + line.substr(in + 4, end - in - 4));
        }
        return out;
    }
    // Ends the job with one empty page and gives its PJL header lines.
    std::vector<std::string> FinishJob() {
        EXPECT_GT(StartPage(dc_), 0);
        EXPECT_GT(EndPage(dc_), 0);
        EXPECT_GT(EndDoc(dc_), 0);
        DeleteDC(dc_);
        dc_ = nullptr;
        DWORD n = 0;
        const BYTE* data = ZrSpoolerJobData(ZrSpoolerLastJobId(), &n);
        std::vector<std::string> lines;
        if (!data) return lines;
        std::string text(reinterpret_cast<const char*>(data), n);
        for (size_t at = text.find("@PJL"); at != std::string::npos; at = text.find("@PJL", at + 1)) {
            size_t end = text.find_first_of("\r\n", at);
            lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        }
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& want) {
        for (auto& l : lines)
            if (l == want) return true;
        return false;
    }

    ZR_PRINTER_SETUP setup_{};
    ZXDEVMODE dm_{};
    HANDLE printer_ = nullptr;
    HDC dc_ = nullptr;
    PRINTER_INFO_2W* info_ = nullptr;
};

}  // namespace zr::test
