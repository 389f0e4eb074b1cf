// The INI item parsers, each against a table of values as they stand in model INI files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zr/model/iniitems.h"
#include "zr/model/tables.h"

namespace {

// Runs the INI item parsers over tables of literal values and checks both the result and where the
// cursor is left. The parsers take the cursor by reference and can write into the text, so each
// call gets its own writable copy with eight extra zero characters behind it. Number lists go
// through a loop that steps over the separators as a caller would. The last test maps ids to gray
// tables and needs no text.
std::u16string Buf(const char16_t* s) { return std::u16string(s) + std::u16string(8, u'\0'); }

// Reads comma-separated numbers the way the readers do: one item, then past the separator.
template <class F>
std::vector<long long> Items(const char16_t* text, F parse) {
    std::u16string b = Buf(text);
    LPWSTR cur = b.data();
    std::vector<long long> out;
    // The limit of 16 items ends the loop even if a parser never moves the cursor off a comma.
    for (int guard = 0; guard < 16; ++guard) {
        out.push_back(parse(cur));
        // A parser stops on the separator without passing it. Text ended by a semicolon leaves a
        // zero there instead, so 12;34 yields one item.
        if (*cur != u',') break;
        ++cur;
    }
    return out;
}

struct NumberCase {
    const char16_t* text;
    std::vector<long long> unsignedItems;
    std::vector<long long> signedItems;
};

TEST(ModelIniItems, Numbers) {
    // In 10x5 the x follows a 0 and switches to base 16 while keeping the 10 read so far: 10 * 16
    // + 5 = 165. In 4x it follows a 4 and changes nothing. Characters that are not digits are
    // passed over, so 0xG1 is 1. The largest unsigned value, 4294967295, reads as -1 when signed.
    const std::vector<NumberCase> cases = {
        {u"12;34", {12}, {12}},                              // ';' ends the whole value
        {u" 0x1F, 7", {31, 7}, {31, 7}},
        {u"1-2", {12}, {-12}},                                // a minus anywhere negates
        {u"0X1f", {31}, {31}},
        {u"10x5", {165}, {165}},                              // digits before the switch stay
        {u"0, 1, 2,33", {0, 1, 2, 33}, {0, 1, 2, 33}},
        {u"", {0}, {0}},
        {u"abc", {0}, {0}},
        {u"-3", {3}, {-3}},
        {u"4x", {4}, {4}},                                    // x after a non-zero digit is skipped
        {u"0xG1", {1}, {1}},
        {u"4294967295", {4294967295LL}, {-1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Items(c.text, [](LPWSTR& p) { return (long long)GetItemUINT(p, u','); }), c.unsignedItems)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(Items(c.text, [](LPWSTR& p) { return (long long)GetItemINT(p, u','); }), c.signedItems);
    }
}

TEST(ModelIniItems, SemicolonIsOverwritten) {
    std::u16string b = Buf(u"12;34");
    LPWSTR cur = b.data();
    EXPECT_EQ(GetItemUINT(cur, u','), 12u);
    EXPECT_EQ(cur, b.data() + 2);
    // The zero is written into the caller's buffer, so a later read from this cursor sees the end
    // of the text and never the 34.
    EXPECT_EQ(b[2], u'\0');
}

struct StrCase {
    const char16_t* text;
    std::u16string value;
    size_t cursorAt;  // index the cursor is left on
};

TEST(ModelIniItems, Strings) {
    // Hex digits carry over from one escape to the next: \x30 gives 0x30, and \x42 after it gives
    // 0x3042. Likewise \x4 and then \x1 give 0x4 and 0x41.
    const std::vector<StrCase> cases = {
        {u"\"ab\",c", u"ab", 4},
        {u"ab,cd", u"ab,cd", 2},                  // unquoted: the rest of the buffer
        {u"ab;cd", u"ab", 2},
        {u"  \"Arial\"", u"Arial", 9},
        {u"\"a,b\"", u"a,b\"", 2},               // the separator ends the item inside quotes
        {u"\"\\x30\\x42\"", std::u16string{u'\x30', u'\x3042'}, 10},
        {u"\"\\x4\\x1\"", std::u16string{u'\x4', u'\x41'}, 8},  // one digit before a backslash
        {u"\"A\\x41B\"", std::u16string{u'\x41'}, 8},           // plain characters are cut off
        {u"\"\"", u"", 2},
        {u"\"ab", u"ab", 3},
        {u"", u"", 0},
    };
    for (const auto& c : cases) {
        std::u16string b = Buf(c.text);
        LPWSTR cur = b.data();
        LPWSTR s = GetItemStr(cur, u',');
        EXPECT_EQ(std::u16string(s), c.value) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        // After a closing quote the cursor stands just behind it. For the Arial case that is two
        // blanks, a quote, five letters and a quote: index 9.
        EXPECT_EQ(size_t(cur - b.data()), c.cursorAt);
    }
}

TEST(ModelIniItems, YesNo) {
    // The result 2 means neither word was found. The text is searched rather than compared whole,
    // so Nope counts as no and xyes as yes, but a word behind a semicolon is not seen.
    const std::vector<std::pair<const char16_t*, int>> cases = {
        {u"yes", 1}, {u"YES", 1}, {u"Yes", 1}, {u"  Yes ; comment", 1}, {u"Y", 2}, {u"Ye", 2},
        {u"No", 0}, {u"no", 0}, {u"NO", 0}, {u"Nope", 0}, {u"N", 2}, {u"", 2}, {u"1", 2},
        {u"; Yes", 2}, {u"maybe", 2}, {u"xyes", 1},
    };
    for (const auto& [text, expected] : cases) {
        std::u16string b = Buf(text);
        LPWSTR cur = b.data();
        EXPECT_EQ(StringCheck(cur), expected) << std::string(text, text + std::char_traits<char16_t>::length(text));
    }
}

TEST(ModelIniItems, CapabilityMnemonics) {
    // The groups fill separate bits and are combined: 0x1FF for the trays, 0x30000 for STK.UD,
    // 0xC0000 for FIN.UD and 0x5F000000 for EJS23L23PS make 0x5F0F01FF. A wrong letter in STK, FIN
    // or EJS sets that group's full mask.
    const std::vector<std::pair<const char16_t*, DWORD>> cases = {
        {u"TRAY.12_4_AMP__", 0xAF},
        {u"tray.12_4_amp__", 0xAF},
        {u"TRAY.12X4_AMP__", 0xFF},                       // error: low byte 0xFF
        {u"TRAY.12345AMPDF", 0x3FF},
        {u"TRAY.12345AMPDX", 0x1FF},
        {u"TRXY.1_________", 0xFF},                       // a wrong letter before the dot
        {u"STK.UD", 0x30000},
        {u"STK.U_", 0x10000},
        {u"STK.UX", 0x30000},
        {u"FIN._D", 0x80000},
        {u"FIN.X_", 0xC0000},
        {u"EJS23L2_P_", 0x17000000},
        {u"EJS2XL23PS", 0x5F000000},
        {u"EJS23_23PS", 0x5F000000},                      // the fixed L missing
        {u"TRAY.12345AMPD_ + STK.UD + FIN.UD + EJS23L23PS", 0x5F0F01FF},
        {u"TRAY.1_________ + STK.U_;FIN.UD", 0x10001},   // ';' returns at once
        {u"TRAY.1_________ , STK.U_", 0x1},               // the separator ends the value
        {u"\"TRAY.1_________\"", 0x1},
        {u"", 0},
        {u"TRAY.12", 0x3},                                // cut short: what was read
    };
    for (const auto& [text, expected] : cases) {
        std::u16string b = Buf(text);
        LPWSTR cur = b.data();
        EXPECT_EQ(GetPaperTypeItemStr(cur, u','), expected)
            << std::string(text, text + std::char_traits<char16_t>::length(text));
    }
}

TEST(ModelIniItems, FinisherMnemonics) {
    // Punch bits are in the low byte and tray bits start at 0x100. Trays 2, 4 and 5 are 0x200 +
    // 0x800 + 0x1000 = 0x1A00, and punch 2 adds 1.
    const std::vector<std::pair<const char16_t*, WORD>> cases = {
        {u"PUNCH.2__ + TRAY._2_45", 0x1A01},
        {u"PUNCH.234", 0x7},
        {u"PUNCH.2X_ + TRAY.1____", 0x101},              // punch error replaces the mask by 1
        {u"TRAY.1X___", 0x1B00},                          // tray error adds 0x1A00
        {u"PUNCH.___ + TRAY.1____", 0x100},
        {u"", 0},
    };
    for (const auto& [text, expected] : cases) {
        std::u16string b = Buf(text);
        LPWSTR cur = b.data();
        EXPECT_EQ(GetFinisherItemStr(cur, u','), expected)
            << std::string(text, text + std::char_traits<char16_t>::length(text));
    }
}

TEST(ModelIniItems, GrayTableChoice) {
    // Ids outside 1 to 9, here 0 and 300, take the same table as id 6.
    const std::vector<std::pair<UINT, GRAYTABLE>> mesh = {
        {1, grayM4Low}, {2, grayM6Low}, {3, grayM8Low}, {4, grayM8High}, {5, grayM12High},
        {6, grayM16High}, {7, grayM8v}, {8, grayM12v}, {9, grayM16v}, {0, grayM16High}, {300, grayM16High}};
    for (auto [id, t] : mesh) EXPECT_EQ(GrayTableOfMeshId(id), t) << id;
    // Line ids start at 10. The mesh id 1 is not one of them and takes the same table as id 15.
    const std::vector<std::pair<UINT, GRAYTABLE>> line = {
        {10, grayL4Low}, {11, grayL6Low}, {12, grayL8Low}, {13, grayL8High}, {14, grayL12High},
        {15, grayL16High}, {16, grayL8v}, {17, grayL12v}, {18, grayL16v}, {1, grayL16High}};
    for (auto [id, t] : line) EXPECT_EQ(GrayTableOfLineId(id), t) << id;
}

}  // namespace
