// The PJL exchanges against the simulated printer: status-enable requests byte for byte, reply
// completion, status evaluation, memory and density inquiries.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "monitor_fixture.h"

namespace {

using namespace montest;
using namespace std::string_literals;

// Checks the PJL traffic in both directions: the exact request bytes, how a split reply is put
// together, and what the parsers take from a reply. Some tests hand reply text straight to a
// parser, others queue it in the simulator or let the simulated printer answer and then look at
// the port record, shared status block or registry. Replies end in a form feed, which the reader
// uses to tell that a reply is complete.
const std::string UEL = "\x1b%-12345X";
const std::string FF = "\f";

class Pjl : public PortTest {};

TEST_F(Pjl, StatusEnableRequestsAreExact) {
    MonitorPort* port = OpenPort("USB001");
    // Form 1 asks with the standard DEVICE and STATUS names, form 0 with the QELDEVICE and
    // QELSTATUS names. Two names grow by three letters each, which makes 97 bytes instead of 91.
    port->dwStatusForm = 1;
    ASSERT_TRUE(SendStatusEnable(port));
    std::string standard = UEL + "@PJL USTATUS DEVICE=ON\n@PJL INFO STATUS\r\n@PJL DINQUIRE QELXFERADJUSTTMV\r\n" + UEL;
    EXPECT_EQ(standard.size(), 91u);
    EXPECT_EQ(Received("USB001"), standard);
    EXPECT_TRUE(port->dwFlags & PORT_INQUIRY);
    EXPECT_EQ(ZrDvaSim_StatusReports("USB001"), 1u);

    MonitorPort* maker = OpenPort("USB002");
    maker->dwStatusForm = 0;
    ASSERT_TRUE(SendStatusEnable(maker));
    std::string makerForm =
        UEL + "@PJL USTATUS QELDEVICE=ON\n@PJL INFO QELSTATUS\r\n@PJL DINQUIRE QELXFERADJUSTTMV\r\n" + UEL;
    EXPECT_EQ(makerForm.size(), 97u);
    EXPECT_EQ(Received("USB002"), makerForm);
    EXPECT_EQ(ZrDvaSim_StatusReports("USB002"), 2u);
}

TEST_F(Pjl, NoStatusEnableInChannelModeOrOnAFailedWrite) {
    MonitorPort* port = OpenPort("USB001");
    port->dwChannelMode = CHANNEL_MODE_CHANNEL;
    EXPECT_FALSE(SendStatusEnable(port));
    EXPECT_EQ(Received("USB001"), "");
    port->dwChannelMode = CHANNEL_MODE_JOB;
    ZrDvaFaults f{};
    f.shortWriteBytes = 50;
    ZrDvaSim_SetFaults("USB001", &f);
    EXPECT_FALSE(SendStatusEnable(port));  // not every byte written
    // The flag may only be set once a complete request has gone out.
    EXPECT_FALSE(port->dwFlags & PORT_INQUIRY);
    // Only the flag is cleared. hDevice stays set, so TearDown still closes the device.
    port->dwFlags &= ~PORT_DEVICE_OPEN;
    EXPECT_FALSE(SendPjl(port, "x", 1));
}

TEST_F(Pjl, SplitReplyIsCompletedUpToItsFormFeed) {
    MonitorPort* port = OpenPort("USB001");
    port->dwLanguageBits = LANG_BIT_PJL;
    std::string reply = "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n" + FF;
    Queue("USB001", reply);
    ZrDvaFaults f{};
    // At 16 bytes a read, the 64-byte reply takes four reads. Getting all of it from one
    // ReadBackChannel call shows that the call goes on reading up to the form feed.
    f.readChunk = 16;
    ZrDvaSim_SetFaults("USB001", &f);
    BYTE buf[256];
    DWORD n = 0;
    ASSERT_EQ(ReadBackChannel(port, buf, sizeof buf, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), reply);
    // Without PJL there is no completion.
    port->dwLanguageBits = 0;
    Queue("USB001", reply);
    ASSERT_EQ(ReadBackChannel(port, buf, sizeof buf, &n), 0);
    EXPECT_EQ(n, 16u);
    // A full buffer ends the completion.
    port->dwLanguageBits = LANG_BIT_PJL;
    ZrDvaSim_SetFaults("USB001", nullptr);
    Queue("USB001", reply);
    // The first ten bytes hold no form feed, so only the full buffer can have ended the read.
    ASSERT_EQ(ReadBackChannel(port, buf, 10, &n), 0);
    EXPECT_EQ(n, 10u);
}

TEST_F(Pjl, ReadErrorsArePassedBack) {
    MonitorPort* port = OpenPort("USB001");
    ZrDvaFaults f{};
    f.gone = TRUE;
    ZrDvaSim_SetFaults("USB001", &f);
    BYTE buf[64];
    // Starts at a nonzero value, so the check for 0 shows that the failing call clears the count.
    DWORD n = 5;
    EXPECT_EQ(ReadBackChannel(port, buf, sizeof buf, &n), DEVIO_DEVICE_GONE);
    EXPECT_EQ(n, 0u);
    // A read error makes the wait fail, whereas a wait in which nothing arrives succeeds with a
    // count of 0.
    EXPECT_FALSE(WaitForReply(port, buf, sizeof buf, &n));
}

TEST_F(Pjl, WaitForReplyWaitsForData) {
    // At the fixture's sped-up clock the reply limit is a few real milliseconds, which twenty
    // reads of a loaded machine can outlast: this test is about waiting, so it runs in real time.
    const DWORD speed = ZrGetClockSpeed();
    ZrSetClockSpeed(1);
    MonitorPort* port = OpenPort("USB001");
    ZrDvaFaults f{};
    // The reply only comes after twenty reads without data, so a wait that gave up on the first
    // empty read would return no bytes.
    f.replyDelayReads = 20;
    ZrDvaSim_SetFaults("USB001", &f);
    Queue("USB001", "@PJL ECHO\r\n" + FF);
    BYTE buf[64];
    DWORD n = 0;
    ASSERT_TRUE(WaitForReply(port, buf, sizeof buf, &n));
    EXPECT_EQ(n, 12u);
    ZrSetClockSpeed(speed);  // the empty wait runs out its whole limit
    ASSERT_TRUE(WaitForReply(port, buf, sizeof buf, &n));  // nothing more: succeeds empty
    EXPECT_EQ(n, 0u);
}

// The expected code and online value are checked twice, in the output arguments and in the shared
// status block.
struct EvalCase {
    const char* name;
    std::string reply;
    DWORD code;
    DWORD online;
    const char* codeList;  // shared code text afterwards
};

TEST_F(Pjl, StatusEvaluationPicksTheCode) {
    const std::string QEL = "@PJL INFO QELSTATUS\r\n";
    // With CODE2 present, an online printer reports CODE2. An offline one keeps a CODE such as
    // 40021, but 10023 and 30114 give way to CODE2. Bare code lines never become the status code;
    // they only go into the shared list.
    const EvalCase cases[] = {
        {"plain", QEL + "CODE=40021\r\nONLINE=FALSE\r\n" + FF, 40021, 0, "old"},
        {"code2 online", QEL + "CODE=40000\r\nCODE2=41100\r\nONLINE=TRUE\r\n" + FF, 41100, 1, ""},
        {"code2 offline high code", QEL + "CODE=40021\r\nCODE2=41100\r\nONLINE=FALSE\r\n" + FF, 40021, 0, ""},
        {"code2 offline low code", QEL + "CODE=10023\r\nCODE2=41100\r\nONLINE=FALSE\r\n" + FF, 41100, 0, ""},
        {"code2 offline listed code", QEL + "CODE=30114\r\nCODE2=41200\r\nONLINE=FALSE\r\n" + FF, 41200, 0, ""},
        {"code2 then bare codes",
         QEL + "CODE=40000\r\nCODE2=41100\r\nONLINE=TRUE\r\n41200\r\n41300\r\n" + FF, 41100, 1,
         "41200\r\n41300\r\n"},
        {"bare codes", QEL + "CODE=10001\r\nONLINE=TRUE\r\n41100\r\n30114\r\n" + FF, 10001, 1,
         "41100\r\n30114\r\n"},
    };
    for (const EvalCase& c : cases) {
        MonitorPort* port = OpenPort("USB001", true);
        // The marker shows whether the list was touched. Only a reply with neither CODE2 nor bare
        // codes leaves it; CODE2 without bare codes empties the list.
        std::strcpy(port->pShared->szStatusCodes, "old");
        // 9 is neither of the two valid results, so a call that leaves online unwritten is
        // noticed.
        DWORD code = 0, online = 9;
        ASSERT_TRUE(EvaluateStatusReply(port, reinterpret_cast<const BYTE*>(c.reply.data()),
                                        static_cast<DWORD>(c.reply.size()), &code, &online))
            << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(online, c.online) << c.name;
        EXPECT_EQ(port->pShared->dwStatusCode, c.code) << c.name;
        EXPECT_EQ(port->pShared->dwStatusValue, c.online) << c.name;
        EXPECT_STREQ(port->pShared->szStatusCodes, c.codeList) << c.name;
        CloseSharedStatus(port);
    }
}

TEST_F(Pjl, LastOfTwoRecordsCountsAsAChange) {
    MonitorPort* port = OpenPort("USB001");
    // The port starts at the code of the second record. The data goes from 41100 to 10001 and
    // back, so comparing only the first and last codes would miss the change. The reaction still
    // runs just once, with the final code.
    port->dwLastStatusCode = 41100;
    std::string reply = "@PJL USTATUS DEVICE\r\nCODE=10001\r\nONLINE=TRUE\r\n" + FF +
                        "@PJL USTATUS DEVICE\r\nCODE=41100\r\nONLINE=TRUE\r\n" + FF;
    ProcessStatusData(port, reinterpret_cast<const BYTE*>(reply.data()), static_cast<DWORD>(reply.size()));
    EXPECT_EQ(port->dwLastStatusCode, 41100u);
    EXPECT_EQ(port->dwOnline, 1u);
    ASSERT_EQ(reactions().size(), 1u);
    EXPECT_EQ(reactions()[0], 41100u);
    // The same code again is no change; a channel job runs no reaction.
    ProcessStatusData(port, reinterpret_cast<const BYTE*>(reply.data() + reply.find("@PJL", 1)), 48);
    EXPECT_EQ(reactions().size(), 1u);
    port->dwChannelMode = CHANNEL_MODE_CHANNEL;
    std::string jam = "@PJL USTATUS DEVICE\r\nCODE=40021\r\nONLINE=FALSE\r\n" + FF;
    ProcessStatusData(port, reinterpret_cast<const BYTE*>(jam.data()), static_cast<DWORD>(jam.size()));
    // Channel mode leaves out the reaction, but the new code is still stored.
    EXPECT_EQ(port->dwLastStatusCode, 40021u);
    EXPECT_EQ(reactions().size(), 1u);
}

TEST_F(Pjl, CodeListKeepsWhatFitsIn1024Bytes) {
    MonitorPort* port = OpenPort("USB001", true);
    std::string reply = "@PJL USTATUS QELDEVICE\r\nCODE=10001\r\nONLINE=TRUE\r\n";
    // Each item takes 7 bytes. 146 items make 1022, or 1023 with the terminator, while 147 would
    // need 1029. The list stops after a whole item, so the last code is 41000 + 145.
    for (int i = 0; i < 200; ++i) reply += std::to_string(41000 + i) + "\r\n";
    reply += FF;
    DWORD code = 0, online = 0;
    ASSERT_TRUE(EvaluateStatusReply(port, reinterpret_cast<const BYTE*>(reply.data()),
                                    static_cast<DWORD>(reply.size()), &code, &online));
    std::string list = port->pShared->szStatusCodes;
    EXPECT_EQ(list.size(), 146u * 7);  // 146 items and the terminator fit, 147 do not
    EXPECT_EQ(list.substr(list.size() - 7), "41145\r\n");
    // There is room for more than the 200 codes sent, so the count of 146 comes from the shared
    // list and not from this array.
    DWORD codes[300];
    EXPECT_EQ(GetSharedCodeList(port, codes, 300), 146u);
    EXPECT_EQ(codes[145], 41145u);
}

// A value of -1 stands for no usable answer; 0 is a real result, given for an empty value.
struct MemoryCase {
    const char* name;
    std::string data;
    LONG value;
};

TEST(MemoryReply, ParsedAsTheMonitorAlwaysHas) {
    const std::string E = "@PJL INFO CONFIG\r\n";
    // From the first digit on, the data must be longer than twice the number of digits. 64 with
    // its line end is 4 bytes against 4 and gives -1; a form feed makes it 5 and gives 64. 8 with
    // its line end is 3 bytes against 2 and passes, while 128 with line end and form feed is 6
    // against 6 and fails.
    const MemoryCase cases[] = {
        {"value then form feed", E + "MEMORY=64\r\n" + FF, 64},
        {"value then further lines", E + "MEMORY=64\r\nDISPLAY LINES=2\r\n", 64},
        {"value ends the data", E + "MEMORY=64\r\n", -1},  // two per digit: the count runs out
        {"one digit ends the data", E + "MEMORY=8\r\n", 8},
        {"skips lines before", E + "IN TRAYS [1 ENUMERATED]\r\n\tINTRAY1\r\nMEMORY=128\r\nDUPLEX\r\n" + FF, 128},
        {"three digits, line end and form feed", E + "MEMORY=128\r\n" + FF, -1},
        {"empty value", E + "MEMORY=\r\n" + FF, 0},
        {"non-digit", E + "MEMORY=6x\r\n" + FF, -1},
        {"no key before the end", E + "DUPLEX\r\n" + FF, -1},
        {"no echo line", "MEMORY=64\r\n" + FF, -1},
        {"status reply first", "@PJL INFO STATUS\r\nCODE=10001\r\n" + FF + E + "MEMORY=32\r\n" + FF, 32},
        {"cut echo", "@PJL INFO CONF", -1},
    };
    for (const MemoryCase& c : cases) {
        EXPECT_EQ(ParseMemoryReply(reinterpret_cast<const BYTE*>(c.data.data()), static_cast<DWORD>(c.data.size()),
                                   "@PJL INFO CONFIG\r\n", "MEMORY="),
                  c.value)
            << c.name;
    }
}

TEST_F(Pjl, MemoryInquiriesAgainstThePrinter) {
    MonitorPort* port = OpenPort("USB001");
    port->dwLanguageBits = LANG_BIT_PJL;
    // The two amounts are in different units, and each query returns its number as the printer
    // sent it, with no conversion.
    ZrDvaSim_SetMemory("USB001", 64, 31457280);
    EXPECT_EQ(QueryInstalledMemory(port), 64);
    std::string wire = Received("USB001");
    EXPECT_EQ(wire.find(UEL + "@PJL INFO QELSTATUS\r\n"), 0u);  // status first, in the port's form
    EXPECT_NE(wire.find(UEL + "@PJL INFO CONFIG\r\n"), std::string::npos);
    EXPECT_EQ(QueryAvailableMemory(port), 31457280);

    // The reply ends right after its MEMORY line: not an answer.
    Reply("USB001", "INFO CONFIG", "@PJL INFO CONFIG\r\nMEMORY=64\r\n");
    port->dwChannelMode = CHANNEL_MODE_CHANNEL;  // no status round first
    // Drops the earlier traffic, so the next comparison can cover everything sent.
    ZrDvaSim_ClearReceived("USB001");
    EXPECT_EQ(QueryInstalledMemory(port), -1);
    EXPECT_EQ(Received("USB001"), UEL + "@PJL INFO CONFIG\r\n");
    // The added form feed is the one byte more that the parser needs after a two-digit value.
    Reply("USB001", "INFO CONFIG", "@PJL INFO CONFIG\r\nMEMORY=64\r\n" + FF);
    EXPECT_EQ(QueryInstalledMemory(port), 64);

    // A silent printer gives no answer.
    ZrDvaFaults f{};
    f.silent = TRUE;
    ZrDvaSim_SetFaults("USB001", &f);
    // Silence and an unusable reply both come back as -1, so a caller cannot tell them apart.
    EXPECT_EQ(QueryAvailableMemory(port), -1);
}

TEST_F(Pjl, DensityAnswerIsStoredUnderThePortsKey) {
    MonitorPort* port = OpenPort("USB001");
    port->dwLanguageBits = LANG_BIT_PJL;
    BYTE out[256];
    DWORD n = 0;
    // Taken before the query, so that the stored Date can be bounded from both sides. The upper
    // bound allows one second more.
    DWORD before = static_cast<DWORD>(std::time(nullptr));
    ASSERT_EQ(QueryDensity(port, out, sizeof out, &n), 1u);
    // The answer is what stands between the echoed inquiry and the next line end, without either.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "120,130,140");
    EXPECT_TRUE(port->dwFlags & PORT_TMV_SEEN);
    EXPECT_EQ(Received("USB001"), UEL + "@PJL DINQUIRE QELXFERADJUSTTMV\r\n");
    auto value = ReadReg(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\USB001", u"QelXferAdjustTMV");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_BINARY));
    // The value holds just the characters of the answer, with no terminator.
    EXPECT_EQ(std::string(value->data.begin(), value->data.end()), "120,130,140");
    auto date = ReadRegDword(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\USB001", u"Date");
    ASSERT_TRUE(date.has_value());
    EXPECT_GE(*date, before);
    EXPECT_LE(*date, static_cast<DWORD>(std::time(nullptr)) + 1);
}

TEST_F(Pjl, DensityReplyRules) {
    // The port name goes into the registry path as it stands, colon included.
    MonitorPort* port = OpenPort("LPT1:");
    const std::string E = "@PJL DINQUIRE QELXFERADJUSTTMV\r\n";
    // The size field is the buffer length given to the parser and must not exceed the 64 bytes of
    // out. With 10, the 11 characters of 120,130,140 are refused as a whole, not cut. Digits,
    // commas, points and spaces pass; the letter O in 13O does not.
    const struct {
        const char* name;
        std::string data;
        DWORD size;
        DWORD result;
        const char* answer;
    } cases[] = {
        {"nine characters", E + "1.5, 2,34\r\n" + FF, 64, 1, "1.5, 2,34"},
        {"after a status reply", "@PJL USTATUS DEVICE\r\nCODE=10001\r\n" + FF + E + "7\r\n" + FF, 64, 1, "7"},
        {"a letter", E + "120,13O\r\n" + FF, 64, 0, nullptr},
        {"empty answer", E + "\r\n" + FF, 64, 0, nullptr},
        {"no carriage return", E + "120,130", 64, 0, nullptr},
        {"longer than the buffer", E + "120,130,140\r\n" + FF, 10, 0, nullptr},
        {"form feed before the echo's line end", "@PJL DINQUIRE QELXFERADJUSTTMV\f\r\n120\r\n", 64, 0, nullptr},
        {"other inquiry", "@PJL DINQUIRE QELXFERADJUSTXXX\r\n120\r\n" + FF, 64, 0, nullptr},
    };
    for (const auto& c : cases) {
        RegDeleteValueW(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\LPT1:");
        HKEY h = nullptr;
        // Removes the value an earlier case stored, which would otherwise look like a result of
        // this one. The key may not exist yet, in which case there is nothing to remove.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\LPT1:", 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS) {
            RegDeleteValueW(h, u"QelXferAdjustTMV");
            RegCloseKey(h);
        }
        BYTE out[64];
        DWORD n = 0;
        EXPECT_EQ(ParseDensityReply(port, reinterpret_cast<const BYTE*>(c.data.data()),
                                    static_cast<DWORD>(c.data.size()), out, c.size, &n),
                  c.result)
            << c.name;
        auto stored = ReadReg(HKEY_LOCAL_MACHINE, u"Software\\Qeldata\\LPT1:", u"QelXferAdjustTMV");
        if (c.answer) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.answer) << c.name;
            ASSERT_TRUE(stored.has_value()) << c.name;
            EXPECT_EQ(std::string(stored->data.begin(), stored->data.end()), c.answer) << c.name;
        } else {
            // A refused reply must not reach the registry, whatever the reason for refusing it.
            EXPECT_FALSE(stored.has_value()) << c.name;
        }
    }
}

}  // namespace
