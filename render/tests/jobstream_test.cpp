// The output buffer and the Vorta-C blocks, read back from the spooler job by the job parser
// and, for JBIG planes, by the decoder behind it.
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "zr/jbigdecode.h"
#include "jobstreamfixture.h"
#include "pjl.h"
#include "vorta.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

namespace zr::test {
namespace {

using Plane = std::vector<BYTE>;

// Reads four bytes as a big-endian number. The casts matter: an uncast byte is promoted to int,
// and 0x80 or more shifted by 24 would reach the sign bit. The caller must know that at + 3 lies
// inside b.
DWORD Be32(const std::vector<BYTE>& b, size_t at) {
    return DWORD(b[at]) << 24 | DWORD(b[at + 1]) << 16 | DWORD(b[at + 2]) << 8 | b[at + 3];
}

class VortaTest : public JobStreamTest {
protected:
    MEDIADESC Media() {
        MEDIADESC m{};
        m.source = 7;
        m.mediaName = "Plain";
        return m;
    }
    // Ink inside the page's unrounded lines only, different per plane and page.
    Plane Pattern(int plane, int page) {
        Plane d(size_t(p_->pageLines) * p_->bytesPerLine, 0);
        LONG rows = Is600x1200(p_) ? p_->pageLines0 * 2 : p_->pageLines0;
        // A byte is inked where the weighted sum is a multiple of 17. Plane 0 of page 0 has 0xA5
        // in its first byte; plane 1 starts at 11 and gets its first at x = 13, as 91 + 11 = 102 =
        // 6 * 17. Mixed-up planes or pages therefore show in the comparisons.
        for (LONG y = 0; y < rows; ++y)
            for (LONG x = 0; x < p_->bytesPerLine; ++x)
                d[size_t(y) * p_->bytesPerLine + x] = BYTE((x * 7 + y * 3 + plane * 11 + page * 5) % 17 == 0 ? 0xA5 : 0);
        return d;
    }
    // A page the way the plane path writes it: raw stripes interleaved, JBIG planes whole.
    void WritePage(const std::vector<int>& planeIndexes, int page) {
        // The document header is written once, before the first page; a page then has its PJL,
        // page header, the headers of all its planes, the data and the footer, in that order. A
        // failed ASSERT leaves this helper but not the calling test, which goes on with a partial
        // job.
        MEDIADESC m = Media();
        if (page == 0) {
            ASSERT_TRUE(bRasDocHeader(p_));
        }
        ASSERT_TRUE(PJL_Begin(p_, &m, page == 0 ? 1 : 0));
        VORTA_PageHeaderBlock(p_, &m);
        int count = int(planeIndexes.size());
        for (int i : planeIndexes)
            ASSERT_TRUE(VORTA_PlaneHeaderBlock(p_, &m, VortaPlaneCode(p_, count, i), VortaScreenWord(p_, count, i)));
        std::array<Plane, 4> data;
        for (int i : planeIndexes) data[i] = Pattern(i, page);
        const DWORD stripeBytes = DWORD(STRIPE_LINES * p_->bytesPerLine);
        if (p_->drvComp) {
            p_->stripeCurrent = p_->pageLines;
            for (int i : planeIndexes)
                ASSERT_TRUE(VORTA_StripeBlock(p_, DWORD(i) << 24, nullptr, data[i].data(), DWORD(data[i].size())));
        } else {
            // Stripes are interleaved by plane: with two stripes and four planes, stripe 0 of
            // planes 0 to 3 goes out before stripe 1 of plane 0. The division would drop lines if
            // pageLines were not a whole number of stripes.
            for (LONG s = 0; s < p_->pageLines / STRIPE_LINES; ++s)
                for (int i : planeIndexes)
                    ASSERT_TRUE(VORTA_StripeBlock(p_, DWORD(i) << 24, nullptr, data[i].data() + s * stripeBytes,
                                                  stripeBytes));
        }
        ASSERT_TRUE(VORTA_PageFooterBlock(p_));
        ++p_->iPageCount;
    }
    // EXPECT is used because ASSERT cannot return from a function with a result. After a fault the
    // job comes back as it stands, so callers check the page count before indexing.
    zrjob::Job Parse(const std::vector<BYTE>& bytes) {
        zrjob::Job job;
        zrjob::Fault fault;
        EXPECT_TRUE(zrjob::ParseJob(bytes.data(), bytes.size(), job, fault)) << fault.offset << ": " << fault.what;
        return job;
    }
    // Every plane of the job decoded, page by page.
    std::vector<std::vector<zrjob::Bitmap>> Decode(const zrjob::Job& job) {
        std::vector<std::vector<zrjob::Bitmap>> out;
        for (const zrjob::Page& page : job.pages) {
            out.emplace_back();
            for (const zrjob::Plane& plane : page.planes) {
                zrjob::Bitmap b;
                zrjob::Fault fault;
                EXPECT_TRUE(zrjob::DecodePlane(plane, b, fault)) << fault.what;
                out.back().push_back(b);
            }
        }
        return out;
    }
    std::vector<BYTE> WriteJob(int pages, const std::vector<int>& planes) {
        for (int i = 0; i < pages; ++i) WritePage(planes, i);
        PJL_Endjob(p_);
        return JobBytes();
    }
};

TEST_F(VortaTest, BufferSendsOnlyFullBlocksAndKeepsTheRest) {
    std::vector<BYTE> data(10000, 0x5A);
    DWORD n = 77;
    ASSERT_TRUE(WriteBuffer(p_, data.data(), 0, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(p_->outPending, 0u);
    // 10000 = 2 * 4096 + 1808: two full blocks go to the spooler and 1808 bytes stay pending.
    ASSERT_TRUE(WriteBuffer(p_, data.data(), 10000, &n));
    EXPECT_EQ(n, 10000u);
    EXPECT_EQ(JobSize(), 8192u);
    EXPECT_EQ(p_->outPending, 1808u);
    // Exactly the free room goes out at once.
    ASSERT_TRUE(WriteBuffer(p_, data.data(), OUTBUF_SIZE - 1808, &n));
    // The 2288 bytes sent fill the buffer to exactly 4096, so it is written at once and not held
    // until the next call.
    EXPECT_EQ(JobSize(), 3 * 4096u);
    EXPECT_EQ(p_->outPending, 0u);
    EXPECT_FALSE(WriteBuffer(p_, nullptr, 4, &n));
    EXPECT_FALSE(WriteBuffer(p_, data.data(), 4, nullptr));
    EXPECT_EQ(JobBytes(), std::vector<BYTE>(3 * 4096, 0x5A));
}

TEST_F(VortaTest, RefusedAndShortSpoolerWritesFail) {
    std::vector<BYTE> data(4096, 1);
    DWORD n = 0;
    ZrSpoolerFailWrite(1);
    EXPECT_FALSE(WriteBuffer(p_, data.data(), 4096, &n));
    EXPECT_TRUE(p_->flags & PF_WRITE_ERROR);
    p_->flags &= ~PF_WRITE_ERROR;
    // 100 bytes do not fill a block, so this write succeeds without touching the spooler and the
    // short write is met by FlushBuffer.
    ASSERT_TRUE(WriteBuffer(p_, data.data(), 100, &n));
    ZrSpoolerShortWrite(1, 10);
    EXPECT_FALSE(FlushBuffer(p_));
    EXPECT_TRUE(p_->flags & PF_WRITE_ERROR);
}

TEST_F(VortaTest, PageHeaderNameLimits) {
    MEDIADESC m = Media();
    // A name needs 1 to 23 characters: empty, null and 24 characters are refused, and the pending
    // count below shows that a refusal leaves no part of the block in the buffer.
    for (const char* name : {"", "123456789012345678901234"}) {
        m.mediaName = name;
        EXPECT_FALSE(VORTA_PageHeaderBlock(p_, &m)) << name;
    }
    m.mediaName = nullptr;
    EXPECT_FALSE(VORTA_PageHeaderBlock(p_, &m));
    EXPECT_EQ(p_->outPending, 0u);
    m.mediaName = "12345678901234567890123";
    ASSERT_TRUE(VORTA_PageHeaderBlock(p_, &m));
    auto b = JobBytes();
    // 39 = 16 bytes for four leading words + 23 name bytes; the name has no terminator, and its
    // length is the fourth word.
    ASSERT_EQ(b.size(), 39u);
    EXPECT_EQ(Be32(b, 0), 39u);
    EXPECT_EQ(Be32(b, 4), 2u);
    EXPECT_EQ(Be32(b, 8), 1u);
    EXPECT_EQ(Be32(b, 12), 23u);
    EXPECT_EQ(std::string(b.begin() + 16, b.end()), "12345678901234567890123");
}

// One set-up with its expected values. The arrays run in plane order; with a count of 1 just the
// first entry is used, and it stands for plane 3.
struct PlaneCase {
    SHORT dpi, option;
    bool jbig;
    int count;
    LONG side;
    std::array<DWORD, 4> codes;
    std::array<std::array<BYTE, 4>, 4> screens;
};

TEST_F(VortaTest, PlaneHeaderBytes) {
    // In a code the top byte is the plane count and the next the plane index: 0x04020011 is plane
    // 2 of 4, and JBIG adds 0x8000, giving 0x04028011. The third screen byte follows the duplex
    // side: 1 for front, 2 for back, 0 when the side is 0.
    const PlaneCase cases[] = {
        {600, 0, false, 4, DUPLEX_FRONT, {0x04000011, 0x04010011, 0x04020011, 0x04030011},
         {{{13, 0, 1, 0}, {13, 0, 1, 0}, {16, 0, 1, 0}, {20, 0, 1, 0}}}},
        {600, 0, true, 4, 0, {0x04008011, 0x04018011, 0x04028011, 0x04038011},
         {{{13, 0, 0, 0}, {13, 0, 0, 0}, {16, 0, 0, 0}, {20, 0, 0, 0}}}},
        {300, 0, false, 1, 0, {0x01030000}, {{{16, 0, 0, 0}}}},
        {600, 1, false, 4, DUPLEX_BACK, {0x04000021, 0x04010021, 0x04020021, 0x04030021},
         {{{20, 0, 2, 0}, {20, 0, 2, 0}, {12, 0, 2, 0}, {20, 0, 2, 0}}}},
        {1200, 1, false, 1, 0, {0x01030021}, {{{12, 0, 0, 0}}}},
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << "/" << c.option << " planes " << c.count);
        Geometry(c.dpi, c.option, 100, 300);
        p_->drvComp = c.jbig;
        p_->duplexSide = c.side;
        for (int k = 0; k < c.count; ++k) {
            int index = c.count == 1 ? 3 : k;
            EXPECT_EQ(VortaPlaneCode(p_, c.count, index), c.codes[k]);
            DWORD sw = VortaScreenWord(p_, c.count, index);
            BYTE bytes[4] = {BYTE(sw), BYTE(sw >> 8), BYTE(sw >> 16), BYTE(sw >> 24)};
            EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 4), std::vector<BYTE>(c.screens[k].begin(), c.screens[k].end()));
        }
    }
    // The whole block of a raw 600x1200 K plane: height doubled after rounding.
    Geometry(600, 1, 100, 300);
    p_->drvComp = 0;
    p_->duplexSide = DUPLEX_FRONT;
    MEDIADESC m = Media();
    ASSERT_TRUE(VORTA_PlaneHeaderBlock(p_, &m, VortaPlaneCode(p_, 1, 3), VortaScreenWord(p_, 1, 3)));
    auto b = JobBytes();
    ASSERT_EQ(b.size(), 52u);
    // 300 lines round up to 512 and double to 1024; doubling first would give 600 and then 768.
    // The width of 100 appears as 104. Word 6 is the screen word, skipped in the loop and checked
    // as bytes after it, because it is stored low byte first and Be32 would read it reversed.
    const DWORD words[13] = {52, 0, 16, 0x01030021, 104, 0, 0, 20, 256, 104, 1024, 256, 0x10000048};
    for (int i = 0; i < 13; ++i) {
        if (i != 6) {
            EXPECT_EQ(Be32(b, 4 * i), words[i]) << "word " << i;
        }
    }
    EXPECT_EQ(std::vector<BYTE>(b.begin() + 24, b.begin() + 28), (std::vector<BYTE>{12, 0, 1, 0}));
}

// The block writers carry the planes they are given unchanged, raw or JBIG. (The page writers
// do not always hand both the same planes: their four-colour black clean-up runs per 256-line
// slice when raw, so row 255 of a slice can differ; the page tests show it.)
TEST_F(VortaTest, TwoColourPagesRawAndJbigDecodeAlike) {
    for (SHORT option : {0, 1}) {
        SCOPED_TRACE(option ? "600x1200" : "600");
        std::vector<std::vector<zrjob::Bitmap>> raw, jbig;
        for (bool compress : {false, true}) {
            // Gives each pass a fresh fixture and so a job of its own. The calls balance with the
            // framework's: it did the first SetUp and will do the last TearDown.
            TearDown();
            SetUp();
            Geometry(600, option, 200, 300);
            if (compress) BindJbig();
            auto bytes = WriteJob(2, {0, 1, 2, 3});
            zrjob::Job job = Parse(bytes);
            ASSERT_EQ(job.pages.size(), 2u);
            EXPECT_TRUE(job.trailer);
            for (const zrjob::Page& page : job.pages) {
                EXPECT_EQ(page.planeCount, 4);
                EXPECT_EQ(page.jbig, compress);
                EXPECT_EQ(page.mediaName, "Plain");
                ASSERT_EQ(page.planes.size(), 4u);
                for (int i = 0; i < 4; ++i) EXPECT_EQ(page.planes[i].index, i);
                EXPECT_EQ(page.planes[0].height, DWORD(p_->pageLines));
            }
            if (compress) {
                // The BIH opens the plane's data: the image height is the unrounded one.
                const zrjob::Plane& k = job.pages[0].planes[3];
                ASSERT_GE(k.data.size(), 20u);
                // Bytes 4 to 7 of a JBIG header hold the width and 8 to 11 the height, big-endian.
                // 600x1200 doubles the 300 lines to 600, without rounding to whole stripes.
                EXPECT_EQ(Be32(k.data, 8), DWORD(option ? 600 : 300));
                EXPECT_EQ(Be32(k.data, 4), 200u);
            }
            (compress ? jbig : raw) = Decode(job);
        }
        ASSERT_EQ(raw.size(), jbig.size());
        for (size_t pg = 0; pg < raw.size(); ++pg)
            for (size_t i = 0; i < raw[pg].size(); ++i) {
                const zrjob::Bitmap &r = raw[pg][i], &j = jbig[pg][i];
                ASSERT_EQ(r.rowBytes, j.rowBytes);
                // The JBIG bitmap has the unrounded height, the raw one the rounded: 300 against
                // 512 lines at 600. The shared lines must match and the raw lines past them must
                // be blank.
                ASSERT_LE(j.height, r.height);
                EXPECT_TRUE(std::equal(j.bits.begin(), j.bits.end(), r.bits.begin())) << "page " << pg << " plane " << i;
                EXPECT_TRUE(std::all_of(r.bits.begin() + j.bits.size(), r.bits.end(), [](BYTE v) { return v == 0; }));
            }
    }
}

TEST_F(VortaTest, JbigDecodesWithJbgtopbm) {
    BindJbig();
    auto bytes = WriteJob(1, {3});
    zrjob::Job job = Parse(bytes);
    ASSERT_EQ(job.pages.size(), 1u);
    const zrjob::Plane& k = job.pages[0].planes[0];
    EXPECT_EQ(k.index, 3);
    PbmImage img;
    // jbgtopbm reads the stream here instead of DecodePlane, so a mistake that the encoder and
    // that decoder have in common would show.
    ASSERT_TRUE(DecodeWithJbgtopbm(k.data, RootDir(), img));
    ASSERT_EQ(img.width, p_->pageWidthPx);
    ASSERT_EQ(img.height, p_->pageLines0);
    const std::vector<BYTE>& pixels = img.bits;
    Plane expect = Pattern(3, 0);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expect.begin()));
}

TEST_F(VortaTest, MonoPageIsOneKPlane) {
    for (bool compress : {false, true}) {
        TearDown();
        SetUp();
        Geometry(300, 0, 64, 256);
        if (compress) BindJbig();
        zrjob::Job job = Parse(WriteJob(1, {3}));
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(job.pages[0].planeCount, 1);
        ASSERT_EQ(job.pages[0].planes.size(), 1u);
        EXPECT_EQ(job.pages[0].planes[0].index, 3);
        EXPECT_EQ(job.pages[0].resolution, 0);
    }
}

TEST_F(VortaTest, JbigDataBypassesTheBufferAndEndsBeforeThePageEnd) {
    BindJbig();
    MEDIADESC m = Media();
    ASSERT_TRUE(VORTA_PlaneHeaderBlock(p_, &m, VortaPlaneCode(p_, 1, 3), VortaScreenWord(p_, 1, 3)));
    // The header is already out, with nothing pending. It has to be: plane data goes straight to
    // the spooler and would otherwise overtake a header still in the buffer.
    EXPECT_EQ(p_->outPending, 0u);
    EXPECT_EQ(JobSize(), 52u);
    Plane d = Pattern(3, 0);
    p_->stripeCurrent = p_->pageLines;
    ASSERT_TRUE(VORTA_StripeBlock(p_, 3u << 24, nullptr, d.data(), DWORD(d.size())));
    EXPECT_EQ(p_->outPending, 0u);
    ASSERT_TRUE(VORTA_PageFooterBlock(p_));
    EXPECT_EQ(p_->encoders[3], nullptr);
    auto b = JobBytes();
    ASSERT_GT(b.size(), 52u + 20u + 8u);
    // Plane header, then data blocks of plane 3 only, then the page end block.
    size_t at = 52;
    // A block's first word is its own length, so adding it steps to the next block. Landing
    // exactly on the last 8 bytes shows that the lengths cover the data with no gap.
    while (at < b.size() - 8) {
        EXPECT_EQ(Be32(b, at + 4), 1u);
        EXPECT_EQ(b[at + 12], 3);
        at += Be32(b, at);
    }
    EXPECT_EQ(at, b.size() - 8);
    EXPECT_EQ(Be32(b, at), 8u);
    EXPECT_EQ(Be32(b, at + 4), 0xFFu);
}

TEST_F(VortaTest, JbigCallbackWriteFailureMarksThePdev) {
    BindJbig();
    MEDIADESC m = Media();
    ASSERT_TRUE(VORTA_PlaneHeaderBlock(p_, &m, VortaPlaneCode(p_, 1, 3), VortaScreenWord(p_, 1, 3)));
    Plane d = Pattern(3, 0);
    p_->stripeCurrent = p_->pageLines;
    VORTA_StripeBlock(p_, 3u << 24, nullptr, d.data(), DWORD(d.size()));
    // Armed after the stripe call, so the failing write is one made while the footer runs, which
    // must report it both in its result and in the flag.
    ZrSpoolerFailWrite(1);
    EXPECT_FALSE(VORTA_PageFooterBlock(p_));
    EXPECT_TRUE(p_->flags & PF_WRITE_ERROR);
}

TEST_F(VortaTest, CancelledPage) {
    MEDIADESC m = Media();
    ASSERT_TRUE(bRasDocHeader(p_));
    ASSERT_TRUE(PJL_Begin(p_, &m, 1));
    VORTA_PageHeaderBlock(p_, &m);
    ASSERT_TRUE(VORTA_PlaneHeaderBlock(p_, &m, VortaPlaneCode(p_, 1, 3), VortaScreenWord(p_, 1, 3)));
    ASSERT_TRUE(VORTA_PageCancelBlock(p_));
    PJL_Endjob(p_);
    zrjob::Job job = Parse(JobBytes());
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_TRUE(job.pages[0].cancelled);
}

TEST_F(VortaTest, StripeRecordIsClearedAfterItsBlock) {
    std::vector<BYTE> buf(size_t(STRIPE_LINES + 1) * p_->bytesPerLine, 0xFF);
    // The record claims 16 used bytes in a buffer one line longer than a stripe. After the block
    // the whole buffer is zero, the extra line included, not just the 16 bytes.
    STRIPEBUFFER rec{buf.data(), buf.data() + 16, 16};
    ASSERT_TRUE(VORTA_StripeBlock(p_, 2u << 24, &rec, nullptr, 0));
    EXPECT_EQ(rec.size, 0);
    EXPECT_EQ(rec.pos, rec.base);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](BYTE v) { return v == 0; }));
    auto b = JobBytes();
    // 36 = a 20-byte data block header + the 16 bytes of the record, whose length is the word at
    // offset 16.
    ASSERT_EQ(b.size(), 36u);
    EXPECT_EQ(Be32(b, 0), 36u);
    EXPECT_EQ(b[12], 2);
    EXPECT_EQ(Be32(b, 16), 16u);
    EXPECT_EQ(std::vector<BYTE>(b.begin() + 20, b.end()), std::vector<BYTE>(16, 0xFF));
}

}  // namespace
}  // namespace zr::test
