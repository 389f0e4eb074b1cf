// The remote road against a test density service: what the request carries, the answer's status
// word and text, the TCP fall-back and the release call.
#include <cstring>
#include <thread>

#include "density_server.h"
#include "tmv_fixture.h"

namespace tmvtest {
namespace {

const std::string kRequestOne("\x01\x00\x00\x00", 4);
const RPC_IF_ID kTmvIf = {{0x704D3EF4, 0xF563, 0x4EB1, {0xBD, 0x99, 0x5B, 0xD8, 0x83, 0x56, 0x79, 0xF4}}, 1, 0};

class RemoteTest : public TmvTest {
protected:
    void SetUp() override {
        TmvTest::SetUp();
        LoadClient();
        AddPrinter("Shared", {u"", u"Z3820 Colour", u"\\\\PRINTSRV\\Z3820 Colour", 0});
    }
    static DensityAnswer Chunks(std::vector<std::string> chunks, unsigned delayMs = 0) {
        DensityAnswer a;
        a.chunks = std::move(chunks);
        a.delayMs = delayMs;
        return a;
    }
    static DensityAnswer Kind(DensityAnswer::Kind k) {
        DensityAnswer a;
        a.kind = k;
        return a;
    }
};

TEST_F(RemoteTest, AnswerOverTheNamedPipe) {
    DensityServer server("PRINTSRV", true, false, Chunks({StatusAndText(1, "120,130,140")}));
    ASSERT_TRUE(server.Listening());
    char text[512];
    EXPECT_EQ(getA_("Shared", text, 0), 0x11u);
    EXPECT_STREQ(text, "120,130,140");
    auto calls = server.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::memcmp(&calls[0].iface, &kTmvIf, sizeof kTmvIf), 0);
    EXPECT_EQ(calls[0].procNum, 0u);
    EXPECT_EQ(calls[0].in, kRequestOne);
    EXPECT_EQ(calls[0].pipeIn, (std::vector<std::string>{"Z3820 Colour", ""}));
    EXPECT_EQ(calls[1].procNum, 1u);  // released once, after the answer
    EXPECT_TRUE(calls[1].pipeIn.empty());
    EXPECT_FALSE(LastTmvData("Shared"));
}

// A server reachable only over TCP answers on endpoint "101" after the pipe failed.
TEST_F(RemoteTest, RefusedPipeFallsBackToTcp) {
    for (auto pipeKind : {DensityAnswer::Refuse, DensityAnswer::Drop}) {
        DensityServer pipe("PRINTSRV", true, false, Kind(pipeKind));
        DensityServer tcp("PRINTSRV", false, true, Chunks({StatusAndText(0x0101, "1,2,3")}));
        ASSERT_TRUE(pipe.Listening() && tcp.Listening());
        char text[512];
        EXPECT_EQ(getA_("Shared", text, 0), 0x0111u);
        EXPECT_STREQ(text, "1,2,3");
        EXPECT_EQ(pipe.Calls().size(), 1u);
        auto calls = tcp.Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].pipeIn, (std::vector<std::string>{"Z3820 Colour", ""}));  // sent again
        EXPECT_EQ(calls[1].procNum, 1u);
    }
    DensityServer tcpOnly("PRINTSRV", false, true, Chunks({StatusAndText(1, "4,5")}));
    char text[512];
    EXPECT_EQ(getA_("Shared", text, 0), 0x11u);
    EXPECT_STREQ(text, "4,5");
}

TEST_F(RemoteTest, FailureOnBothTransportsGivesRemoteWithoutText) {
    for (auto kind : {DensityAnswer::Refuse, DensityAnswer::Drop}) {
        DensityServer server("PRINTSRV", true, true, Kind(kind));
        char text[512] = "x";
        EXPECT_EQ(getA_("Shared", text, 0), 0x10u);
        EXPECT_STREQ(text, "");
        for (const auto& c : server.Calls()) EXPECT_EQ(c.procNum, 0u);  // no release after a failure
    }
}

// The status word and the text may come in any number of chunks, slowly; the first four bytes
// of the whole answer stay the status word.
TEST_F(RemoteTest, AnswerInSeveralSlowChunks) {
    std::string answer = StatusAndText(0x21, "120,130,140");
    DensityServer server("PRINTSRV", true, false,
                         Chunks({answer.substr(0, 2), answer.substr(2, 5), answer.substr(7, 3), answer.substr(10)}, 30));
    char text[512];
    EXPECT_EQ(getA_("Shared", text, 0), 0x31u);
    EXPECT_STREQ(text, "120,130,140");
}

TEST_F(RemoteTest, AnswerTextIsCutToTheBuffer) {
    std::string longText(2000, '7');
    DensityServer server("PRINTSRV", true, false, Chunks({StatusAndText(1, longText.substr(0, 900)), longText.substr(900)}));
    char text[600];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(getA_("Shared", text, 0), 0x11u);
    EXPECT_EQ(std::string(text), std::string(511, '7'));
    EXPECT_EQ(text[512], 'x');
}

TEST_F(RemoteTest, ShortAnswers) {
    struct Case {
        std::vector<std::string> chunks;
        DWORD bits;
    } cases[] = {
        {{}, 0x10},
        {{std::string("\x01", 1)}, 0x11},
        {{std::string("\x01\x00", 2), std::string("\x00\x00", 2)}, 0x11},
    };
    for (const Case& c : cases) {
        DensityServer server("PRINTSRV", true, false, Chunks(c.chunks));
        char text[512] = "x";
        EXPECT_EQ(getA_("Shared", text, 0), c.bits);
        EXPECT_STREQ(text, "");
    }
}

// Without a share name the share part of the port name is sent; the server comes from the
// printer information when it names one.
TEST_F(RemoteTest, ShareAndServerNames) {
    struct Case {
        PrinterInfo info;
        std::string server;
        std::vector<std::string> sent;
    } cases[] = {
        {{u"", u"", u"\\\\PRINTSRV\\Colour Queue", 0}, "PRINTSRV", {"Colour Queue", ""}},
        {{u"\\\\OTHER", u"", u"\\\\OTHER\\q", 0}, "OTHER", {"q", ""}},
        {{u"\\\\OTHER", u"given", u"LPT1:", 0}, "OTHER", {"given", ""}},
        // A port name shorter than the server prefix leaves nothing to send.
        {{u"\\\\LONGSERVERNAME", u"", u"\\\\LO", 0}, "LONGSERVERNAME", {""}},
        // A share name longer than a chunk is sent as far as one chunk holds, once.
        {{u"", std::u16string(600, u'S'), u"\\\\PRINTSRV\\x", 0}, "PRINTSRV", {std::string(500, 'S'), ""}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "P" + std::to_string(n++);
        AddPrinter(name, c.info);
        DensityServer server(c.server, true, false, Chunks({StatusAndText(1, "ok")}));
        char text[512];
        EXPECT_EQ(getA_(name.c_str(), text, 0), 0x11u) << name;
        auto calls = server.Calls();
        ASSERT_FALSE(calls.empty()) << name;
        EXPECT_EQ(calls[0].pipeIn, c.sent) << name;
    }
}

// The same share asked twice in one process is sent both times.
TEST_F(RemoteTest, RepeatedQuerySendsTheShareAgain) {
    DensityServer server("PRINTSRV", true, false, Chunks({}));
    char text[512];
    EXPECT_EQ(getA_("Shared", text, 0), 0x10u);
    EXPECT_EQ(getA_("Shared", text, 0), 0x10u);
    auto calls = server.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].pipeIn, (std::vector<std::string>{"Z3820 Colour", ""}));
    EXPECT_EQ(calls[2].pipeIn, (std::vector<std::string>{"Z3820 Colour", ""}));
}

// The static pipe state is guarded: callers on two threads each get their own answer.
TEST_F(RemoteTest, ConcurrentCallersDoNotMix) {
    AddPrinter("Second", {u"", u"Second Queue", u"\\\\PRINTSRV\\Second Queue", 0});
    DensityAnswer echo;
    echo.echoShare = true;
    echo.delayMs = 2;
    DensityServer server("PRINTSRV", true, false, echo);
    std::atomic<int> wrong{0};
    auto run = [&](const char* printer, const char* share) {
        for (int i = 0; i < 10; ++i) {
            char text[512];
            if (getA_(printer, text, 0) != 0x11u || std::strcmp(text, share) != 0) ++wrong;
        }
    };
    std::thread a(run, "Shared", "Z3820 Colour");
    std::thread b(run, "Second", "Second Queue");
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

// A server that drips its answer, a byte every 12 s, cannot hold a call past the call's deadline
// (60 s for the whole exchange): the call then fails as a broken connection does, and the result
// says so (the server's own bits and the text that had come are dropped). Measured on the
// platform clock, run 25 times faster.
TEST_F(RemoteTest, DrippingServerIsCutOffAtTheCallDeadline) {
    ZrSetClockSpeed(25);
    const std::string answer = StatusAndText(1, "120,130,140,150,160");  // 23 bytes: 276 s of drip
    std::vector<std::string> bytes;
    for (char c : answer) bytes.emplace_back(1, c);
    DensityServer server("PRINTSRV", true, false, Chunks(bytes, 12000));
    ASSERT_TRUE(server.Listening());
    char text[512] = "x";
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(getA_("Shared", text, 0), 0x10u);
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_STREQ(text, "");
    EXPECT_GE(took, 60000u);
    EXPECT_LT(took, 90000u);  // the deadline and some scheduling, not the whole drip
    EXPECT_LT(server.ChunksSent(), bytes.size());
    EXPECT_EQ(server.Calls().size(), 1u);  // no release after the failed call
}

}  // namespace
}  // namespace tmvtest
