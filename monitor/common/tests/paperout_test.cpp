// Paper-out messages by panel width: 8 and 16 columns know messages, 24 columns none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zrclb.h"

namespace {

using namespace std::string_literals;

struct PanelCase {
    std::string text;
    DWORD expected;
};

TEST(PaperOut, MessagesByPanelWidth) {
    const PanelCase cases[] = {
        {"TRAY 1  /PAPEROUT", 1},
        {"TRAY 1  /BAC VIDE", 1},
        {"TRAY 1  /CARTA", 1},
        {"TRAY 1  /PapierOp", 1},
        {"TRAY 1  /S/PAPEL", 1},
        {"TRAY 1  /PAPEROU", 0},   // shorter than the message: skipped
        {"TRAY 1  /paperout", 0},  // exact bytes
        {"TRAY 1  /READY", 0},
        {"PAPER OUT       /TRAY 1", 1},
        {"CARTA ESAURITA  /VASSOIO", 1},
        {"TOM FOR PAPIR   /MAGASIN", 1},
        {"\xD6\xB3\xBC\xB6\xDE\x20\xB1\xD8\xCF\xBE\xDD     /1"s, 1},
        {"\x53\x4C\x55\x54\x20\x50\xD0\x20\x50\x41\x50\x50\x45\x52  /1"s, 1},
        {"\x4B\x41\x90\x49\x54\x20\x59\x4F\x4B       /1"s, 1},
        {"READY           /TRAY 1", 0},
        {"PAPER OUT               /TRAY 1", 0},  // 24 columns: none known
        {"PAPER OUT/X", 0},                      // slash at another column
        {"PAPEROUT", 0},                         // no slash
    };
    for (const auto& c : cases)
        EXPECT_EQ(PJL_CheckPaperOutString(c.text.data(), static_cast<DWORD>(c.text.size())), c.expected) << c.text;
}

TEST(PaperOut, LengthLimitsTheSearch) {
    std::string text = "TRAY 1  /PAPEROUT";
    EXPECT_EQ(PJL_CheckPaperOutString(text.data(), 8), 0u);   // the slash lies beyond the length
    EXPECT_EQ(PJL_CheckPaperOutString(text.data(), 16), 0u);  // the message is cut
    EXPECT_EQ(PJL_CheckPaperOutString(nullptr, 5), 0u);
}

TEST(PaperOut, ClearsTheLastErrorOnEntry) {
    for (const char* text : {"TRAY 1  /PAPEROUT", "READY", static_cast<const char*>(nullptr)}) {
        SetLastError(ERROR_INVALID_DATA);
        PJL_CheckPaperOutString(text, text ? static_cast<DWORD>(std::strlen(text)) : 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << (text ? text : "(none)");
    }
}

}  // namespace
