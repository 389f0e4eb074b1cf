// PJL text of a job. Every line goes through the output buffer; a refused write only marks
// the PDEV (the page writers fail the page on it), so the writers themselves answer TRUE.
#include "pjl.h"

#include <cstring>

#include "outbuf.h"
#include "pjlformat.h"
#include "platform.h"

namespace {

// Writes the PJL text that surrounds a job's page data. bRasDocHeader opens the job with its name
// and accounting lines, PJL_Begin then sets copies, trays, media and paper and switches the
// printer to the page language, and PJL_Endjob returns to PJL, closes the job and flushes. Fixed
// settings go through WritePJL, while texts from outside go through Line, which cleans and
// shortens them. The order matters: for the first page PJL_Begin relies on bRasDocHeader having
// entered PJL.
constexpr char UEL[] = "\x1b%-12345X";
constexpr char DQ[] = "\"";
constexpr char LF[] = "\n";

// A null text writes nothing, which lets callers leave out a value or a terminator.
void Text(PDEV* p, LPCSTR s) {
    DWORD n = 0;
    if (s) WriteBuffer(p, s, DWORD(std::strlen(s)), &n);
}

// The longest line, line end included, that a PJL reader of this printer takes (the job inspector
// reads no longer ones); texts from outside are cut so that no line grows past it.
constexpr DWORD kPjlLineMax = 4096;

// A double quote or a control character would end the value or the line: each becomes a blank.
char QuotedByte(unsigned char c) { return (c == '"' || c < 0x20 || c == 0x7F) ? ' ' : char(c); }

// The account id stands unquoted after its keyword: only bytes that cannot end it and start an
// attribute of their own (a blank, "=", a quote) pass; any other becomes "_".
char AccountIdByte(unsigned char c) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    return keep ? char(c) : '_';
}

// One piece of a PJL line: the driver's own text (clean null) or a text from outside.
struct Piece {
    LPCSTR text;
    char (*clean)(unsigned char);
};

// Writes one line. Each text from outside is cut to an even share of the room the line has left
// once the driver's own pieces still to come are counted, so one long text cannot crowd out
// the others; a short text leaves its share to those after it.
void Line(PDEV* p, const Piece* pieces, size_t count) {
    DWORD fixed = 0, values = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!pieces[i].text) continue;
        if (pieces[i].clean) ++values;
        else fixed += DWORD(std::strlen(pieces[i].text));
    }
    DWORD used = 0;
    for (size_t i = 0; i < count; ++i) {
        LPCSTR s = pieces[i].text;
        if (!s) continue;
        if (!pieces[i].clean) {
            Text(p, s);
            const DWORD n = DWORD(std::strlen(s));
            used += n;
            fixed -= n;
            continue;
        }
        // Here fixed is the driver's text still to come, and values still counts this piece, so
        // the divisor is at least 1. With 96 bytes of own text and two values the first may take
        // (4096 - 96) / 2 = 2000 bytes; if it uses 100, the second may take 3900.
        const DWORD room = used + fixed < kPjlLineMax ? (kPjlLineMax - used - fixed) / values : 0;
        --values;
        char buf[256];
        DWORD n = 0, total = 0;
        for (; s[total] && total < room; ++total) {
            buf[n++] = pieces[i].clean(static_cast<unsigned char>(s[total]));
            if (n == sizeof buf) {
                DWORD w = 0;
                WriteBuffer(p, buf, n, &w);
                n = 0;
            }
        }
        DWORD w = 0;
        if (n) WriteBuffer(p, buf, n, &w);
        used += total;
    }
}

// Slots 0 to 3 feed the accounting line and slots 4 to 8 the auxiliary lines; a null text means
// that its part is left out.
LPCSTR Slot(const PDEV* p, int i) { return p->jobInfo[i].text; }

struct TrayRow {
    DWORD source;
    int tray;
};
// Maps a paper source to the number used in the INTRAY keywords. These are not the numbers of the
// feed names: source 1 is tray 2 here but TRAY1 in kFeeds. TrayNumber gives 0 for a source without
// a row, which callers must test before indexing with number - 1.
constexpr TrayRow kTrayNumbers[] = {{4, 1}, {257, 1}, {1, 2}, {259, 3}, {258, 4}, {260, 5}, {261, 6}, {262, 7}};

int TrayNumber(DWORD source) {
    for (const TrayRow& r : kTrayNumbers)
        if (r.source == source) return r.tray;
    return 0;
}

constexpr const char* kMediaInTray[] = {"@PJL SET QELMEDIAINTRAY1=", "@PJL SET QELMEDIAINTRAY2=",
                                        "@PJL SET QELMEDIAINTRAY3=", "@PJL SET QELMEDIAINTRAY4=",
                                        "@PJL SET QELMEDIAINTRAY5=", "@PJL SET QELMEDIAINTRAY6=",
                                        "@PJL SET QELMEDIAINTRAY7="};
constexpr const char* kMediaTypeInTray[] = {
    "@PJL SET QELMEDIATYPEINTRAY1=", "@PJL SET QELMEDIATYPEINTRAY2=", "@PJL SET QELMEDIATYPEINTRAY3=",
    "@PJL SET QELMEDIATYPEINTRAY4=", "@PJL SET QELMEDIATYPEINTRAY5=", "@PJL SET QELMEDIATYPEINTRAY6=",
    "@PJL SET QELMEDIATYPEINTRAY7="};
constexpr const char* kInTraySize[] = {"@PJL SET INTRAY1SIZE=", "@PJL SET INTRAY2SIZE=", "@PJL SET INTRAY3SIZE=",
                                       "@PJL SET INTRAY4SIZE=", "@PJL SET INTRAY5SIZE=", "@PJL SET INTRAY6SIZE=",
                                       "@PJL SET INTRAY7SIZE="};

struct FeedRow {
    DWORD source;
    LPCSTR feed;
};
constexpr FeedRow kFeeds[] = {{1, "TRAY1\n"},   {4, "FRONTTRAY\n"}, {257, "FRONTTRAY\n"}, {259, "TRAY2\n"},
                              {260, "TRAY3\n"}, {261, "TRAY4\n"},   {262, "TRAY5\n"}};

void Number(PDEV* p, LPCSTR keyword, LONG value) {
    char buf[256];
    SPRINTF(buf, "%d", value);
    WritePJL(p, keyword, LF, buf);
}

// A source without a row in kFeeds writes nothing. The manual feed line is sent for the two front
// tray sources only, ahead of their feed lines.
void FeedLines(PDEV* p, DWORD source) {
    for (const FeedRow& r : kFeeds) {
        if (r.source != source) continue;
        if (source == 4 || source == 257)
            Text(p, Priv(p).MPFisManual ? "@PJL SET MANUALFEED=ON\n" : "@PJL SET MANUALFEED=OFF\n");
        WritePJL(p, "@PJL SET QELTRAYSEQUENCE=", nullptr, "PAPERFEEDTRAY\n");
        WritePJL(p, "@PJL SET QELPAPERFEED=", nullptr, r.feed);
    }
}

void MediaWeightLines(PDEV* p, DWORD source, LPCSTR weight) {
    if (int n = TrayNumber(source)) {
        WritePJL(p, kMediaInTray[n - 1], nullptr, weight);
        return;
    }
    // The source names no single tray, so the weight goes to each tray that is present. The low
    // four bits count extra trays and 0x100 stands for tray 4 alone: 0x102 sets trays 1 to 5.
    const WORD trays = Priv(p).SourceOption;
    const int extra = trays & 0xF;
    const bool present[7] = {true, true, extra >= 1, (trays & 0x100) != 0, extra >= 2, extra >= 3, extra >= 4};
    for (int i = 0; i < 7; ++i)
        if (present[i]) WritePJL(p, kMediaInTray[i], nullptr, weight);
}

void QuantityLines(PDEV* p) {
    LONG copies = p->copies;
    LONG qty = 1, copiesValue = copies;
    // For 5 copies, job type 1 writes QTY=4 and COPIES=1, a collated job QTY=5 and COPIES=1, and
    // other jobs QTY=1 and COPIES=5. Job type 1 with a single copy keeps QTY at 1 instead of
    // dropping to 0.
    if (Priv(p).JobType == 1) {
        qty = copies == 1 ? 1 : copies - 1;
        copiesValue = 1;
    } else if (Priv(p).Collate == 1) {
        qty = copies;
        copiesValue = 1;
    }
    Number(p, "@PJL SET QTY=", qty);
    Number(p, "@PJL SET COPIES=", copiesValue);
}

// Slot 0 takes precedence over slot 3 as the user. With neither a user nor an account there is no
// line, even if a job name is set.
void AccountingLine(PDEV* p) {
    LPCSTR account = Slot(p, 1), accountUser = Slot(p, 0), userName = Slot(p, 3), jobName = Slot(p, 2);
    LPCSTR user = accountUser ? accountUser : userName;
    if (!account && !user) return;
    // Eight is the exact maximum: two pieces for the account, three for the user and three for the
    // job name. One more piece needs a larger array.
    Piece line[8] = {};
    size_t n = 0;
    if (account) {
        line[n++] = {"@PJL QELJOBACCOUNTJOB JOBACCOUNTID=", nullptr};
        line[n++] = {account, AccountIdByte};
    }
    if (user) {
        line[n++] = {account ? " USERID=\"" : "@PJL QELJOBACCOUNTJOB USERID=\"", nullptr};
        line[n++] = {user, QuotedByte};
        line[n++] = {DQ, nullptr};
    }
    if (jobName) {
        line[n++] = {" JOBNAME=\"", nullptr};
        line[n++] = {jobName, QuotedByte};
        line[n++] = {"\"\n", nullptr};
    } else {
        // An empty JOBNAME is written only when the user came from slot 3; otherwise the line just
        // ends.
        line[n++] = {!accountUser && userName ? " JOBNAME=\"\"\n" : LF, nullptr};
    }
    Line(p, line, n);
}

// The order must match slots 4 to 8, as AuxLines pairs key and slot by index.
constexpr const char* kAuxKeys[] = {"DocumentName", "UserName", "ComputerName", "ReceptionTime", "PortName"};

void AuxLines(PDEV* p) {
    for (int i = 0; i < 5; ++i) {
        LPCSTR s = Slot(p, 4 + i);
        if (!s) continue;
        const Piece line[] = {{"@PJL QELAUXJOBINFO DATA=\"", nullptr}, {kAuxKeys[i], nullptr}, {"=", nullptr},
                              {s, QuotedByte}, {"\"\n", nullptr}};
        Line(p, line, sizeof line / sizeof line[0]);
    }
}

// The document name in the ANSI code page through the host's conversion, limited as the
// trailer's value is.
void DocumentNameAnsi(const PDEV* p, char out[256]) {
    ULONG chars = 0;
    while (chars < 260 && p->szDocName[chars]) ++chars;
    const ULONG n = RdUnicodeToAnsi(out, 255, p->szDocName, chars);
    out[n < 256 ? n : 255] = 0;
}

}  // namespace

// Row 0, A4, is the fallback for unknown ids, so it has to stay first. The texts carry their own
// line end and are written without a terminator.
const PAPERIDROW PaperIDTbl[] = {
    {9, "A4\n"},          {11, "A5\n"},      {70, "A6\n"},         {13, "B5\n"},         {263, "CUSTOM\n"},
    {1, "LETTER\n"},      {5, "LEGAL\n"},    {14, "LEGAL13\n"},    {7, "EXECUTIVE\n"},   {43, "JPOST\n"},
    {82, "JPOSTD\n"},     {73, "ENVELOPE1\n"}, {74, "ENVELOPE2\n"}, {91, "ENVELOPE3\n"}, {264, "ENVELOPECUSTOM\n"},
    {27, "DL\n"},         {28, "C5\n"},      {20, "COM10\n"},      {37, "MONARCH\n"},    {256, "CUSTOM\n"},
    {19, "COM9\n"},       {30, "C4\n"},      {266, "A3NOBI\n"},    {8, "A3\n"},          {12, "B4\n"},
    {267, "A3WIDE\n"},    {268, "LEGAL135\n"}, {3, "TABLOID\n"},    {269, "TABLOIDEXTRA\n"}, {271, "ENVELOPE4\n"},
    {272, "CUSTOM\n"},    {273, "CUSTOM\n"}, {274, "CUSTOM\n"},
};
const int PaperIDTblCount = int(sizeof PaperIDTbl / sizeof PaperIDTbl[0]);

DWORD PaperRowOf(SHORT paperId, DWORD* customSize) {
    DWORD row = 0;
    for (int i = 0; i < PaperIDTblCount; ++i)
        if (PaperIDTbl[i].paperId == paperId) {
            row = DWORD(i);
            break;
        }
    // Reading the id back from the row makes an unknown paper count as A4 throughout: 999 gives
    // row 0 and customSize 0, while 256 gives row 19 and customSize 1.
    SHORT id = PaperIDTbl[row].paperId;
    if (customSize) *customSize = (id == 256 || id == 263 || id == 264 || id >= 276) ? 1 : 0;
    return row;
}

// The value goes out before the terminator, although the parameters stand the other way round.
// Values that already end in a line end are passed with a null terminator.
BOOL WritePJL(PDEV* p, LPCSTR keyword, LPCSTR terminator, LPCSTR value) {
    Text(p, keyword);
    Text(p, value);
    Text(p, terminator);
    return TRUE;
}

// The source picks a first type and name, which the media type then refines or replaces. Source 4
// with media type 3 gives PLAIN, MEDIUM and the name Plain; media type 11 gives LABELS and HEAVY
// whatever the source. The results are string literals, not to be freed; type and weight can be
// null, the name cannot.
void GetMediaSourceAndType(DWORD source, DWORD mediaType, BOOL, DWORD* outSource, DWORD* outPrinterSource,
                           LPCSTR* outType, LPCSTR* outWeight, LPCSTR* outName, PDEV*) {
    static constexpr const char* kSourceNames[] = {"Plain", "Letterhead", "Transparency", "Labels", "Bond",
                                                   "Recycled", "Card Stock", "Rough", "Glossy"};
    LPCSTR type = nullptr, weight = nullptr, name = "";
    if (source == 1 || source == 4 || (source >= 257 && source <= 262)) {
        type = "PLAIN\n";
        if (mediaType != 0) name = "Plain";
    } else if (source == 7) {
        if (mediaType != 0) name = "Plain";
    } else if (source >= 512 && source <= 520) {
        name = kSourceNames[source - 512];
        source = 7;
    }
    switch (mediaType) {
    case 1: weight = "LIGHT\n"; break;
    case 2: weight = "MEDIUMLIGHT\n"; break;
    case 3: weight = "MEDIUM\n"; break;
    case 4: weight = "MEDIUMHEAVY\n"; break;
    case 5: weight = "HEAVY\n"; break;
    case 7: type = "TRANSPARENCY\n", name = "Transparency"; break;
    case 9: weight = "ULTRAHEAVY\n"; break;
    case 11: type = "LABELS\n", weight = "HEAVY\n", name = "Labels"; break;
    case 12: type = "LABELS\n", weight = "ULTRAHEAVY\n", name = "Labels"; break;
    case 13: type = "GLOSSY\n", name = "Glossy"; break;
    case 14: case 15: case 16: case 17: break;
    // Media type 0 lands here too, so a tray source then yields no type, no weight and an empty
    // name.
    default: type = nullptr; break;
    }
    if (outSource) *outSource = source;
    if (outPrinterSource) *outPrinterSource = source;
    if (outType) *outType = type;
    if (outWeight) *outWeight = weight;
    if (outName) *outName = name;
}

BOOL bRasDocHeader(PDEV* p) {
    const ZXPRIVATEDM& v = Priv(p);
    Text(p, UEL);
    Text(p, "@PJL\r\n");
    // Types 1 and 2 send a PIN line and the job's own name, the others a fixed name. The PIN is
    // padded with blanks to four places, so 42 goes out with two blanks before it.
    if (v.JobType == 1 || v.JobType == 2) {
        char buf[256];
        // The PIN leaves the driver only here, inside the job; it is never logged.
        SPRINTF(buf, "%4d PERMANENT=%s", LONG(v.JobPin), (v.JobOptions & 4) ? "ON" : "ONCE");
        WritePJL(p, v.JobType == 1 ? "@PJL QELPROOF PASSWORD=" : "@PJL QELSECURE PASSWORD=", LF, buf);
        const Piece line[] = {{"@PJL JOB NAME = \"", nullptr}, {p->pJobName, QuotedByte}, {"\"\n", nullptr}};
        Line(p, line, sizeof line / sizeof line[0]);
    } else {
        if ((v.DeviceOption & 0x2) && (v.FlagWord & 0x40)) WritePJL(p, "@PJL QELSPOOL MODE=", LF, "ALL");
        Text(p, "@PJL JOB NAME = \"WindowsNT\"\n");
    }
    Text(p, "@PJL RDYMSG DISPLAY = \"\"\n");
    AccountingLine(p);
    AuxLines(p);
    return TRUE;
}

BOOL PJL_Begin(PDEV* p, const MEDIADESC* m, INT firstPage) {
    const DEVMODEW& d = Pub(p);
    const ZXPRIVATEDM& v = Priv(p);
    // The first page follows bRasDocHeader, which has already entered PJL. A later call follows an
    // ENTER LANGUAGE line, so it must leave the page language and reset the earlier settings
    // itself.
    if (firstPage != 1) {
        Text(p, UEL);
        Text(p, "@PJL\r\n");
        Text(p, "@PJL RESET\n");
    }
    const bool checkSize = (v.PaperFlags & 1) || m->customSize == 1;
    Text(p, checkSize ? "@PJL SET QELPAPERSIZECHECK=ENABLE\n" : "@PJL SET QELPAPERSIZECHECK=DISABLE\n");
    Text(p, v.AutoTray ? "@PJL SET QELAUTOTRAYSWITCH=ON\n" : "@PJL SET QELAUTOTRAYSWITCH=OFF\n");
    QuantityLines(p);
    if (d.dmFields & DM_DUPLEX) WritePJL(p, "@PJL SET DUPLEX=", nullptr, d.dmDuplex == 1 ? "OFF\n" : "ON\n");
    WritePJL(p, "@PJL SET QELDRUMCLEANINGMODE=", nullptr, (v.FlagWord & FW_MaintenanceCycle) ? "ON\n" : "OFF\n");
    WritePJL(p, "@PJL SET RESOLUTION=", nullptr, "600\n");
    Text(p, "@PJL SET LPARM:PCL QELPRINTMARGIN=INCH1D6\n");
    FeedLines(p, m->source);
    if (m->pjlMediaWeight) MediaWeightLines(p, m->source, m->pjlMediaWeight);
    const int tray = TrayNumber(m->source);
    if (m->pjlMediaType && tray) WritePJL(p, kMediaTypeInTray[tray - 1], nullptr, m->pjlMediaType);
    if (m->customSize == 1) {
        // DEVMODE sizes are in tenths of a millimetre: a portrait sheet of 2100 by 2970 writes X
        // 210 and Y 297, and landscape swaps the two. Fractions are cut off.
        const bool portrait = d.dmOrientation == 1;
        Number(p, "@PJL SET QELXDIMENSIONMILLIMETER=", (portrait ? d.dmPaperWidth : d.dmPaperLength) / 10);
        Number(p, "@PJL SET QELYDIMENSIONMILLIMETER=", (portrait ? d.dmPaperLength : d.dmPaperWidth) / 10);
    }
    const DWORD row = m->paperRow < DWORD(PaperIDTblCount) ? m->paperRow : 0;
    WritePJL(p, "@PJL SET PAPER=", nullptr, PaperIDTbl[row].pjlPaper);
    if ((d.dmFields & DM_DEFAULTSOURCE) && !(v.PaperFlags & 1) && m->customSize == 1 && tray)
        WritePJL(p, kInTraySize[tray - 1], nullptr, PaperIDTbl[row].pjlPaper);
    if (v.ColorMode != 1 && p->pInfo && (p->pInfo->dwPrinterType & PRTYPE_FastMonoPrint))
        WritePJL(p, "@PJL SET QELMONOPRINTSPEED=", nullptr, "FASTMONO\n");
    // The size is that of a full raw stripe plus 20 bytes: 620 bytes per line give 256 * 620 + 20
    // = 158740.
    Number(p, "@PJL SET VORTACEFFECTIVEBLOCKSIZE=", LONG(STRIPE_LINES) * p->bytesPerLine + 20);
    // This has to stay the last line, since the printer reads what follows as page data instead of
    // PJL.
    Text(p, "@PJL ENTER LANGUAGE=VORTAC\n");
    return TRUE;
}

BOOL PJL_Endjob(PDEV* p) {
    char name[256];
    DocumentNameAnsi(p, name);
    // Leaves the page language first; otherwise the trailer would be read as page data.
    Text(p, UEL);
    Text(p, "@PJL\r\n");
    const Piece line[] = {{"@PJL EOJ NAME = \"End ", nullptr}, {name, QuotedByte}, {"\"\n", nullptr}};
    Line(p, line, sizeof line / sizeof line[0]);
    Text(p, UEL);
    // The trailer may still sit in the output buffer, so it is pushed out here.
    FlushBuffer(p);
    return TRUE;
}
