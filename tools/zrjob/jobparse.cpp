// The job stream parser: PJL sections in text, the Vorta-C blocks between them, and the rules a
// page follows (header, plane headers in plane order, stripe data, one page end).
#include "zrjob/jobparse.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zrjob {

namespace {

// Parses a job by moving one cursor through the stream with two alternating loops: Pjl reads text
// lines until one switches the language, and Blocks reads binary blocks until the next universal
// exit, which it leaves for Pjl. The block handlers check each block and build up the open page,
// which moves into the job only when a page end or cancel block closes it. The first broken rule
// stops the parse with its byte offset, and the job then keeps the lines accepted and pages closed
// so far.
constexpr char kUel[] = "\x1B%-12345X";
constexpr size_t kUelSize = sizeof kUel - 1;
constexpr size_t kMaxPjlLine = 4096;
constexpr char kPlaneLetters[] = "CMYK";

// Needs four readable bytes at p. The casts come before the shifts, so a top byte of 0x80 or more
// does not shift into the sign of an int.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer text is cut to 511 characters, so strings of unbounded length are joined with +
    // instead of passing through here.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Text bytes as shown: printable ASCII as is, anything else as <ESC> or <xNN>.
std::string Shown(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == 0x1B) s += "<ESC>";
        else if (p[i] >= 0x20 && p[i] < 0x7F) s += char(p[i]);
        else s += Format("<x%02X>", p[i]);
    }
    return s;
}

// Fixed words of a plane header block: offset and value.
struct FixedWord {
    // Counted from the start of the block, so the block's own length word is at 0.
    uint32_t offset;
    uint32_t value;
};
constexpr FixedWord kPlaneHeaderWords[] = {{8, 16}, {20, 0}, {28, 20}, {32, 256}, {44, 256}, {48, 0x10000048}};

constexpr uint8_t kResolutionCodes[] = {0x00, 0x11, 0x21};

// The largest sheet the printer takes is its long paper of 297 x 1200 mm; at 1200 dpi (or 1200
// lines an inch in the 600x1200 mode) that is 14032 x 56693 pixels. A plane of at most 16384
// pixels on its short side and 65536 on its long one (either way round) leaves a margin; a larger
// one is no page of this printer, and decoding it would take memory without bound.
constexpr uint32_t kMaxPlaneShortSide = 16384;
// Which side is the long one is decided per plane in PlaneSizeOk, so neither limit belongs to the
// width or the height alone.
constexpr uint32_t kMaxPlaneLongSide = 65536;

// The parser borrows the input and writes straight into the caller's job and fault, so all three
// must outlive it. While a block is being handled, pos still points at the block's first byte,
// which is why the handlers report faults as pos plus an offset in the block. pos never passes
// size, so size - pos cannot wrap.
struct Parser {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    Job& job;
    Fault& fault;
    // Once set it stays set: from then on a further language switch, or a universal exit that
    // begins another line, is a fault.
    bool eojSeen = false;
    bool inPage = false;
    // Set by the first data block of a page; later plane headers are then refused.
    bool pageHasData = false;
    size_t nextRawPlane = 0;  // position in page.planes of the plane whose raw stripe is due
    Page page;

    Parser(const uint8_t* d, size_t n, Job& j, Fault& f) : data(d), size(n), job(j), fault(f) {}

    // Returns false so that a check can report and leave in one statement. Callers must return at
    // once, or a later call would replace the first fault.
    bool Fail(uint64_t offset, std::string what) {
        fault = {offset, std::move(what)};
        return false;
    }
    // The length test comes first, so the comparison stays inside the data.
    bool AtUel() const { return size - pos >= kUelSize && std::memcmp(data + pos, kUel, kUelSize) == 0; }
    std::string PageName() const { return Format("page %d", page.number); }

    void OpenPage(bool withHeader) {
        page = Page{};
        // Counts the pages already closed, cancelled ones included, so numbers run without gaps.
        page.number = int(job.pages.size()) + 1;
        page.offset = pos;
        page.hasPageHeader = withHeader;
        inPage = true;
        pageHasData = false;
        nextRawPlane = 0;
    }
    void ClosePage(uint64_t offset) {
        page.endOffset = offset;
        // This empties page by moving it. OpenPage assigns a fresh one before the next use.
        job.pages.push_back(std::move(page));
        inPage = false;
    }

    bool Pjl(bool& enterVortac);
    bool PjlLine(size_t start, size_t end, bool& enterVortac);
    bool Blocks();
    bool PageHeaderBlock(const uint8_t* b, uint32_t length);
    bool PlaneHeaderBlock(const uint8_t* b);
    bool DataBlockAt(const uint8_t* b, uint32_t length);
    bool PageEndBlock();
    bool PageCancelBlock();
    bool CheckPlaneAgainstPage(const Plane& plane, uint32_t side);
    bool PlaneSizeOk(const Plane& plane);
};

// PJL text up to the switch into Vorta-C (enterVortac) or the end of the job.
bool Parser::Pjl(bool& enterVortac) {
    // Left false on success, it tells ParseJob that the job has ended rather than switched to
    // blocks.
    enterVortac = false;
    while (true) {
        if (pos == size) return Fail(pos, "job ends inside PJL without the closing universal exit");
        const size_t start = pos;
        // Only an exit that forms the last 9 bytes closes the job; one with text after it is the
        // start of a PJL line. This has to be tested before the search for a line feed, as the
        // closing exit has none.
        if (AtUel() && pos + kUelSize == size) {
            if (!eojSeen) return Fail(pos, "job ends without the \"@PJL EOJ\" trailer");
            job.pjl.push_back("<ESC>%-12345X");
            job.trailer = true;
            pos = size;
            return true;
        }
        // A line holds at most kMaxPjlLine bytes, its line end included.
        const void* nl = std::memchr(data + pos, '\n', std::min(size - pos, kMaxPjlLine));
        // The search covers at most 4096 bytes. If it finds nothing and more data follows, the
        // line is too long; otherwise the data ran out before the line ended.
        if (!nl && size - pos > kMaxPjlLine)
            return Fail(start, Format("PJL line longer than %zu bytes, its line end included", kMaxPjlLine));
        if (!nl) return Fail(start, "PJL line not ended by a line feed");
        const size_t end = size_t(static_cast<const uint8_t*>(nl) - data);
        // pos moves on before the line is checked, so PjlLine reports faults from start and not
        // from pos.
        pos = end + 1;
        if (!PjlLine(start, end, enterVortac)) return false;
        if (enterVortac) return true;
    }
}

bool Parser::PjlLine(size_t start, size_t end, bool& enterVortac) {
    size_t text = start;
    if (end - start >= kUelSize && std::memcmp(data + start, kUel, kUelSize) == 0) {
        // After the trailer only the bare closing exit may come, and Pjl has already dealt with
        // that one.
        if (eojSeen) return Fail(start + kUelSize, "data after the job trailer");
        text += kUelSize;
    }
    size_t stop = end;
    if (stop > text && data[stop - 1] == '\r') --stop;
    // The length is tested first so that memcmp stays within the line. An empty line fails here
    // too, while a bare "@PJL" passes.
    if (stop - text < 4 || std::memcmp(data + text, "@PJL", 4) != 0)
        return Fail(text, "expected a PJL line, found \"" + Shown(data + text, std::min<size_t>(stop - text, 40)) + "\"");
    // Tabs and bytes from 0x80 up are allowed. ESC is refused, so a universal exit can stand only
    // at the start of a line.
    for (size_t i = text; i < stop; ++i)
        if ((data[i] < 0x20 && data[i] != '\t') || data[i] == 0x7F)
            return Fail(i, Format("control byte 0x%02X inside a PJL line", data[i]));
    // Kept from start, so a leading universal exit shows as part of the line; the carriage return
    // is left out.
    job.pjl.push_back(Shown(data + start, stop - start));
    // The command without blanks, upper case: "ENTERLANGUAGE=VORTAC", "EOJNAME=...".
    std::string command;
    // Blanks and case do not matter: "@PJL enter language = vortac" becomes
    // "ENTERLANGUAGE=VORTAC".
    for (size_t i = text + 4; i < stop; ++i)
        if (data[i] != ' ' && data[i] != '\t') command += char(std::toupper(data[i]));
    // Compared as a prefix, because the command may carry a job name after it.
    if (command.rfind("EOJ", 0) == 0) eojSeen = true;
    if (command.rfind("ENTERLANGUAGE=", 0) == 0) {
        // 14 is the length of "ENTERLANGUAGE=".
        const std::string language = command.substr(14);
        if (language != "VORTAC") return Fail(start, "unsupported printer language \"" + language + "\"");
        if (eojSeen) return Fail(start, "data after the job trailer");
        enterVortac = true;
    }
    return true;
}

// Vorta-C blocks up to the next universal exit.
bool Parser::Blocks() {
    while (true) {
        const size_t left = size - pos;
        if (left == 0)
            return Fail(pos, inPage ? "job ends inside " + PageName() : std::string("job ends without the PJL trailer"));
        // Tested before a header is read, since the exit's first bytes would pass for a block
        // length of 0x1B252D31. pos stays on the exit, which Pjl reads as the start of its next
        // line. The same bytes inside a block's data do no harm, as the test is made only between
        // blocks.
        if (AtUel()) {
            if (inPage) return Fail(pos, PageName() + " not ended before the universal exit");
            return true;
        }
        if (left < 8) return Fail(pos, Format("truncated block: %zu bytes left, a block header needs 8", left));
        const uint8_t* b = data + pos;
        const uint32_t length = Be32(b), kind = Be32(b + 4);
        // This also guarantees progress: a length of 0 would leave pos where it is for ever.
        if (length < 8) return Fail(pos, Format("bad length %u: shorter than a block header", length));
        bool ok = true;
        // Each kind checks its own length rule first, so a wrong length is reported as such and
        // not as a truncated block. A block that runs past the data then breaks out with ok still
        // true and meets the common check below.
        switch (kind) {
            case kPageHeader:
                // 16 fixed bytes and a media name of 1 to 23.
                if (length < 17 || length > 39)
                    return Fail(pos, Format("bad length %u for a page header block (17 to 39)", length));
                if (length > left) break;
                ok = PageHeaderBlock(b, length);
                break;
            case kPlaneHeader:
                if (length != 52) return Fail(pos, Format("bad length %u for a plane header block (52)", length));
                if (length > left) break;
                ok = PlaneHeaderBlock(b);
                break;
            case kDataBlock:
                if (length < 20) return Fail(pos, Format("bad length %u for a data block (at least 20)", length));
                // The byte count at +16 can be read only if 20 bytes are left. With fewer, length
                // is greater than left, and the check after the switch reports it.
                if (left < 20) break;
                if (Be32(b + 16) != length - 20)
                    return Fail(pos, Format("bad length %u for a data block announcing %u data bytes", length,
                                            Be32(b + 16)));
                if (length > left) break;
                ok = DataBlockAt(b, length);
                break;
            case kPageEnd:
            case kPageCancel:
                if (length != 8) return Fail(pos, Format("bad length %u for a page %s block (8)", length,
                                                         kind == kPageEnd ? "end" : "cancel"));
                // The handlers need no test against left: the length is 8 and at least 8 bytes are
                // there.
                ok = kind == kPageEnd ? PageEndBlock() : PageCancelBlock();
                break;
            default:
                return Fail(pos, Format("unknown block kind 0x%08X", kind));
        }
        // A handler runs only when its whole block is present, so this cannot overwrite a fault
        // that a handler has set.
        if (length > left) return Fail(pos, Format("truncated block: length %u, %zu bytes left", length, left));
        if (!ok) return false;
        pos += length;
    }
}

bool Parser::PageHeaderBlock(const uint8_t* b, uint32_t length) {
    if (inPage) return Fail(pos, "page header block inside " + PageName() + ", which has not ended");
    if (Be32(b + 8) != 1) return Fail(pos + 8, Format("page header word at +8 is %u, expected 1", Be32(b + 8)));
    const uint32_t n = Be32(b + 12);
    // The sum may wrap in 32 bits, but with length held to 17 to 39 only a name length of 1 to 23
    // can match, so the copy below stays inside the block.
    if (n + 16 != length)
        return Fail(pos + 12, Format("page header name length %u does not match the block length %u", n, length));
    OpenPage(true);
    page.mediaName.assign(reinterpret_cast<const char*>(b + 16), n);
    return true;
}

bool Parser::PlaneHeaderBlock(const uint8_t* b) {
    // The page header block is optional: without it the first plane header opens the page.
    if (!inPage) OpenPage(false);
    if (pageHasData) return Fail(pos, "plane header block after stripe data in " + PageName());
    for (const FixedWord& w : kPlaneHeaderWords)
        if (Be32(b + w.offset) != w.value)
            return Fail(pos + w.offset, Format("plane header word at +%u is 0x%X, expected 0x%X", w.offset,
                                               Be32(b + w.offset), w.value));
    Plane plane;
    plane.offset = pos;
    // The code packs four things: 0x04018011 is 4 planes, index 1 (M), bit 15 set for JBIG and
    // resolution 0x11.
    plane.code = Be32(b + 12);
    plane.width = Be32(b + 16);
    plane.height = Be32(b + 40);
    plane.screen = b[24];
    plane.index = int(plane.code >> 16 & 0xFF);
    const int count = int(plane.code >> 24);
    const uint8_t resolution = uint8_t(plane.code & 0xFF);
    if (count != 4 && count != 1) return Fail(pos + 12, Format("plane count %d in the plane code (4 or 1)", count));
    // Must come before CheckPlaneAgainstPage, which uses the index to pick a letter for its
    // message.
    if (plane.index > 3) return Fail(pos + 12, Format("plane index %d in the plane code (0 to 3)", plane.index));
    if (plane.code & 0x7F00) return Fail(pos + 12, Format("unknown bits in the plane code 0x%08X", plane.code));
    if (std::memchr(kResolutionCodes, resolution, sizeof kResolutionCodes) == nullptr)
        return Fail(pos + 12, Format("unknown resolution code 0x%02X", resolution));
    // Makes width / 8 the exact number of bytes in a line, and never zero where it is used as a
    // divisor.
    if (plane.width == 0 || plane.width % 8 != 0)
        return Fail(pos + 16, Format("page width %u is not a positive multiple of 8", plane.width));
    if (Be32(b + 36) != plane.width)
        return Fail(pos + 36, Format("second width word %u differs from the width %u", Be32(b + 36), plane.width));
    // The height is counted in whole 256-line stripes, the unit in which raw data arrives.
    if (plane.height == 0 || plane.height % 256 != 0)
        return Fail(pos + 40, Format("page height %u is not a positive multiple of 256", plane.height));
    if (!PlaneSizeOk(plane)) return false;
    if (b[25] != 0 || b[27] != 0 || b[26] > 2)
        return Fail(pos + 24, Format("bad screen word %02X %02X %02X %02X", b[24], b[25], b[26], b[27]));
    // Runs before the plane is added, so the number of planes in the page is still this plane's
    // expected position.
    if (!CheckPlaneAgainstPage(plane, b[26])) return false;
    // The first plane sets the values for the whole page; CheckPlaneAgainstPage holds the later
    // ones to them.
    if (page.planes.empty()) {
        page.planeCount = count;
        page.jbig = (plane.code & 0x8000) != 0;
        page.resolution = resolution;
        page.side = b[26];
    }
    page.planes.push_back(std::move(plane));
    return true;
}

bool Parser::PlaneSizeOk(const Plane& plane) {
    // A plane of 14032 x 56832 passes because its height is taken as the long side. A square one
    // counts as wide, which changes nothing in the limits.
    const bool wide = plane.width >= plane.height;
    const uint32_t longSide = wide ? plane.width : plane.height, shortSide = wide ? plane.height : plane.width;
    if (longSide <= kMaxPlaneLongSide && shortSide <= kMaxPlaneShortSide) return true;
    // The word that makes the plane too large: the long side when it is, else the short one.
    const bool widthAtFault = longSide > kMaxPlaneLongSide ? wide : !wide;
    // For 20000 x 30208 the long side fits and the short one does not, so the fault points at the
    // width word, +16. If both are too large, the long side is named.
    return Fail(pos + (widthAtFault ? 16 : 40),
                Format("plane of %u x %u pixels is larger than any page of this printer (at most %u x %u)",
                       plane.width, plane.height, kMaxPlaneShortSide, kMaxPlaneLongSide));
}

// Every plane header of a page describes the same page, in plane order.
bool Parser::CheckPlaneAgainstPage(const Plane& plane, uint32_t side) {
    const int count = int(plane.code >> 24);
    // A single plane must be K, index 3. Otherwise the index equals the number of planes already
    // declared, so the third header must be Y.
    const int expected = count == 1 ? 3 : int(page.planes.size());
    if (!page.planes.empty()) {
        const Plane& first = page.planes.front();
        if (count != page.planeCount) return Fail(pos + 12, "plane count differs from the page's first plane");
        // The mask keeps the JBIG bit and the resolution. The index is left out because it has to
        // differ, and the count was compared just above.
        if ((plane.code & 0x80FF) != (first.code & 0x80FF))
            return Fail(pos + 12, "compression or resolution differs from the page's first plane");
        if (plane.width != first.width || plane.height != first.height)
            return Fail(pos + 16, "plane size differs from the page's first plane");
        if (side != page.side) return Fail(pos + 26, "duplex side differs from the page's first plane");
        // Has to come before the index test: a second K on a one-plane page would pass that test,
        // and a fifth plane would expect index 4, which has no letter.
        if (int(page.planes.size()) >= count)
            return Fail(pos, Format("more plane headers than the %d the page declares", count));
    }
    if (plane.index != expected)
        return Fail(pos + 12, Format("plane %c declared where plane %c is due", kPlaneLetters[plane.index],
                                     kPlaneLetters[expected]));
    return true;
}

bool Parser::DataBlockAt(const uint8_t* b, uint32_t length) {
    if (!inPage) return Fail(pos, "data block outside a page");
    if (Be32(b + 8) != 4) return Fail(pos + 8, Format("data block word at +8 is %u, expected 4", Be32(b + 8)));
    if (b[13] || b[14] || b[15]) return Fail(pos + 13, "data block bytes 13 to 15 are not 0");
    const int index = b[12];
    Plane* plane = nullptr;
    for (Plane& p : page.planes)
        if (p.index == index) plane = &p;
    if (!plane)
        return Fail(pos + 12, Format("data block for plane %d, which %s has not declared", index, PageName().c_str()));
    // Data for a declared plane still waits for the rest of the headers, so the rotation of raw
    // stripes below works on the full set of planes.
    if (int(page.planes.size()) != page.planeCount)
        return Fail(pos, Format("stripe data before all %d plane headers of %s", page.planeCount, PageName().c_str()));
    const uint32_t bytes = length - 20;
    if (!page.jbig) {
        // Raw stripes travel interleaved, the page's planes in order for each 256 lines.
        const int due = page.planes[nextRawPlane].index;
        // On a four-plane page the stripes run C, M, Y, K, C and so on; a one-plane page expects K
        // each time. JBIG blocks skip these checks and may come in any plane order and size.
        if (index != due)
            return Fail(pos + 12, Format("raw stripe of plane %c where plane %c's is due", kPlaneLetters[index],
                                         kPlaneLetters[due]));
        nextRawPlane = (nextRawPlane + 1) % page.planes.size();
        // They always travel whole: 256 lines, a short last slice padded with zero lines.
        const uint32_t row = plane->width / 8;
        // A width of 4960 has 620-byte lines, so each block must carry 158720 bytes. The product
        // is taken in 64 bits.
        if (uint64_t(bytes) != uint64_t(row) * 256)
            return Fail(pos + 16, Format("raw data block of %u bytes is not one 256-line stripe of %u-byte lines",
                                         bytes, row));
        // Caps the memory for raw data at the declared size: 7168 lines allow 28 stripes per
        // plane.
        if (plane->data.size() + bytes > uint64_t(plane->height) * row)
            return Fail(pos, Format("raw data of plane %c runs past its %u lines", kPlaneLetters[index], plane->height));
    }
    pageHasData = true;
    plane->blocks.push_back({pos, bytes});
    // Skips the 20-byte header and appends, so an image split over several blocks is joined in
    // stream order.
    plane->data.insert(plane->data.end(), b + 20, b + length);
    return true;
}

bool Parser::PageEndBlock() {
    if (!inPage) return Fail(pos, "page end block without an open page");
    // Needed before planes.front() below, and it means that only a cancelled page can reach the
    // job without planes.
    if (page.planes.empty()) return Fail(pos, PageName() + " ends without a plane header");
    if (int(page.planes.size()) != page.planeCount)
        return Fail(pos, Format("%s ends with %zu of %d plane headers", PageName().c_str(), page.planes.size(),
                                page.planeCount));
    const Plane& first = page.planes.front();
    for (const Plane& p : page.planes) {
        const char letter = kPlaneLetters[p.index];
        // A data block may carry 0 bytes, so having received a block does not prove that a plane
        // has data.
        if (p.data.empty()) return Fail(pos, Format("plane %c of %s has no data", letter, PageName().c_str()));
        // Every raw plane of a page is sent stripe by stripe together with the others.
        if (!page.jbig && p.data.size() != first.data.size())
            return Fail(pos, Format("raw plane %c of %s has %zu lines where plane %c has %zu", letter,
                                    PageName().c_str(), p.data.size() / (p.width / 8), kPlaneLetters[first.index],
                                    first.data.size() / (first.width / 8)));
    }
    ClosePage(pos);
    return true;
}

bool Parser::PageCancelBlock() {
    // A cancel block outside a page still records an empty page, which takes a number of its own.
    // The flag is set afterwards because OpenPage resets the page.
    if (!inPage) OpenPage(false);
    page.cancelled = true;
    // No plane or data checks here: a cancelled page may hold only some of its planes, or planes
    // without data.
    ClosePage(pos);
    return true;
}

}  // namespace

bool ParseJob(const uint8_t* data, size_t size, Job& job, Fault& fault) {
    // Clears what the caller passed in, so results of an earlier parse do not mix with this one.
    job = Job{};
    fault = Fault{};
    Parser p(data, size, job, fault);
    // The null and size tests come first, so memcmp reads only bytes that exist.
    if (!data || size < kUelSize || std::memcmp(data, kUel, kUelSize) != 0)
        return p.Fail(0, "job does not begin with the universal exit sequence");
    // Each round reads one PJL section and, if it switches language, the blocks after it, so a job
    // may enter Vorta-C several times. Only the closing exit after the trailer ends the loop with
    // success.
    while (true) {
        bool enterVortac = false;
        if (!p.Pjl(enterVortac)) return false;
        if (!enterVortac) return true;
        if (!p.Blocks()) return false;
    }
}

}  // namespace zrjob
