// The job inspector on streams built from bytes: sound pages of each kind are summarised and
// decoded back to their pixels, broken ones are refused with the offset and the fault.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <sys/stat.h>

#include "jobstream.h"
#include "zrjob/jobparse.h"

namespace {

using jobtest::Bytes;
using jobtest::PlaneBits;
using jobtest::Stream;

// The width is a multiple of 8 so that a line fills whole bytes, while 300 lines are deliberately
// no multiple of 256. Raw planes therefore decode to kRounded lines and JBIG planes to kLines, and
// the tests can tell the two apart.
constexpr uint32_t kWidth = 64;       // pixels, 8 bytes per line
constexpr uint32_t kLines = 300;      // image lines
constexpr uint32_t kRounded = 512;    // lines rounded up to whole 256-line stripes
constexpr uint32_t kRow = kWidth / 8;

// Raw stripes of a plane: the image padded with zero lines to whole stripes, cut into 256 lines.
std::vector<Bytes> RawStripes(const PlaneBits& p) {
    // The width must be a multiple of 8, or the division drops the last pixels of a line. Adding
    // 255 before dividing rounds the lines up: 300 gives 555 / 256 = 2 stripes, so 512 lines, and
    // 256 stays 256.
    const uint32_t row = p.width / 8, rounded = (p.lines + 255) / 256 * 256;
    Bytes padded = p.bits;
    // Padding comes before cutting, since the loop below takes 256 full lines per stripe and would
    // run past the end of an unpadded image.
    padded.resize(size_t(rounded) * row, 0);
    std::vector<Bytes> stripes;
    // For 64 x 300 pixels this gives two stripes of 2048 bytes. The second holds the last 44 image
    // lines followed by 212 zero lines.
    for (uint32_t y = 0; y < rounded; y += 256)
        stripes.emplace_back(padded.begin() + y * row, padded.begin() + (y + 256) * row);
    return stripes;
}

// Pixels for one job, with a different pattern seed per plane. A plane filed under the wrong
// index, or a mono page compared with colour K, therefore shows up as a pixel mismatch. All five
// planes share one size, which GoodJob relies on when it takes the dimensions from mono alone.
struct JobPlanes {
    explicit JobPlanes(uint32_t width = kWidth, uint32_t lines = kLines)
        : colour{jobtest::Pattern(width, lines, 0), jobtest::Pattern(width, lines, 1), jobtest::Pattern(width, lines, 2),
                 jobtest::Pattern(width, lines, 3)},
          mono(jobtest::Pattern(width, lines, 7)) {}
    std::array<PlaneBits, 4> colour;
    PlaneBits mono;
};

// Page 1: colour, raw, front side. Page 2: mono, JBIG, back side, no page header.
// Page 3: colour, JBIG, 600x1200 code. Page 4: mono raw 300 dpi.
Bytes GoodJob(const JobPlanes& p) {
    // Plane headers have to announce a multiple of 256 lines even for JBIG pages, whose image
    // header carries the true height.
    const uint32_t width = p.mono.width, rounded = (p.mono.lines + 255) / 256 * 256;
    Stream s;
    s.JobStart();
    s.PageHeader("Plain");
    // The screen codes are arbitrary to the builder but reappear in the expected DescribePage text
    // of page 1, so the two change together.
    const uint8_t screens[4] = {13, 13, 16, 20};
    for (int i = 0; i < 4; ++i) s.PlaneHeader(4, i, false, 0x11, width, rounded, screens[i], 1);
    std::array<std::vector<Bytes>, 4> stripes;
    for (int i = 0; i < 4; ++i) stripes[i] = RawStripes(p.colour[i]);
    // Raw planes travel interleaved: stripe 0 of C, M, Y and K, then stripe 1 of each. The parser
    // refuses another order, as the "raw interleave" case shows, so the stripe loop must stay the
    // outer one.
    for (size_t k = 0; k < stripes[0].size(); ++k)
        for (int i = 0; i < 4; ++i) s.Data(i, stripes[i][k]);
    s.PageEnd();

    // This page follows the previous page end directly, with neither PJL settings nor a page
    // header between them, so it also proves that both are optional.
    s.PlaneHeader(1, 3, true, 0x11, width, rounded, 16, 2);
    const Bytes mono = jobtest::Jbig(p.mono);
    // Halving the size keeps both pieces non-empty when the encoder's output is shorter than 200
    // bytes. The cut falls at no particular boundary of the JBIG data, so the plane decodes only
    // if its blocks are joined in order.
    const size_t cut = std::min<size_t>(100, mono.size() / 2);  // output in two pieces
    s.Data(3, mono.data(), cut).Data(3, mono.data() + cut, mono.size() - cut);
    s.PageEnd();

    s.Settings();
    s.PageHeader("Glossy");
    for (int i = 0; i < 4; ++i) s.PlaneHeader(4, i, true, 0x21, width, rounded, i == 2 ? 12 : 20, 0);
    // Unlike raw stripes, JBIG planes go out whole, one after the other, with a single data block
    // for each.
    for (int i = 0; i < 4; ++i) s.Data(i, jobtest::Jbig(p.colour[i]));
    s.PageEnd();

    s.PageHeader("Plain");
    s.PlaneHeader(1, 3, false, 0x00, width, rounded, 16, 0);
    for (const Bytes& stripe : RawStripes(p.mono)) s.Data(3, stripe);
    s.PageEnd();
    s.Trailer();
    return s.out;
}

TEST(ZrJobParse, SoundJobIsSummarisedAndDecodedToItsPixels) {
    JobPlanes p;
    const Bytes job = GoodJob(p);
    zrjob::Job parsed;
    zrjob::Fault fault;
    // The offset and fault text are printed on failure because they are the quickest way to find
    // which block of the built stream was refused.
    ASSERT_TRUE(zrjob::ParseJob(job.data(), job.size(), parsed, fault)) << fault.offset << ": " << fault.what;
    EXPECT_TRUE(parsed.trailer);
    ASSERT_EQ(parsed.pages.size(), 4u);
    // The universal exit and the PJL text after it form one entry, with the escape byte spelled
    // out and the line end removed. The last entry is the bare exit sequence that closes the
    // trailer.
    EXPECT_EQ(parsed.pjl.front(), "<ESC>%-12345X@PJL");
    EXPECT_EQ(parsed.pjl[1], "@PJL JOB NAME = \"WindowsNT\"");
    EXPECT_EQ(parsed.pjl.back(), "<ESC>%-12345X");

    struct Expect {
        const char* media;
        bool header;
        int planes;
        bool jbig;
        uint8_t resolution, side;
    };
    // One row per page in the order GoodJob writes them. Page 2 has no page header, hence its
    // empty media name.
    const Expect expect[4] = {{"Plain", true, 4, false, 0x11, 1},
                              {"", false, 1, true, 0x11, 2},
                              {"Glossy", true, 4, true, 0x21, 0},
                              {"Plain", true, 1, false, 0x00, 0}};
    for (int n = 0; n < 4; ++n) {
        const zrjob::Page& page = parsed.pages[n];
        SCOPED_TRACE("page " + std::to_string(n + 1));
        EXPECT_EQ(page.number, n + 1);
        EXPECT_EQ(page.hasPageHeader, expect[n].header);
        EXPECT_EQ(page.mediaName, expect[n].media);
        EXPECT_EQ(page.planeCount, expect[n].planes);
        EXPECT_EQ(page.jbig, expect[n].jbig);
        EXPECT_EQ(page.resolution, expect[n].resolution);
        EXPECT_EQ(page.side, expect[n].side);
        EXPECT_FALSE(page.cancelled);
        // The count is asserted before the loop, because a page with no planes would otherwise
        // pass without a single pixel being compared.
        ASSERT_EQ(page.planes.size(), size_t(expect[n].planes));
        for (const zrjob::Plane& plane : page.planes) {
            zrjob::Bitmap bitmap;
            ASSERT_TRUE(zrjob::DecodePlane(plane, bitmap, fault)) << fault.what;
            // The K plane of a mono page also has index 3, so the plane count, not the index,
            // decides which pattern is expected.
            const PlaneBits& want = page.planeCount == 4 ? p.colour[plane.index] : p.mono;
            EXPECT_EQ(bitmap.width, kWidth);
            // Raw planes carry their padding lines; JBIG images have the image's own height.
            EXPECT_EQ(bitmap.height, page.jbig ? kLines : kRounded);
            // Only the image's own bytes are compared here: 300 lines of 8 bytes, 2400 in all. The
            // next check covers what follows them.
            EXPECT_TRUE(std::equal(want.bits.begin(), want.bits.end(), bitmap.bits.begin())) << plane.index;
            // A raw plane has 212 padding lines, 1696 bytes, that must be zero. For a JBIG plane
            // the range is empty and the check passes trivially.
            EXPECT_TRUE(std::all_of(bitmap.bits.begin() + want.bits.size(), bitmap.bits.end(),
                                    [](uint8_t b) { return b == 0; }));
        }
    }
    // Two blocks come about in different ways: the raw plane has two 256-line stripes, while the
    // mono JBIG data was cut in two by GoodJob.
    EXPECT_EQ(parsed.pages[0].planes[2].blocks.size(), 2u);
    EXPECT_EQ(parsed.pages[1].planes[0].blocks.size(), 2u);
    // The whole text is compared, since raw sizes are predictable: 512 lines of 8 bytes make 4096
    // bytes. The page offset is taken from the parse result and so is not itself tested here.
    EXPECT_EQ(zrjob::DescribePage(parsed.pages[0]),
              "page 1 at " + std::to_string(parsed.pages[0].offset) +
                  ": media \"Plain\", 4 planes CMYK, 64 x 512, 600/1200 dpi, front, raw\n"
                  "  C: screen 13, 2 blocks, 4096 bytes, 512 lines\n"
                  "  M: screen 13, 2 blocks, 4096 bytes, 512 lines\n"
                  "  Y: screen 16, 2 blocks, 4096 bytes, 512 lines\n"
                  "  K: screen 20, 2 blocks, 4096 bytes, 512 lines\n");
    // The compressed size depends on the encoder, so only the fragments around it are matched. The
    // summary gives both heights: 512 from the plane header and 300 from the image.
    const std::string mono = zrjob::DescribePage(parsed.pages[1]);
    EXPECT_NE(mono.find("no page header, 1 plane K, 64 x 512, 600/1200 dpi, back, JBIG"), std::string::npos) << mono;
    EXPECT_NE(mono.find("  K: screen 16, 2 blocks, "), std::string::npos) << mono;
    EXPECT_NE(mono.find(" bytes, 300 lines"), std::string::npos) << mono;
}

TEST(ZrJobParse, CancelledPagesAreCounted) {
    Stream s;
    // A cancel block with no page open still counts as a page of its own, which makes two pages in
    // this job.
    s.JobStart().PageCancel();                                        // abort before anything of the page
    s.PageHeader("Plain").PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0).PageCancel();
    s.Trailer();
    zrjob::Job job;
    zrjob::Fault fault;
    ASSERT_TRUE(zrjob::ParseJob(s.out.data(), s.out.size(), job, fault)) << fault.what;
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_TRUE(job.pages[0].cancelled && job.pages[1].cancelled);
    // The description of a cancelled page stops after the word "cancelled", without media, size or
    // plane lines.
    EXPECT_EQ(zrjob::DescribePage(job.pages[0]), "page 1 at " + std::to_string(job.pages[0].offset) + ": cancelled\n");
}

// ---- Malformed streams -----------------------------------------------------------------------

struct Broken {
    // A stream with exactly one fault to find. The table feeds both the parser test and the
    // command line test, so the offset and message must hold for the library's Fault and for the
    // text the tool prints.
    const char* name;
    Bytes stream;
    size_t offset;         // where the fault must be reported
    const char* message;   // part of the fault text
};

std::vector<Broken> BrokenStreams() {
    std::vector<Broken> cases;
    // One full raw stripe at the test width: 8 bytes x 256 lines = 2048 bytes. Its data block is
    // 20 bytes longer, which explains the 2068 in the messages below.
    const Bytes line(kRow * 256, 0x5A);
    auto start = [] {
        Stream s;
        s.JobStart().PageHeader("Plain");
        return s;
    };
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0);
        // Throughout these cases the position is noted just before the block at fault is appended.
        // A fault in a field adds that field's distance from the block start.
        const size_t at = s.out.size();
        s.Data(3, line);
        s.out.resize(at + 100);  // cut inside the data block
        cases.push_back({"truncated block", s.out, at, "truncated block: length 2068, 100 bytes left"});
    }
    {
        Stream s = start();
        const size_t at = s.out.size();
        s.Be(60).Be(0).Be(16);
        // Zeros fill the block up to its claimed 60 bytes, so it is complete and its length is the
        // one thing wrong. A plane header has 52.
        s.out.resize(at + 60, 0);
        s.Trailer();
        cases.push_back({"bad plane header length", s.out, at, "bad length 60 for a plane header block"});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0);
        const size_t at = s.out.size();
        s.Data(3, line);
        // Bytes 16 to 19 of a data block hold the announced data length, big endian. Flipping the
        // lowest bit of 2048 gives 2049, while the block length stays 2068.
        s.out[at + 19] ^= 1;  // announced length differs from the block's
        s.PageEnd().Trailer();
        cases.push_back({"bad data length", s.out, at, "bad length 2068 for a data block announcing 2049"});
    }
    {
        Stream s = start();
        const size_t at = s.out.size();
        s.Be(8).Be(5).Trailer();
        cases.push_back({"unknown kind", s.out, at, "unknown block kind 0x00000005"});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0);
        const size_t at = s.out.size();
        s.Data(0, line).PageEnd().Trailer();
        // Byte 12 of a data block is the plane number, so the fault points at that field and not
        // at the block start. The page has declared plane 3 alone.
        cases.push_back({"undeclared plane", s.out, at + 12, "data block for plane 0, which page 1 has not declared"});
    }
    {
        Stream s = start();
        s.PlaneHeader(4, 0, false, 0x11, kWidth, 256, 13, 0);
        const size_t at = s.out.size();
        // After plane 0 of four the parser wants plane 1. The stream can end here without a page
        // end or trailer, because parsing stops at the first fault.
        s.PlaneHeader(4, 2, false, 0x11, kWidth, 256, 16, 0);
        cases.push_back({"plane order", s.out, at + 12, "plane Y declared where plane M is due"});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0).Data(3, line).PageEnd();
        const size_t at = s.out.size();
        s.PageEnd().Trailer();
        cases.push_back({"second page end", s.out, at, "page end block without an open page"});
    }
    {
        Stream s = start();
        for (int i = 0; i < 4; ++i) s.PlaneHeader(4, i, false, 0x11, kWidth, 512, 13, 0);
        for (int i = 0; i < 4; ++i) s.Data(i, line);
        // K misses its second stripe although the order so far is right. The shortfall can be
        // known only when the page closes, so the fault lies at the page end block.
        s.Data(0, line).Data(1, line).Data(2, line);
        const size_t at = s.out.size();
        s.PageEnd().Trailer();
        cases.push_back({"raw planes differ", s.out, at, "raw plane K of page 1 has 256 lines where plane C has 512"});
    }
    {
        Stream s = start();
        for (int i = 0; i < 4; ++i) s.PlaneHeader(4, i, false, 0x11, kWidth, 512, 13, 0);
        s.Data(0, line).Data(1, line);
        const size_t at = s.out.size();
        // C and M have been sent, so Y is due when K arrives. All stripes are present in the end,
        // which leaves the order as the sole fault.
        s.Data(3, line).Data(2, line).PageEnd().Trailer();
        cases.push_back({"raw interleave", s.out, at + 12, "raw stripe of plane K where plane Y's is due"});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0).Data(3, line);
        const size_t at = s.out.size();
        // The plane header announces 256 lines and the first stripe has used them up.
        s.Data(3, line).PageEnd().Trailer();
        cases.push_back({"raw past height", s.out, at, "raw data of plane K runs past its 256 lines"});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, true, 0, kWidth, 256, 16, 0);
        const size_t at = s.out.size();
        // A page may not close with a declared plane still empty. The parser reports this itself,
        // before any decoding.
        s.PageEnd().Trailer();
        cases.push_back({"plane without data", s.out, at, "plane K of page 1 has no data"});
    }
    {
        // Output of every encoder filed under the plane encoded last.
        Stream s = start();
        const PlaneBits bits = jobtest::Pattern(kWidth, 100, 4);
        for (int i = 0; i < 4; ++i) s.PlaneHeader(4, i, true, 0x11, kWidth, 256, 13, 0);
        // Each block is well formed and plane 3 is declared, so nothing is wrong until the page
        // ends. C, M and Y are then all empty, and the first of them is named.
        for (int i = 0; i < 4; ++i) s.Data(3, jobtest::Jbig(bits));
        const size_t at = s.out.size();
        s.PageEnd().Trailer();
        cases.push_back({"JBIG output filed under one plane", s.out, at, "plane C of page 1 has no data"});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0).Data(3, line);
        const size_t at = s.out.size();
        // The trailer opens with the universal exit sequence, which is where the parser notices
        // that the page is still open.
        s.Trailer();
        cases.push_back({"page not ended", s.out, at, "page 1 not ended before the universal exit"});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0).Data(3, line).PageEnd();
        // Nothing follows the last page end, so the fault lies at the very end of the stream, one
        // past its last byte.
        cases.push_back({"no trailer", s.out, s.out.size(), "job ends without the PJL trailer"});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0);
        const size_t at = s.out.size();
        // The block length of 120 agrees with the 100 bytes announced, so the length check passes
        // and the stripe check is what refuses it. The fault points at the announced length, 16
        // bytes into the block.
        s.Data(3, line.data(), 100);
        cases.push_back({"raw partial stripe", s.out, at + 16, "raw data block of 100 bytes is not one 256-line stripe of 8-byte lines"});
    }
    {
        Stream s = start();
        const size_t at = s.out.size();
        s.PlaneHeader(1, 3, false, 0, kWidth, 300, 16, 0);
        // The height stands 40 bytes into a plane header and the width 16 bytes in. The size cases
        // below use the same two positions.
        cases.push_back({"unrounded height", s.out, at + 40, "page height 300 is not a positive multiple of 256"});
    }
    {
        // A plane header of any width that is a multiple of 8 and any height that is a multiple
        // of 256, with an image header that matches it: no page the printer prints.
        Stream s = start();
        const size_t at = s.out.size();
        s.PlaneHeader(1, 3, true, 0x21, 0xFFFFFFF8, 0xFFFFFF00, 16, 0);
        // Laid out by hand as CheckHeader reads it: layers and plane count, then width, height and
        // lines per stripe as big-endian words. Width and height equal the plane header's, so
        // comparing the two headers would find nothing wrong and the size limit itself has to
        // refuse the plane.
        Bytes bie = {0, 0, 1, 0};
        for (uint32_t v : {0xFFFFFFF8u, 0xFFFFFF00u, 256u}) bie.insert(bie.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        bie.insert(bie.end(), {0, 0, 0, 0, 0xFF, 0x02, 0x55, 0x55});
        s.Data(3, bie).PageEnd().Trailer();
        cases.push_back({"plane of 2^32 pixels each way", s.out, at + 16, "plane of 4294967288 x 4294967040 pixels is larger than any page of this printer"});
    }
    {
        // Twice the largest page at 1200 dpi (297 x 1200 mm: 14032 x 56693 lines), either way round.
        Stream s = start();
        const size_t at = s.out.size();
        // 113408 is 2 x 56693 = 113386 rounded up to a multiple of 256. The width is within
        // bounds, so the fault is reported at the height.
        s.PlaneHeader(1, 3, true, 0x21, 14032, 113408, 16, 0);
        cases.push_back({"plane twice as long as the longest page", s.out, at + 40, "plane of 14032 x 113408 pixels is larger"});
    }
    {
        Stream s = start();
        const size_t at = s.out.size();
        s.PlaneHeader(1, 3, true, 0x21, 113408, 14080, 16, 0);
        cases.push_back({"plane twice as wide as the longest page", s.out, at + 16, "plane of 113408 x 14080 pixels is larger"});
    }
    {
        Stream s = start();
        const size_t at = s.out.size();
        // Each side alone fits some orientation of the largest page, as 56832 is allowed both as a
        // width and as a height. Together they fit neither, so this case fails to be refused if
        // the limits are checked one side at a time.
        s.PlaneHeader(1, 3, true, 0x21, 28064, 56832, 16, 0);
        cases.push_back({"plane twice as wide as the widest page", s.out, at + 16, "plane of 28064 x 56832 pixels is larger"});
    }
    {
        // The renderer writes no PJL line longer than 4096 bytes, its line end included.
        Stream s;
        s.Text(jobtest::kUel).Text("@PJL\r\n");
        const size_t at = s.out.size();
        // The text before the filler has 13 characters and the line end 2, hence the 15: 13 + 4082
        // + 2 = 4097 bytes, one more than is accepted.
        s.Text("@PJL COMMENT " + std::string(4097 - 15, 'x') + "\r\n").Text("@PJL ENTER LANGUAGE=VORTAC\n");
        cases.push_back({"PJL line of 4097 bytes", s.out, at, "PJL line longer than 4096 bytes"});
    }
    {
        Stream s;
        s.Text("@PJL\r\n");
        cases.push_back({"no universal exit", s.out, 0, "job does not begin with the universal exit sequence"});
    }
    {
        Stream s;
        s.Text(jobtest::kUel).Text("@PJL\r\nHELLO\n");
        // The exit sequence takes 9 bytes and "@PJL" with its line end 6, so the offending line
        // starts at 15.
        cases.push_back({"not PJL", s.out, 15, "expected a PJL line, found \"HELLO\""});
    }
    {
        Stream s;
        s.Text(jobtest::kUel).Text("@PJL ENTER LANGUAGE=PCL\n");
        // The exit sequence and the ENTER command share one line, so the fault is reported at that
        // line's start, offset 0.
        cases.push_back({"other language", s.out, 0, "unsupported printer language \"PCL\""});
    }
    {
        Stream s = start();
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0).Data(3, line).PageEnd().Trailer();
        const size_t at = s.out.size();
        // Even well-formed PJL is refused once the trailer has closed the job.
        s.Settings();
        cases.push_back({"after trailer", s.out, at, "data after the job trailer"});
    }
    return cases;
}

TEST(ZrJobParse, BrokenStreamsNameTheOffsetAndTheFault) {
    for (const Broken& c : BrokenStreams()) {
        zrjob::Job job;
        zrjob::Fault fault;
        // Expectations rather than assertions, so that one wrong case does not hide the results of
        // those after it.
        EXPECT_FALSE(zrjob::ParseJob(c.stream.data(), c.stream.size(), job, fault)) << c.name;
        EXPECT_EQ(fault.offset, c.offset) << c.name << ": " << fault.what;
        EXPECT_NE(fault.what.find(c.message), std::string::npos) << c.name << ": " << fault.what;
    }
}

// What the printer can be sent is read in full: its largest page at its highest resolution in
// either orientation, and the longest PJL line the renderer writes.
TEST(ZrJobParse, TheLargestPageAndTheLongestLineAreRead) {
    // 297 x 1200 mm at 1200 dpi: 14032 pixels across, 56693 lines rounded up to 56832.
    struct Case {
        uint32_t width, height;
    } sizes[] = {{14032, 56832}, {56832, 14080}};
    for (const Case& c : sizes) {
        // An image may have fewer lines than its plane header announces, so 8 lines are enough.
        // The header still claims the full page, and the test needs little memory and time.
        const PlaneBits bits = jobtest::Pattern(c.width, 8, 5);  // the page's first lines carry ink
        Stream s;
        s.JobStart().PlaneHeader(1, 3, true, 0x21, c.width, c.height, 16, 0).Data(3, jobtest::Jbig(bits)).PageEnd().Trailer();
        zrjob::Job job;
        zrjob::Fault fault;
        ASSERT_TRUE(zrjob::ParseJob(s.out.data(), s.out.size(), job, fault)) << c.width << ": " << fault.what;
        zrjob::Bitmap bitmap;
        ASSERT_TRUE(zrjob::DecodePlane(job.pages[0].planes[0], bitmap, fault)) << c.width << ": " << fault.what;
        EXPECT_EQ(bitmap.width, c.width);
        // Comparing the whole vectors also checks the height, because a decoded image padded to
        // the page height would be longer than 8 lines.
        EXPECT_EQ(bitmap.bits, bits.bits);
    }
    // Lines of exactly 4096 bytes with their line ends, CR LF or LF alone.
    for (const std::string end : {"\r\n", "\n"}) {
        // The filler shrinks with the line end, 4081 characters before CR LF and 4082 before LF,
        // so that the total is 4096 both times. This is the accepting side of the limit whose
        // refusing side is the 4097-byte case above.
        const std::string line = "@PJL COMMENT " + std::string(4096 - 13 - end.size(), 'x');
        Stream s;
        s.Text(jobtest::kUel).Text("@PJL\r\n").Text(line + end).Text("@PJL ENTER LANGUAGE=VORTAC\n");
        s.PlaneHeader(1, 3, false, 0, kWidth, 256, 16, 0).Data(3, Bytes(kRow * 256, 1)).PageEnd().Trailer();
        ASSERT_EQ(line.size() + end.size(), 4096u);
        zrjob::Job job;
        zrjob::Fault fault;
        ASSERT_TRUE(zrjob::ParseJob(s.out.data(), s.out.size(), job, fault)) << fault.offset << ": " << fault.what;
        // Entry 0 is the exit sequence with the first "@PJL", so the long line is entry 1, stored
        // without its line end.
        EXPECT_EQ(job.pjl[1], line);
    }
}

// ParseJob accepts these streams because their blocks are in order. The damage lies inside the
// JBIG data, and DecodePlane has to find it.
TEST(ZrJobParse, BrokenJbigDataIsRefusedWhenDecoded) {
    JobPlanes p;
    Bytes bie = jobtest::Jbig(p.mono);
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes cut(bie.begin(), bie.begin() + bie.size() / 2);
    Bytes wide = bie;
    // The image width occupies bytes 4 to 7, big endian, so changing the last of them turns 64
    // into 128.
    wide[7] = 128;  // XD 128 where the plane header says 64
    Bytes extra = bie;
    extra.insert(extra.end(), {1, 2, 3});
    // The four cases take different ways out of the decoder: data that ends early, a header that
    // disagrees with the plane, bytes left over after the image, and fewer than the 20 bytes of an
    // image header.
    const Case cases[] = {{"cut", cut}, {"width", wide}, {"extra", extra}, {"short", Bytes(bie.begin(), bie.begin() + 10)}};
    for (const Case& c : cases) {
        Stream s;
        s.JobStart().PlaneHeader(1, 3, true, 0x11, kWidth, kRounded, 16, 0).Data(3, c.data).PageEnd().Trailer();
        zrjob::Job job;
        zrjob::Fault fault;
        ASSERT_TRUE(zrjob::ParseJob(s.out.data(), s.out.size(), job, fault)) << c.name << fault.what;
        zrjob::Bitmap bitmap;
        EXPECT_FALSE(zrjob::DecodePlane(job.pages[0].planes[0], bitmap, fault)) << c.name;
        // The decoder reports positions in the job file, not in the plane's data. The width fault
        // at data byte 4, for example, becomes the block's offset + 20 + 4.
        EXPECT_GE(fault.offset, job.pages[0].planes[0].blocks[0].offset) << c.name;
        EXPECT_NE(fault.what.find("JBIG plane K"), std::string::npos) << c.name << ": " << fault.what;
    }
}

TEST(ZrJobParse, EveryCutOrDamagedStreamIsHandledWithoutHarm) {
    // A small page: fewer image lines than one JBIG stripe.
    JobPlanes p(16, 20);
    // The size matters because the loops below parse the job about twice per byte it contains, so
    // their cost grows with the square of its length.
    const Bytes job = GoodJob(p);
    {
        // The undamaged job must parse and decode first; otherwise the failures expected below
        // could have some other cause.
        zrjob::Job parsed;
        zrjob::Fault fault;
        ASSERT_TRUE(zrjob::ParseJob(job.data(), job.size(), parsed, fault)) << fault.what;
        for (const zrjob::Page& page : parsed.pages)
            for (const zrjob::Plane& plane : page.planes) {
                zrjob::Bitmap bitmap;
                EXPECT_TRUE(zrjob::DecodePlane(plane, bitmap, fault)) << fault.what;
            }
    }
    // Every proper prefix, the empty one included, has to fail, because the job is complete only
    // with the exit sequence at its very end. The fault may lie at the cut but not beyond it.
    for (size_t n = 0; n < job.size(); ++n) {
        zrjob::Job parsed;
        zrjob::Fault fault;
        EXPECT_FALSE(zrjob::ParseJob(job.data(), n, parsed, fault)) << n;
        EXPECT_LE(fault.offset, n);
    }
    // Damage one byte at a time; whatever parses must also decode or fail cleanly.
    for (size_t n = 0; n < job.size(); ++n) {
        Bytes damaged = job;
        // XOR with a non-zero value changes the byte whatever it was, so no round tests the intact
        // job by accident.
        damaged[n] ^= 0xA5;
        zrjob::Job parsed;
        zrjob::Fault fault;
        // Damage to pixels or to compressed data can leave the block structure intact, so some
        // streams get past this line and reach the decoder.
        if (!zrjob::ParseJob(damaged.data(), damaged.size(), parsed, fault)) continue;
        for (const zrjob::Page& page : parsed.pages)
            for (const zrjob::Plane& plane : page.planes) {
                zrjob::Bitmap bitmap;
                // The result is ignored on purpose, since success and failure are both acceptable.
                // What counts is that the call returns.
                zrjob::DecodePlane(plane, bitmap, fault);
            }
    }
}

// ---- The tool --------------------------------------------------------------------------------

struct ToolRun {
    // The exit status, or -1 if the tool could not be started or did not exit normally. As the
    // tool uses 0, 1 and 2, a crash cannot pass for one of its own results.
    int status;
    std::string output;
};

ToolRun RunZrJob(const std::string& args) {
    ToolRun r{-1, {}};
    // Standard error is merged into the pipe so that fault messages and the summary can be
    // searched in one string. The arguments pass through the shell unquoted, so paths in them must
    // contain no blanks or shell characters.
    FILE* pipe = popen((std::string(ZRJOB_EXE) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    // The output has been read to its end before this waits for the tool; waiting first could
    // block for good once the tool had filled the pipe.
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Gives each test its own folder, named after the process and the test so that tests running in
// parallel do not share files. It is emptied before use, in case an earlier run with the same
// process number left something behind, and removed afterwards.
class ZrJobTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("zrjob_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = (dir / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the tool is started on it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::filesystem::path dir;
};

Bytes ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty, so callers notice a missing one through their
    // size check.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// RGB rows of a PNG, read back with libpng.
bool ReadPng(const std::filesystem::path& path, uint32_t& width, uint32_t& height, std::vector<Bytes>& rows) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point with a non-zero value, so any failure in
    // the calls below ends here, where the reader and the file are released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // The format is noted while the structures still exist and returned at the end. False can
    // therefore also mean a readable PNG that is not 8-bit RGB.
    const bool rgb8 = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
    rows.assign(height, Bytes(size_t(width) * 3));
    for (auto& row : rows) png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return rgb8;
}

TEST_F(ZrJobTool, WritesPlanePbmsAndAPagePreview) {
    JobPlanes p;
    const std::string job = Write("job.prn", GoodJob(p));
    // The output folder does not exist yet, so the run also checks that the tool creates it.
    const ToolRun r = RunZrJob(job + " -o " + (dir / "out").string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  @PJL ENTER LANGUAGE=VORTAC\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("page 3 at "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("4 pages, trailer ok"), std::string::npos) << r.output;

    // page2-K.pbm is the JBIG plane as decoded: the header and the mono pattern.
    const Bytes pbm = ReadFile(dir / "out" / "page2-K.pbm");
    const std::string head = "P4\n64 300\n";
    // Asserted because the comparisons below index into the file: 10 header bytes and 300 lines of
    // 8 bytes make 2410.
    ASSERT_EQ(pbm.size(), head.size() + p.mono.bits.size());
    EXPECT_EQ(std::string(pbm.begin(), pbm.begin() + long(head.size())), head);
    EXPECT_TRUE(std::equal(p.mono.bits.begin(), p.mono.bits.end(), pbm.begin() + long(head.size())));
    for (const char* name : {"page1-C.pbm", "page1-M.pbm", "page1-Y.pbm", "page1-K.pbm", "page3-Y.pbm", "page4-K.pbm"})
        EXPECT_TRUE(std::filesystem::exists(dir / "out" / name)) << name;
    // Files are written for the planes a page declares, so a mono page must not leave a C picture.
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "page2-C.pbm"));

    // The preview of page 1: white less the inks of each pixel.
    uint32_t width = 0, height = 0;
    std::vector<Bytes> rows;
    ASSERT_TRUE(ReadPng(dir / "out" / "page1.png", width, height, rows));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kRounded);
    for (uint32_t y : {0u, 17u, 299u, 300u})
        for (uint32_t x = 0; x < kWidth; x += 5) {
            auto ink = [&](int plane) {
                // The pattern has no data for padding lines, so this both states that they carry
                // no ink and keeps the lookup within the vector.
                if (y >= kLines) return false;
                // The leftmost pixel is the highest bit: x = 10 is in byte 1 and is shifted down
                // by 7 - 2 = 5.
                return ((p.colour[plane].bits[y * kRow + x / 8] >> (7 - x % 8)) & 1) != 0;
            };
            const bool k = ink(3);
            // Cyan takes away red, magenta green and yellow blue, while black clears all three
            // channels.
            EXPECT_EQ(rows[y][3 * x + 0], (k || ink(0)) ? 0 : 255) << x << "," << y;
            EXPECT_EQ(rows[y][3 * x + 1], (k || ink(1)) ? 0 : 255) << x << "," << y;
            EXPECT_EQ(rows[y][3 * x + 2], (k || ink(2)) ? 0 : 255) << x << "," << y;
        }
}

TEST_F(ZrJobTool, MalformedJobsExitWithStatusTwoAndTheOffset) {
    for (const Broken& c : BrokenStreams()) {
        const ToolRun r = RunZrJob(Write("broken.prn", c.stream));
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.output;
        // The blank after the number keeps offset 15 from matching a longer one such as 157.
        EXPECT_NE(r.output.find("malformed at offset " + std::to_string(c.offset) + " "), std::string::npos)
            << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
    }
    // This job parses and fails only in the decoder, and the exit status must still be 2.
    JobPlanes p;
    Bytes bie = jobtest::Jbig(p.mono);
    bie.resize(bie.size() / 2);
    Stream s;
    s.JobStart().PlaneHeader(1, 3, true, 0x11, kWidth, kRounded, 16, 0).Data(3, bie).PageEnd().Trailer();
    const ToolRun r = RunZrJob(Write("jbig.prn", s.out));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("JBIG plane K: image data ends early"), std::string::npos) << r.output;
}

TEST_F(ZrJobTool, UsageAndMissingFilesAreNotMalformedJobs) {
    EXPECT_EQ(RunZrJob("").status, 1);
    // A file that cannot be opened says nothing about the job in it, so it counts as a file error,
    // status 1.
    EXPECT_EQ(RunZrJob((dir / "missing.prn").string()).status, 1);
}

// Only a regular file within the size limit is read as a job; anything else is named and refused
// before a byte of it is read.
TEST_F(ZrJobTool, InputsThatAreNoJobFilesAreRefused) {
    const std::string fifo = (dir / "fifo").string();
    // Nobody writes to this pipe, so a tool that opened it in the ordinary blocking way would hang
    // here instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir / "big.prn").string();
    std::ofstream(big) << 'x';
    // The size becomes 1073741825 bytes, a single byte over 1 GiB, which tests the limit exactly.
    std::filesystem::resize_file(big, (uint64_t(1) << 30) + 1);  // sparse: takes no room
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {dir.string(), "not a regular file (a directory)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {fifo, "not a regular file (a pipe)"},
        {big, "too large: 1073741825 bytes"},
    };
    for (const Case& c : cases) {
        const ToolRun r = RunZrJob(c.path);
        EXPECT_EQ(r.status, 2) << c.path << "\n" << r.output;
        EXPECT_NE(r.output.find("zrjob: " + c.path + ": " + c.message), std::string::npos) << r.output;
    }
    const ToolRun help = RunZrJob("--help");
    EXPECT_EQ(help.status, 0);
    // The limit is spelled out in the usage text separately from the number the reader enforces,
    // so this check and the oversized file above guard both.
    EXPECT_NE(help.output.find("a regular file of at most 1 GiB"), std::string::npos) << help.output;
}

}  // namespace

namespace {

// The reduced preview read back with libpng: each pixel is the mean, rounded, of white less the
// inks over its block of page pixels, worked out here pixel by pixel in floating point. The
// planes differ in size, one is missing, and bits beyond a plane's width are set and must not
// count.
TEST_F(ZrJobTool, ReducedPreviewShowsEachBlockAsItsMeanTone) {
    // The fixed seed makes the generator give the same pixels on every run, so a failure can be
    // repeated.
    std::mt19937 rng(5);
    auto plane = [&](uint32_t width, uint32_t height) {
        // Rows are one byte longer than the width needs, 4 bytes for 21 pixels, so a writer that
        // worked out the row length from the width would read the wrong lines.
        zrjob::Bitmap b{width, height, (width + 7) / 8 + 1, {}};
        b.bits.resize(size_t(b.rowBytes) * height);
        for (auto& v : b.bits) v = uint8_t(rng());
        return b;
    };
    const zrjob::Bitmap c = plane(21, 11), m = plane(17, 9), k = plane(21, 7);
    const std::array<const zrjob::Bitmap*, 4> planes{&c, &m, nullptr, &k};
    auto ink = [](const zrjob::Bitmap* b, uint32_t x, uint32_t y) {
        return b && x < b->width && y < b->height && ((b->bits[y * b->rowBytes + x / 8] >> (7 - x % 8)) & 1);
    };
    // The boxes include one whose width is no power of two, one that reduces nothing, and one
    // taller than the whole page.
    for (const auto& [boxX, boxY] : {std::pair<uint32_t, uint32_t>{4, 4}, {2, 4}, {3, 2}, {1, 1}, {8, 16}}) {
        const std::string png = (dir / "reduced.png").string();
        std::string error;
        ASSERT_TRUE(zrjob::WriteReducedPreviewPng(png, planes, boxX, boxY, error)) << error;
        uint32_t width = 0, height = 0;
        std::vector<Bytes> rows;
        ASSERT_TRUE(ReadPng(png, width, height, rows));
        // Sizes round up so that a partial block at the edge keeps its pixel: 21 columns in boxes
        // of 4 give 6, the last covering a single column.
        ASSERT_EQ(width, (21 + boxX - 1) / boxX);
        ASSERT_EQ(height, (11 + boxY - 1) / boxY);
        for (uint32_t oy = 0; oy < height; ++oy)
            for (uint32_t ox = 0; ox < width; ++ox)
                for (int ch = 0; ch < 3; ++ch) {
                    double sum = 0, n = 0;
                    // Edge blocks are clipped to the page and averaged over the pixels they really
                    // contain. With 4 x 4 boxes the bottom right block has 1 x 3 pixels, so n is
                    // 3, not 16.
                    for (uint32_t y = oy * boxY; y < std::min(11u, oy * boxY + boxY); ++y)
                        for (uint32_t x = ox * boxX; x < std::min(21u, ox * boxX + boxX); ++x) {
                            sum += ink(planes[3], x, y) || ink(planes[size_t(ch)], x, y) ? 0 : 255;
                            n += 1;
                        }
                    EXPECT_EQ(rows[oy][3 * ox + size_t(ch)], std::lround(sum / n))
                        << boxX << "x" << boxY << " at " << ox << "," << oy << " channel " << ch;
                }
    }
    // A half-inked block is the middle tone, rounded up: 127.5 -> 128.
    zrjob::Bitmap checker{4, 4, 1, {0xA0, 0x50, 0xA0, 0x50}};
    const std::string png = (dir / "checker.png").string();
    std::string error;
    ASSERT_TRUE(zrjob::WriteReducedPreviewPng(png, {nullptr, nullptr, nullptr, &checker}, 4, 4, error)) << error;
    uint32_t width = 0, height = 0;
    std::vector<Bytes> rows;
    ASSERT_TRUE(ReadPng(png, width, height, rows));
    ASSERT_EQ(width, 1u);
    // Black alone is present and acts on all channels alike, so the one pixel is a neutral grey.
    EXPECT_EQ(rows[0], (Bytes{128, 128, 128}));
}

}  // namespace
