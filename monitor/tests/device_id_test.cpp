// The device ID: its items, the command-set classification and the read through the library.
#include <cstring>
#include <string>

#include "monitor_fixture.h"

namespace {

using namespace montest;

// Checks how a device ID is cut into items, turned into language bits and read from the simulated
// printer. The first two tests run ParseDeviceId, and the table also ClassifyCommandSet, on local
// strings. The ReadId tests call ReadDeviceId on an open port and compare the caller's copy, the
// shared block and the port's language bits. Parsed fields point into the text that was parsed, so
// that text must stay alive while they are used.
struct IdCase {
    const char* id;
    DWORD bits;
    DWORD pjl;
};

TEST(DeviceId, CommandSetGivesTheLanguageBits) {
    // Bits add up over the commands: PJL 0x2, PCLXL 0x10 and IPL3 0x20 make 0x32. IPL3 brings the
    // PJL bit with it, so alone it gives 0x22. PCLXL2 still counts as PCLXL, while PJL2 does not
    // count as PJL.
    const IdCase cases[] = {
        {"MFG:QEL;CMD:PJL,ZREL,VORTAWINDOWS;MDL:Z3820;CLS:PRINTER;", 0x7, 1},
        {"MANUFACTURER:HP;COMMAND SET:PJL,PCLXL,IPL3;", 0x32, 1},
        {"CMD:IPL3;", 0x22, 1},
        {"CMD:PCL6;", 0x8, 0},
        {"CMD:PCLXL2;", 0x10, 0},
        {"CMD:ENHANCED PCL5,HP ENHANCED PCL;", 0x8, 0},
        {"CMD:POSTSCRIPT;", LANG_BIT_OTHER, 0},
        {"CMD:PJL2;", LANG_BIT_OTHER, 0},         // not exactly PJL
        {"CMD:ZREL;CMD:PJL;", 0x1, 0},            // the first command set only
        {"cmd:PJL;", 0, 0},                       // keys are exact
        {"CMDX:PJL;", 0, 0},
        {"MFG:QEL;MODEL Z3820;CMD:PJL;", 0, 0},   // an item without ':' ends the parsing
        {"MFG:QEL;CMD:PJL", 0x2, 1},              // the last item needs no ';'
        {"CMD:A,B,C,D,E,F,G,PJL,ZREL,X;", LANG_BIT_OTHER, 0},  // the eighth entry keeps the rest
        {"CMD:A,B,C,D,E,F,PJL,ZREL;", LANG_BIT_OTHER | 0x3, 1},
        {"", 0, 0},
    };
    for (const IdCase& c : cases) {
        // The parser writes into its input, so each case gets a fresh writable copy of the
        // literal.
        std::string text = c.id;
        DeviceIdFields f;
        ParseDeviceId(text.data(), &f);
        DWORD bits = ClassifyCommandSet(&f);
        EXPECT_EQ(bits, c.bits) << c.id;
        EXPECT_EQ((bits & LANG_BIT_PJL) ? 1u : 0u, c.pjl) << c.id;
    }
}

TEST(DeviceId, FieldsAreCutInPlace) {
    std::string text = "MANUFACTURER:QEL;MFG:OTHER;COMMAND SET:A,B,C,D,E,F,G,H,I,J;";
    DeviceIdFields f;
    ParseDeviceId(text.data(), &f);
    ASSERT_NE(f.manufacturer, nullptr);
    // The later MFG item does not replace the value already taken from MANUFACTURER.
    EXPECT_STREQ(f.manufacturer, "QEL");
    // Ten commands go into eight entries: A to G get one each, and the last entry holds the
    // remaining text with its commas.
    ASSERT_EQ(f.commandCount, 8u);
    EXPECT_STREQ(f.commandSet[0], "A");
    EXPECT_STREQ(f.commandSet[6], "G");
    EXPECT_STREQ(f.commandSet[7], "H,I,J");
}

class ReadId : public PortTest {};

TEST_F(ReadId, SetsLanguageBitsAndPublishesTheId) {
    MonitorPort* port = OpenPort("USB001", true);
    ASSERT_NE(port->pShared, nullptr);
    char copy[1024];
    EXPECT_EQ(ReadDeviceId(port, copy, 3000), 1u);
    const char* id = "MFG:QEL;CMD:PJL,ZREL,VORTAWINDOWS;MDL:Z3820;CLS:PRINTER;";
    EXPECT_STREQ(copy, id);
    EXPECT_STREQ(port->pShared->szDeviceId, id);
    EXPECT_EQ(port->dwLanguageBits, 0x7u);

    ZrDvaSim_SetDeviceId("USB001", "MFG:QEL;CMD:PCLXL;");
    // Without a copy buffer the result is 0 although the read updated the bits and the shared ID,
    // so 0 alone does not mean that the read failed.
    EXPECT_EQ(ReadDeviceId(port, nullptr, 0), 0u);
    EXPECT_EQ(port->dwLanguageBits, 0x10u);
    EXPECT_STREQ(port->pShared->szDeviceId, "MFG:QEL;CMD:PCLXL;");

    // An ID that cannot be read changes nothing.
    ZrDvaSim_SetDeviceId("USB001", "");
    EXPECT_EQ(ReadDeviceId(port, nullptr, 0), 0u);
    EXPECT_EQ(port->dwLanguageBits, 0x10u);
}

TEST_F(ReadId, LongIdIsCutTo1023Bytes) {
    // The ID is 2021 bytes long. The 1023 that are kept and the terminator exactly fill a
    // 1024-byte buffer.
    std::string id = "MFG:QEL;CMD:PJL;DES:" + std::string(2000, 'x') + ";";
    ZrDvaSim_SetDeviceId("USB002", id.c_str());
    MonitorPort* port = OpenPort("USB002", true);
    char copy[1024];
    EXPECT_EQ(ReadDeviceId(port, copy, 0), 1u);
    EXPECT_EQ(std::strlen(copy), 1023u);
    EXPECT_EQ(std::strlen(port->pShared->szDeviceId), 1023u);
    EXPECT_EQ(std::string(copy), id.substr(0, 1023));
}

}  // namespace
