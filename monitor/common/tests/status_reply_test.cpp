// Status replies of the printer parsed into records: PJL bodies, the maker's forms, bracket
// blocks, split and truncated replies and the cases that discard a body.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "zrclb.h"

namespace {

using namespace std::string_literals;

// The records of a list written out: code/online/kind/size"text" and {index:code:size"text"}
// per sub-record; records separated by '|'.
std::string Describe(const StatusRecord* r) {
    std::string out;
    for (; r; r = r->pNext) {
        if (!out.empty()) out += '|';
        // The block size is part of the text, which pins the allocation: 36 for a bracket record,
        // 37 for a PJL record without a display text (36 + 0 + 1), 42 with "READY" (36 + 5 + 1).
        out += std::to_string(r->dwStatusCode) + "/" + std::to_string(r->dwOnline) + "/" + std::to_string(r->dwKind) +
               "/" + std::to_string(r->cbSize);
        // Copied by its stated length, so a wrong length shows in the result; the terminator is
        // checked separately below.
        if (r->pszDisplay) out += "\"" + std::string(r->pszDisplay, r->cchDisplay) + "\"";
        EXPECT_EQ(r->dwReserved, 0u);
        for (const StatusSubRecord* s = r->pFirstSub; s; s = s->pNext) {
            // A sub-record takes 28 bytes without a text and 29 + length with one: "PAPER LOW" has
            // 9 characters and gives 38.
            out += "{" + std::to_string(s->dwIndex) + ":" + std::to_string(s->dwStatusCode) + ":" +
                   std::to_string(s->cbSize);
            if (s->pszDisplay) {
                out += "\"" + std::string(s->pszDisplay, s->cchDisplay) + "\"";
                EXPECT_EQ(s->pszDisplay[s->cchDisplay], '\0');
                // The text must start right behind the structure, in the same block.
                EXPECT_EQ(static_cast<const void*>(s->pszDisplay), static_cast<const void*>(s + 1));
            }
            out += "}";
        }
        // A PJL record has room for a text even when no DISPLAY line came; its pointer is then
        // null and there is nothing to compare.
        if (r->pszDisplay) {
            EXPECT_EQ(r->pszDisplay[r->cchDisplay], '\0');
            EXPECT_EQ(static_cast<const void*>(r->pszDisplay), static_cast<const void*>(r + 1));
        }
    }
    return out;
}

// The 0xDEAD values mark what the call has not written, so "left alone" can be told from a real
// zero.
struct Parsed {
    BOOL ok = FALSE;
    DWORD kind = 0;
    DWORD count = 0xDEAD;
    DWORD pages = 0xDEAD;
    std::string records;
};

// Runs one reply through the library and keeps only plain values and text, so no record outlives
// the call and the tests need not free anything.
Parsed Parse(const std::string& data, DWORD kind) {
    Parsed p;
    p.kind = kind;
    StatusRecord* first = nullptr;
    p.ok = GetStatusCodeFromReadData(&p.kind, reinterpret_cast<const BYTE*>(data.data()),
                                     static_cast<DWORD>(data.size()), &first, &p.count, &p.pages);
    if (p.ok) {
        // Described first, since the records and their texts are gone after the free.
        p.records = Describe(first);
        EXPECT_TRUE(StatusBufferFree(first));
    } else {
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(p.count, 0xDEADu);  // left alone without records
    }
    return p;
}

// An empty records text also means that the call must return FALSE.
struct ReplyCase {
    const char* name;
    std::string data;
    DWORD kind;           // kind given on entry
    std::string records;  // Describe() of the list; empty: no record
    DWORD pages;
};

// Ends a PJL body. It must stay above the table: both are built at start-up in the order they are
// defined, and the rows use it.
const std::string FF = "\f";

// In the bracket rows the fourth byte is the length of what follows: 03 covers 44 27 11, and
// 0x2711 is 10001, high byte first. In the entry block 0C covers four 3-byte entries; the first A
// entry, 0x9C4C, gives 40012, and the two C entries give 2 pages. The literals are split before A
// and C because "\x0CA" would be read as one longer hex escape, and the s suffix keeps the bytes
// after a zero.
const ReplyCase kCases[] = {
    {"InfoStatusReady",
     "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n" + FF, 2, "10001/1/1/42\"READY\"", 0},
    {"UstatusDevice", "@PJL USTATUS DEVICE\r\nCODE=40021\r\nDISPLAY=\"CLOSE COVER\"\r\nONLINE=FALSE\r\n" + FF, 2,
     "40021/0/2/48\"CLOSE COVER\"", 0},
    {"UstatusTimed", "@PJL USTATUS TIMED\r\nCODE=10001\r\n" + FF, 2, "10001/0/3/37", 0},
    {"MakerFormBareCodesAfterOnline",
     "@PJL USTATUS QELDEVICE\r\nCODE=40000\r\nDISPLAY=\"SLEEP\"\r\nONLINE=TRUE\r\n41100\r\n30114\r\n" + FF, 2,
     "40000/1/5/42\"SLEEP\"{1:41100:28}{2:30114:28}", 0},
    {"MakerFormCode2WithText",
     "@PJL INFO QELSTATUS\r\nCODE=40021\r\nDISPLAY=\"JAM\"\r\nCODE2=41100\r\nDISPLAY2=\"PAPER LOW\"\r\n"
     "ONLINE=FALSE\r\n" + FF,
     2, "40021/0/4/40\"JAM\"{2:41100:38\"PAPER LOW\"}", 0},
    {"BlanksAroundTheCode", "@PJL INFO STATUS\r\nCODE 1 = \t10001 =\r\nONLINE = \tTRUE\r\n" + FF, 2, "10001/1/1/37",
     0},
    {"DisplayIndexMismatchDiscardsOnlyThatBody",
     "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY2=\"X\"\r\n" + FF +
         "@PJL USTATUS DEVICE\r\nCODE=10023\r\nONLINE=TRUE\r\n" + FF,
     2, "10023/1/2/37", 0},
    {"OnlineCarriesToLaterBodiesOfTheReply",
     "@PJL INFO STATUS\r\nCODE=10001\r\nONLINE=TRUE\r\n" + FF + "@PJL USTATUS DEVICE\r\nCODE=10002\r\n" + FF, 2,
     "10001/1/1/37|10002/1/2/37", 0},
    {"NoOnlineLineGivesOffline", "@PJL INFO STATUS\r\nCODE=10001\r\n" + FF, 2, "10001/0/1/37", 0},
    {"FourDigitCodeDiscards", "@PJL INFO STATUS\r\nCODE=1001\r\n" + FF, 2, "", 0},
    {"SixDigitCodeDiscards", "@PJL INFO STATUS\r\nCODE=100011\r\n" + FF, 2, "", 0},
    {"SplitDigitsDiscard", "@PJL INFO STATUS\r\nCODE=100 01\r\n" + FF, 2, "", 0},
    {"LetterInIndexDiscards", "@PJL INFO STATUS\r\nCODEX=10001\r\n" + FF, 2, "", 0},
    {"CodeWithoutCarriageReturnDiscards", "@PJL INFO STATUS\r\nCODE=10001\n" + FF, 2, "", 0},
    {"SecondStartDiscards", "@PJL INFO STATUS\r\nCODE=10001\r\nCODE=10002\r\n" + FF, 2, "", 0},
    {"FurtherCodeWithoutStartDiscards", "@PJL INFO STATUS\r\nCODE2=41100\r\n" + FF, 2, "", 0},
    {"EmptyDisplayDiscards", "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"\"\r\n" + FF, 2, "", 0},
    {"UnclosedDisplayDiscards", "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"READY\r\n" + FF, 2, "", 0},
    {"OnlineNeitherTrueNorFalseDiscards", "@PJL INFO STATUS\r\nCODE=10001\r\nONLINE=MAYBE\r\n" + FF, 2, "", 0},
    {"BareCodeBeforeOnlineIsSkipped", "@PJL INFO STATUS\r\nCODE=10001\r\n41100\r\n" + FF, 2, "10001/0/1/37", 0},
    {"MalformedBareCodeDiscards", "@PJL INFO STATUS\r\nCODE=10001\r\nONLINE=TRUE\r\n4110\r\n" + FF, 2, "", 0},
    {"OtherLinesAreSkipped", "@PJL INFO STATUS\r\nCODE=10001\r\nPAGES=12\r\n\r\nONLINE=TRUE\r\n" + FF, 2,
     "10001/1/1/37", 0},
    {"TruncatedInTheDisplayLine", "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"REA", 2, "10001/0/1/37", 0},
    {"HeaderWithoutLineFeed", "@PJL INFO STATUS", 2, "", 0},
    {"FormFeedBeforeLineFeedEndsTheLine", "@PJL INFO STATUS\r\nCODE=10001\f\n", 2, "", 0},
    {"UnknownPjlLinesAndNoiseAreWalkedOver",
     "\x1b%-12345X@PJL ECHO 1\r\n@PJL INFO STATUS\r\nCODE=10001\r\n" + FF, 2, "10001/0/1/37", 0},
    {"PageLinesCountPages", "@PJL USTATUS PAGE\r\nPAGE=1\r\n" + FF + "@PJL USTATUS PAGE\r\nPAGE=2\r\n" + FF, 2, "",
     2},
    {"KindGuessedFromPjl", "  @PJL INFO STATUS\r\nCODE=10001\r\n" + FF, 0, "10001/0/1/37", 0},
    {"SingleCodeBlock", "\x3C\x1D\x13\x03\x44\x27\x11"s, 1, "10001/1/1/36", 0},
    {"EntryBlockKeepsFirstCodeCountsPages",
     "\x3C\x1D\x11\x0C" "A\x9C\x4C" "C\x00\x01" "A\x27\x11" "C\x00\x02"s, 1, "40012/1/2/36", 2},
    {"EntryBlockWithoutCodeEntry", "\x3C\x1D\x11\x06" "C\x00\x01" "Z\x00\x00"s, 1, "", 1},
    {"EntryBlockPartialEntryIgnored", "\x3C\x1D\x11\x05" "A\x27\x11" "A\x00"s, 1, "10001/1/2/36", 0},
    {"OtherBlockSkippedWhole", "\x3C\x1D\x20\x03\x3C\x1D\x13" "\x3C\x1D\x13\x03\x44\x9C\x4C"s, 1, "40012/1/1/36",
     0},
    {"BlockLongerThanDataStops", "\x3C\x1D\x13\x09\x44\x27\x11"s, 1, "", 0},
    {"FewerThanFourBytesStop", "xx\x3C\x1D\x13"s, 1, "", 0},
    {"KindGuessedFromBracket", "..\x3C\x1D\x13\x03\x44\x27\x11"s, 7, "10001/1/1/36", 0},
    {"BracketDataThroughPjlParser", "\x3C\x1D\x13\x03\x44\x27\x11"s, 2, "", 0},
};

// GoogleTest finds this by the argument's type and prints the row's name in place of its raw
// bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, ParsesToTheExpectedRecords) {
    const ReplyCase& c = GetParam();
    Parsed p = Parse(c.data, c.kind);
    EXPECT_EQ(p.records, c.records);
    // Success means at least one record. PageLinesCountPages therefore expects FALSE together with
    // 2 pages.
    EXPECT_EQ(p.ok, c.records.empty() ? FALSE : TRUE);
    EXPECT_EQ(p.pages, c.pages);
    if (p.ok) {
        // Records are joined by one '|', so there is one more record than separators. This holds
        // as long as no display text in the table contains that character.
        size_t n = 1 + std::count(c.records.begin(), c.records.end(), '|');
        EXPECT_EQ(p.count, n);
    }
}

// The row names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusReply, SplitReplyParsesWholeOnceJoined) {
    std::string whole = "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n" + FF;
    // The header line takes 21 characters, so the cut falls after "CODE=1000", one digit short and
    // without a line end: no record yet.
    std::string head = whole.substr(0, 30);  // ends inside the CODE line
    EXPECT_EQ(Parse(head, 2).records, "");
    std::string upToDisplay = whole.substr(0, whole.find("ONLINE"));
    // The record comes out even without the form feed, but as offline; only the whole reply, with
    // its ONLINE line, turns the second field from 0 to 1.
    EXPECT_EQ(Parse(upToDisplay, 2).records, "10001/0/2/42\"READY\"");
    EXPECT_EQ(Parse(whole, 2).records, "10001/1/2/42\"READY\"");
}

TEST(StatusReply, KindIsWrittenBackAndUnknownDataFail) {
    // Kind 0 is neither of the known ones, so the call guesses and writes its guess back.
    Parsed p = Parse("@PJL INFO STATUS\r\nCODE=10001\r\n" + FF, 0);
    EXPECT_EQ(p.kind, static_cast<DWORD>(RESPONSE_KIND_PJL));
    p = Parse("no reply here", 0);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.kind, static_cast<DWORD>(RESPONSE_KIND_NONE));
    // Still the parser call's error, because Parse frees nothing on failure; StatusBufferFree
    // would have reset it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(p.pages, 0u);  // written in every case
}

TEST(StatusReply, MissingArgumentsAreRefused) {
    const BYTE data[] = "@PJL";
    // A valid kind, so that each refusal below comes from the one argument left out.
    DWORD kind = 2;
    StatusRecord* first = nullptr;
    EXPECT_FALSE(GetStatusCodeFromReadData(nullptr, data, 4, &first, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetStatusCodeFromReadData(&kind, nullptr, 4, &first, nullptr, nullptr));
    EXPECT_FALSE(GetStatusCodeFromReadData(&kind, data, 0, &first, nullptr, nullptr));
    EXPECT_FALSE(GetStatusCodeFromReadData(&kind, data, 4, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(StatusBufferFree(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Counts are optional.
    std::string reply = "@PJL INFO STATUS\r\nCODE=10001\r\n" + FF;
    // The kind is still 2, as the refused calls return before they could change it.
    EXPECT_TRUE(GetStatusCodeFromReadData(&kind, reinterpret_cast<const BYTE*>(reply.data()),
                                          static_cast<DWORD>(reply.size()), &first, nullptr, nullptr));
    // Has to come before the free, which sets the last error itself.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(StatusBufferFree(first));
}

// Covers the order of markers and the cut ones: "@PJ" and a lone "<" at the end lack the bytes
// that would decide, and give 0.
TEST(StatusReply, ResponseKindFromTheFirstMarker) {
    struct {
        std::string data;
        DWORD kind;
    } cases[] = {
        {"xx@PJL INFO", 2},  {"<\x1D", 1},     {"<\x1C", 1},        {"<\x1D@PJL", 1}, {"@PJL<\x1D", 2},
        {"@PJ", 0},          {"<", 0},         {"<A@PJ", 0},        {"", 0},
    };
    for (const auto& c : cases) {
        // The empty row passes a valid pointer with length 0, which is not an error, just data
        // without a marker.
        EXPECT_EQ(GetPrinterResponseDataKind(reinterpret_cast<const BYTE*>(c.data.data()),
                                             static_cast<DWORD>(c.data.size())),
                  c.kind)
            << c.data;
    }
    // The result is the same 0 as for unknown data; only the last error tells a null pointer
    // apart.
    EXPECT_EQ(GetPrinterResponseDataKind(nullptr, 4), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(StatusReply, EveryPrefixOfAReplyStaysInsideItsData) {
    // Each prefix is copied into a block of its exact size, so that a read past the end shows
    // under the sanitizers.
    std::string whole = "@PJL INFO QELSTATUS\r\nCODE=40021\r\nDISPLAY=\"JAM\"\r\nCODE2=41100\r\n"
                        "DISPLAY2=\"LOW\"\r\nONLINE=TRUE\r\n41200\r\n" + FF + "\x3C\x1D\x13\x03\x44\x27\x11"s;
    // Starts at 1 because a length of 0 is refused before any parsing; the last round is the whole
    // reply.
    for (size_t n = 1; n <= whole.size(); ++n) {
        std::vector<BYTE> exact(whole.begin(), whole.begin() + static_cast<long>(n));
        // The kind is forced, so both parsers walk every prefix, including the part of the reply
        // written in the other form.
        for (DWORD kind : {1u, 2u}) {
            StatusRecord* first = nullptr;
            // A copy, since the call takes the kind by pointer and may write to it.
            DWORD k = kind;
            // Whether records come out is not checked here, but a list that does must be freed or
            // each round would leak it.
            if (GetStatusCodeFromReadData(&k, exact.data(), static_cast<DWORD>(n), &first, nullptr, nullptr))
                StatusBufferFree(first);
        }
    }
}

}  // namespace
