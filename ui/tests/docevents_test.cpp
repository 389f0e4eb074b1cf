// The printer interface's document events as GDI sends them on a real DC of the model: which
// escapes reach the renderer at which event, and what the events do with inputs that carry no
// whole DEVMODE of the driver.
#include <cstring>
#include <string>
#include <vector>

#include "printdc.h"
#include "zr/docevent.h"

namespace zr::test {
namespace {

// The escapes the renderer got while GDI was in one document event: "code in out" each.
using Phase = std::vector<std::string>;

class DocEventsTest : public PrinterDcTest {
protected:
    void TearDown() override {
        ZrGdiSetRendererJobIdOffset(0);
        PrinterDcTest::TearDown();
    }
    // The log cut at each event GDI sends (escape events excepted: they are the escapes'
    // own), keyed by the event's number in the order they came.
    static std::vector<std::pair<int, Phase>> Phases() {
        std::vector<std::pair<int, Phase>> out;
        for (ULONG i = 0; i < ZrGdiLogCount(); ++i) {
            std::string line = ZrGdiLogEntry(i);
            if (line.rfind("DrvDocumentEvent event=", 0) == 0) {
                int event = std::stoi(line.substr(23));
                if (event != DOCUMENTEVENT_ESCAPE) out.push_back({event, {}});
            } else if (line.rfind("DrvEscape esc=", 0) == 0 && !out.empty()) {
                size_t in = line.find(" in="), out_at = line.find(" out=");
                out.back().second.push_back(line.substr(14, in - 14) + " " + line.substr(in + 4, out_at - in - 4) +
                                            " " + line.substr(out_at + 5));
            }
        }
        return out;
    }
    // A whole document of two pages through GDI, with the log read from CreateDC on.
    std::vector<std::pair<int, Phase>> PrintTwoPages() {
        ZrGdiLogClear();
        dc_ = CreateDCW(nullptr, u"Z3820", nullptr, &dm_.dm);
        EXPECT_NE(dc_, nullptr);
        DOCINFOW di{sizeof(DOCINFOW), u"Q\"1 report", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc_, &di), 0);
        for (int page = 0; page < 2; ++page) {
            EXPECT_GT(StartPage(dc_), 0);
            EXPECT_GT(EndPage(dc_), 0);
        }
        EXPECT_GT(EndDoc(dc_), 0);
        EXPECT_TRUE(DeleteDC(dc_));
        dc_ = nullptr;
        return Phases();
    }
    static Phase At(const std::vector<std::pair<int, Phase>>& phases, int event, int nth = 0) {
        for (auto& p : phases)
            if (p.first == event && nth-- == 0) return p.second;
        ADD_FAILURE() << "no event " << event;
        return {};
    }
    static std::vector<int> Events(const std::vector<std::pair<int, Phase>>& phases) {
        std::vector<int> out;
        for (auto& p : phases) out.push_back(p.first);
        return out;
    }
    // Every printer data value, name and bytes.
    std::vector<std::pair<std::u16string, std::vector<BYTE>>> PrinterData() {
        std::vector<std::pair<std::u16string, std::vector<BYTE>>> out;
        for (const auto& name : PrinterDataNames(u"Z3820")) {
            std::vector<BYTE> value(4096);
            DWORD type = 0, needed = 0;
            EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()), &type, value.data(),
                                      DWORD(value.size()), &needed), DWORD(ERROR_SUCCESS));
            value.resize(needed);
            out.push_back({name, value});
        }
        return out;
    }
    using DocEventFn = int (*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID);
    DocEventFn Event() { return Entry<DocEventFn>("DrvDocumentEvent"); }
};

// The job data in the order the renderer takes it, each with a 4-byte answer: the job id, the
// job texts, the account, then the colour data of a document without a cover. The texts' sizes
// hold only when the job id the data is sent with is the spooler's.
void ExpectJobData(const Phase& got, bool sizes = true) {
    const Phase head = {"11023 0 4", "11024 10 4", "11025 5 4", "11030 10 4", "11031 5 4", "11032 3 4",
                        "11033 19 4", "11034 11 4", "11020 2 4", "11021 4 4", "11046 4 4"};
    ASSERT_EQ(got.size(), head.size() + 3);
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(sizes ? got[i] : got[i].substr(0, 6), sizes ? head[i] : head[i].substr(0, 6)) << i;
    EXPECT_EQ(got[11].substr(0, 6), "11040 ");
    EXPECT_EQ(got[12].substr(0, 6), "11041 ");
    EXPECT_EQ(got[13], "11044 1024 4");
}

TEST_F(DocEventsTest, JobDataGoesOnceAtTheDocumentStartWhenTheRendererKnowsTheJob) {
    ZrLogExtAnswer(42, "acct");
    auto phases = PrintTwoPages();
    EXPECT_EQ(Events(phases), (std::vector<int>{1, 2, 5, 13, 6, 7, 6, 7, 8, 12, 10}));
    ExpectJobData(At(phases, 13));
    EXPECT_TRUE(At(phases, 6, 0).empty());
    EXPECT_TRUE(At(phases, 6, 1).empty());
    // What the renderer took reaches the job's header.
    DWORD n = 0;
    const BYTE* data = ZrSpoolerJobData(ZrSpoolerLastJobId(), &n);
    ASSERT_NE(data, nullptr);
    std::string text(reinterpret_cast<const char*>(data), n);
    EXPECT_NE(text.find("@PJL QELJOBACCOUNTJOB JOBACCOUNTID=42 USERID=\"acct\" JOBNAME=\"Q 1 report\""),
              std::string::npos);
    EXPECT_NE(text.find("@PJL QELAUXJOBINFO DATA=\"PortName=C:\\\\OUT.PRN\""), std::string::npos);
}

TEST_F(DocEventsTest, ARendererWithAnotherJobIdGetsTheJobDataAtTheFirstPage) {
    ZrLogExtAnswer(42, "acct");
    ZrGdiSetRendererJobIdOffset(5);
    auto phases = PrintTwoPages();
    EXPECT_EQ(At(phases, 13), (Phase{"11023 0 4"}));
    ExpectJobData(At(phases, 6, 0), false);
    EXPECT_TRUE(At(phases, 6, 1).empty());
}

TEST_F(DocEventsTest, ADevmodeOfAnotherSizePassesTheCreateUnchanged) {
    auto event = Event();
    ASSERT_NE(event, nullptr);
    // A create with the driver's own DEVMODE writes what the printer data lacked.
    DOCEVENT_CREATEDCPRE whole{const_cast<LPWSTR>(u"Z3820"), const_cast<LPWSTR>(u"Z3820"), &dm_.dm, FALSE};
    EXPECT_EQ(event(printer_, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof whole, &whole, 0, nullptr), 1);
    const auto dataBefore = PrinterData();
    // The public part of the driver's DEVMODE and 80 private bytes of some other driver, in a
    // buffer as long as the driver's own DEVMODE so that a write past its end shows.
    std::vector<BYTE> dm(sizeof(ZXDEVMODE));
    std::memcpy(dm.data(), &dm_.dm, sizeof(DEVMODEW));
    auto* pdm = reinterpret_cast<DEVMODEW*>(dm.data());
    pdm->dmDriverExtra = WORD(300 - pdm->dmSize);
    for (size_t i = pdm->dmSize; i < dm.size(); ++i) dm[i] = BYTE(0xA5 ^ i);
    const std::vector<BYTE> before = dm;
    DOCEVENT_CREATEDCPRE in{const_cast<LPWSTR>(u"Z3820"), const_cast<LPWSTR>(u"Z3820"), pdm, FALSE};
    PDEVMODEW replaced = nullptr;
    EXPECT_EQ(event(printer_, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, sizeof replaced, &replaced), 1);
    EXPECT_EQ(dm, before);
    EXPECT_EQ(replaced, nullptr);
    EXPECT_EQ(PrinterData(), dataBefore);
}

TEST_F(DocEventsTest, EventsWithoutTheirInputsReturnOneAndDoNothing) {
    auto event = Event();
    ASSERT_NE(event, nullptr);
    PDEVMODEW none = nullptr;
    DWORD job = 7;
    DOCEVENT_CREATEDCPRE empty{};
    struct Case {
        int event;
        ULONG cbIn;
        PVOID pvIn;
    };
    const Case cases[] = {
        {DOCUMENTEVENT_CREATEDCPRE, 0, nullptr},
        {DOCUMENTEVENT_CREATEDCPRE, sizeof empty - 1, &empty},
        {DOCUMENTEVENT_CREATEDCPRE, sizeof empty, &empty},  // no DEVMODE in it
        {DOCUMENTEVENT_RESETDCPRE, 0, nullptr},
        {DOCUMENTEVENT_RESETDCPRE, sizeof none - 1, &none},
        {DOCUMENTEVENT_RESETDCPRE, sizeof none, &none},
        {DOCUMENTEVENT_CREATEDCPOST, 0, nullptr},
        {DOCUMENTEVENT_CREATEDCPOST, sizeof none - 1, &none},
        {DOCUMENTEVENT_RESETDCPOST, 0, nullptr},
        {DOCUMENTEVENT_STARTDOCPOST, 0, nullptr},
        {DOCUMENTEVENT_STARTDOCPOST, sizeof job - 1, &job},
        {DOCUMENTEVENT_ENDPAGE, 0, nullptr},
        {DOCUMENTEVENT_ESCAPE, 0, nullptr},
        {DOCUMENTEVENT_ENDDOCPOST, 0, nullptr},
        {DOCUMENTEVENT_QUERYFILTER, 0, nullptr},
        {99, 0, nullptr},
    };
    ZrGdiLogClear();
    for (const auto& c : cases)
        EXPECT_EQ(event(printer_, nullptr, c.event, c.cbIn, c.pvIn, 0, nullptr), 1) << c.event << " " << c.cbIn;
    EXPECT_EQ(ZrGdiLogCount(), 0u);
    // Without printer information nothing is read at all.
    EXPECT_EQ(event(nullptr, nullptr, DOCUMENTEVENT_CREATEDCPRE, 0, nullptr, 0, nullptr), 1);
}

}  // namespace
}  // namespace zr::test
