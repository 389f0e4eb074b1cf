// The escapes as the printer interface sends them, and what the PDEV keeps of them.
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "escape.h"
#include "renderer.h"
#include "jobstreamfixture.h"
#include "vorta.h"

namespace zr::test {
namespace {

// Holds the blob pointers passed to FakeCopy, in call order, so a test can count the transforms
// made. It is global because FakeCopy is a plain function with no context argument, so SetUp has
// to empty it between tests.
std::vector<HANDLE> gMadeFrom;
// Returns the blob's own address as the transform, which lets a test prove which blob a transform
// came from by comparing pointers.
HCOLORTRANSFORM FakeCopy(LPVOID blob) {
    gMadeFrom.push_back(blob);
    return reinterpret_cast<HCOLORTRANSFORM>(blob);
}

class EscapeTest : public JobStreamTest {
protected:
    void SetUp() override {
        JobStreamTest::SetUp();
        so_.dhpdev = reinterpret_cast<DHPDEV>(p_);
        so_.iType = STYPE_DEVICE;
        gMadeFrom.clear();
    }
    void TearDown() override {
        // The fake transforms are the blobs themselves: nothing to free.
        p_->xformA = p_->xformB = nullptr;
        p_->hColor = nullptr;
        JobStreamTest::TearDown();
    }
    // DrvEscapeImpl takes the output size before the output pointer, the reverse of this helper's
    // order. The cast is there since its input parameter is not const.
    ULONG Esc(ULONG code, const void* in, ULONG cjIn, void* out = nullptr, ULONG cjOut = 0) {
        return DrvEscapeImpl(&so_, code, cjIn, const_cast<void*>(in), cjOut, out);
    }
    ULONG EscDword(ULONG code, DWORD v) { return Esc(code, &v, sizeof v); }
    // Sends the characters without their terminator, so a test that reads the stored text with
    // EXPECT_STREQ also shows that the escape terminated its copy.
    ULONG EscText(ULONG code, const char* s) { return Esc(code, s, ULONG(std::strlen(s))); }
    void BindFakeColor() {
        p_->hColor = reinterpret_cast<HANDLE>(1);
        p_->pfnCopyColorTransformMToH = FakeCopy;
    }
    SURFOBJ so_{};
};

TEST_F(EscapeTest, QueryEscSupport) {
    struct Row {
        WORD code;
        ULONG expect;
    };
    // The unsupported rows sit close to supported ones, such as 11022 between 11021 and 11023, so
    // a check by range rather than by code would fail here.
    const Row rows[] = {{8, 1},     {17, 1},    {19, 1},    {10000, 1}, {10001, 1}, {11000, 1}, {11001, 1},
                        {11020, 1}, {11021, 1}, {11022, 0}, {11023, 1}, {11024, 1}, {11025, 1}, {11026, 0},
                        {11029, 0}, {11030, 1}, {11034, 1}, {11035, 0}, {11039, 0}, {11040, 1}, {11046, 1},
                        {11047, 0}, {9999, 0},  {2, 0}};
    for (const Row& r : rows) {
        // No PDEV is needed to ask.
        EXPECT_EQ(DrvEscapeImpl(nullptr, QUERYESCSUPPORT, sizeof r.code, const_cast<WORD*>(&r.code), 0, nullptr),
                  r.expect)
            << r.code;
        EXPECT_EQ(DrvDrawEscapeImpl(nullptr, QUERYESCSUPPORT, nullptr, nullptr, sizeof r.code,
                                    const_cast<WORD*>(&r.code)),
                  r.code == 8 ? 1u : 0u);
    }
    EXPECT_EQ(Esc(11022, "x", 1), 0u);
    SURFOBJ bad{};
    DWORD one = 1;
    EXPECT_EQ(DrvEscapeImpl(&bad, ESC_SETCOPYCOUNT, 4, &one, 0, nullptr), 0u);
}

TEST_F(EscapeTest, SetCopyCount) {
    struct Row {
        DWORD in;
        INT stored;
    };
    // The count is held to 1 through 99: 0 becomes 1 and 150 becomes 99. 0xFFFFFFFF must land on
    // 99, which needs an unsigned comparison, since as a signed value it is -1 and would become 1.
    // The caller gets the stored value back, not the one it sent.
    for (Row r : {Row{0, 1}, Row{1, 1}, Row{98, 98}, Row{99, 99}, Row{150, 99}, Row{0xFFFFFFFF, 99}}) {
        DWORD out = 0;
        EXPECT_EQ(Esc(ESC_SETCOPYCOUNT, &r.in, 4, &out, 4), 1u);
        EXPECT_EQ(p_->copies, r.stored);
        EXPECT_EQ(out, DWORD(r.stored));
    }
    p_->copies = 3;
    EXPECT_EQ(Esc(ESC_SETCOPYCOUNT, nullptr, 4), 0u);
    EXPECT_EQ(Esc(ESC_SETCOPYCOUNT, "\5", 1), 0u);  // too short to hold a count
    EXPECT_EQ(p_->copies, 3);
}

TEST_F(EscapeTest, PassThroughWritesItsBytesUnchanged) {
    // The input opens with a 16-bit count, low byte first, so 4, 0 promises four bytes. Five bytes
    // of input leave three after the count and one byte cannot even hold the count, so both are
    // refused; six bytes fit exactly.
    const BYTE five[5] = {4, 0, 'a', 'b', 'c'};
    EXPECT_EQ(Esc(PASSTHROUGH, five, 5), 0u);
    EXPECT_EQ(Esc(PASSTHROUGH, five, 1), 0u);
    const BYTE six[6] = {4, 0, 'a', 'b', 'c', 'd'};
    EXPECT_EQ(Esc(PASSTHROUGH, six, 6), 1u);
    auto b = JobBytes();
    EXPECT_EQ(std::string(b.begin(), b.end()), "abcd");
}

TEST_F(EscapeTest, AndBlitNeedsNoInput) {
    EXPECT_EQ(Esc(ESC_QEL_ANDBLT_ON, nullptr, 0), 1u);
    EXPECT_TRUE(p_->flags & PF_AND_BLIT);
    EXPECT_EQ(Esc(ESC_QEL_ANDBLT_OFF, nullptr, 0), 1u);
    EXPECT_FALSE(p_->flags & PF_AND_BLIT);
}

TEST_F(EscapeTest, JobNameAndJobInfoSlots) {
    EXPECT_EQ(EscText(ESC_QEL_JOBNAME, "first"), 1u);
    EXPECT_EQ(EscText(ESC_QEL_JOBNAME, "job"), 1u);
    EXPECT_STREQ(p_->pJobName, "job");
    // Stored sizes are two bytes more than the input: 3 + 2 = 5 here, and 4 + 2 = 6 for the wide
    // name, whose length is given in bytes, not characters.
    EXPECT_EQ(p_->cbJobName, 5);
    const char16_t wide[] = u"wj";
    EXPECT_EQ(Esc(ESC_QEL_JOBNAME_WIDE, wide, 4), 1u);
    EXPECT_EQ(std::u16string(p_->pWideJobName), u"wj");
    EXPECT_EQ(p_->cbWideJobName, 6);

    // Slots do not follow the numeric order of the codes: 11021 fills slot 0 and 11020 slot 1.
    const struct {
        ULONG code;
        int slot;
    } slots[] = {{11021, 0}, {11020, 1}, {11024, 2}, {11025, 3}, {11030, 4},
                 {11031, 5}, {11032, 6}, {11033, 7}, {11034, 8}};
    for (auto s : slots) {
        std::string text = "text" + std::to_string(s.code);
        EXPECT_EQ(EscText(s.code, text.c_str()), 1u);
        EXPECT_STREQ(p_->jobInfo[s.slot].text, text.c_str());
        EXPECT_EQ(p_->jobInfo[s.slot].size, text.size() + 2);
    }
    // An empty string is refused where the PJL line needs a value, and the old one stays.
    for (ULONG code : {11020u, 11021u, 11024u}) EXPECT_EQ(Esc(code, "", 1), 0u) << code;
    EXPECT_STREQ(p_->jobInfo[1].text, "text11020");
    EXPECT_EQ(Esc(11025, "", 1), 1u);
    EXPECT_STREQ(p_->jobInfo[3].text, "");
    EXPECT_EQ(Esc(11030, nullptr, 3), 0u);
    EXPECT_EQ(Esc(11030, "abc", 0), 0u);
}

TEST_F(EscapeTest, JobId) {
    p_->jobId = 77;
    DWORD out = 0;
    EXPECT_EQ(Esc(ESC_QEL_JOBID, nullptr, 0, &out, 4), 1u);
    EXPECT_EQ(out, 77u);
    BYTE small[3] = {};
    EXPECT_EQ(Esc(ESC_QEL_JOBID, nullptr, 0, small, 3), 0u);
    EXPECT_EQ(Esc(ESC_QEL_JOBID, nullptr, 0, nullptr, 4), 0u);
}

TEST_F(EscapeTest, ColourTransformsAreTakenOncePerPdev) {
    BindFakeColor();
    const char a[] = "blob-a", b[] = "blob-b", c[] = "blob-c";
    EXPECT_EQ(Esc(11040, a, sizeof a), 1u);
    // A repeated blob is reported as a success but dropped: the first blob, its size and its
    // transform stay, and no second transform is made.
    EXPECT_EQ(Esc(11040, b, sizeof b), 1u);
    EXPECT_STREQ(reinterpret_cast<char*>(p_->blobs[0]), "blob-a");
    EXPECT_EQ(p_->blobSizes[0], sizeof a);
    EXPECT_EQ(p_->xformA, reinterpret_cast<HCOLORTRANSFORM>(p_->blobs[0]));
    EXPECT_EQ(gMadeFrom.size(), 1u);
    // With a cover-media set announced, blobs 0 and 1 wait for the page after the first.
    EXPECT_EQ(EscDword(ESC_QEL_COVERMEDIA, 1), 1u);
    EXPECT_EQ(Esc(11041, b, sizeof b), 1u);
    EXPECT_NE(p_->blobs[1], nullptr);
    EXPECT_EQ(p_->xformB, nullptr);
    // Blobs 3 and 2 are turned into transforms at once even with cover media on, and blob 2
    // replaces the transform that blob 0 had already made.
    EXPECT_EQ(Esc(11043, c, sizeof c), 1u);
    EXPECT_EQ(p_->xformB, reinterpret_cast<HCOLORTRANSFORM>(p_->blobs[3]));
    EXPECT_EQ(Esc(11042, c, sizeof c), 1u);
    EXPECT_EQ(p_->xformA, reinterpret_cast<HCOLORTRANSFORM>(p_->blobs[2]));
}

TEST_F(EscapeTest, WithoutColourModuleOnlyTheBlobIsKept) {
    const char a[] = "blob";
    EXPECT_EQ(Esc(11041, a, sizeof a), 1u);
    EXPECT_NE(p_->blobs[1], nullptr);
    EXPECT_EQ(p_->xformB, nullptr);
}

TEST_F(EscapeTest, DensityCurves) {
    std::vector<BYTE> big(2000);
    // The bytes wrap: entry i is (i + 1) mod 256, so entry 255 is 0 and the pattern repeats after
    // 256 entries.
    std::iota(big.begin(), big.end(), BYTE(1));
    EXPECT_EQ(EscDword(ESC_QEL_COVERMEDIA, 1), 1u);
    // Of 2000 bytes the first 1024 are kept. The cover-media announcement above holds back the
    // dither records, so the plane still has no matrix.
    EXPECT_EQ(Esc(ESC_QEL_DENSITY_FIRST, big.data(), ULONG(big.size())), 1u);
    EXPECT_TRUE(std::equal(p_->curves, p_->curves + 1024, big.begin()));
    EXPECT_EQ(p_->dither[DITHER_COLOR].plane[0].matrix, nullptr);
    // A shorter block clears the rest: bytes 512 to 1023 held values from the previous call and
    // must read zero now.
    EXPECT_EQ(Esc(ESC_QEL_DENSITY_FIRST, big.data(), 512), 1u);
    EXPECT_TRUE(std::equal(p_->curves, p_->curves + 512, big.begin()));
    EXPECT_TRUE(std::all_of(p_->curves + 512, p_->curves + 1024, [](BYTE v) { return v == 0; }));
    // The second block builds the records; nothing after it changes them.
    EXPECT_EQ(Esc(ESC_QEL_DENSITY_SECOND, big.data(), 1024), 1u);
    for (const DitherPlane& pl : p_->dither[DITHER_COLOR].plane) EXPECT_NE(pl.matrix, nullptr);
    const BYTE* before = p_->dither[DITHER_COLOR].plane[0].matrix;
    // Cover media is switched off so that it cannot be what holds a build back; the unchanged
    // matrix address then shows that existing records are kept.
    EXPECT_EQ(EscDword(ESC_QEL_COVERMEDIA, 0), 1u);
    EXPECT_EQ(Esc(ESC_QEL_DENSITY_FIRST, big.data(), 1024), 1u);
    EXPECT_EQ(p_->dither[DITHER_COLOR].plane[0].matrix, before);
}

// The turned records of a half-turned page (both half-turn bits), phased by the page width x and
// the rounded page lines y: cell (c, r) of the record (k cells before it) holds the unturned
// record's threshold at column (W - 1 - x mod W - c) mod W, row (H - 1 - y mod H - r) mod H for
// an unturned page; at column (W - 1 - x mod W - r) mod W, row (H - 1 - y mod H - k) mod H for a
// quarter-turned one.
void ExpectHalfTurned(const PDEV* p, int turned, int plain, bool quarter) {
    for (int i = 0; i < PLANE_COUNT; ++i) {
        const DitherPlane &o = p->dither[turned].plane[i], &s = p->dither[plain].plane[i];
        if (!s.matrix) {
            EXPECT_EQ(o.matrix, nullptr) << i;
            continue;
        }
        ASSERT_NE(o.matrix, nullptr) << i;
        const LONG W = LONG(s.width), H = LONG(s.height);
        ASSERT_EQ(o.width, DWORD(quarter ? H : W)) << i;
        ASSERT_EQ(o.height, DWORD(quarter ? W : H)) << i;
        for (LONG r = 0; r < LONG(o.height); ++r)
            for (LONG c = 0; c < LONG(o.width); ++c) {
                // k counts cells from the start of the turned record, whose rows are packed at its
                // width with no padding. The unturned record is indexed through rowSize instead,
                // which may differ from its width.
                const LONG k = r * LONG(o.width) + c, x = p->pageWidthPx % W, y = p->pageLines % H;
                // C++ remainders keep the sign of the dividend, so W is added and the remainder
                // taken again. With W = 4, x = 3 and c = 3 unquartered, -3 % 4 is -3, and (-3 + 4)
                // % 4 gives column 1.
                const LONG sx = ((W - 1 - x - (quarter ? r : c)) % W + W) % W;
                const LONG sy = ((H - 1 - y - (quarter ? k : r)) % H + H) % H;
                ASSERT_EQ(o.matrix[k], s.matrix[sy * LONG(s.rowSize) + sx])
                    << "record " << turned << " plane " << i << " at " << c << "," << r;
            }
    }
}

TEST_F(EscapeTest, HalfTurnedPagesGetHalfTurnedDither) {
    std::vector<BYTE> curves(1024);
    for (size_t i = 0; i < curves.size(); ++i) curves[i] = BYTE(i);
    for (bool landscape : {false, true}) {
        for (bool cover : {false, true}) {
            SCOPED_TRACE(std::string(landscape ? "landscape" : "portrait") + (cover ? ", after a cover" : ""));
            // Records that exist are not rebuilt by a new first block, so those of the previous
            // round are deleted; otherwise this round would check the old page orientation.
            for (DitherRecord& r : p_->dither) DeleteColorDither(&r);
            Geometry(600, 0, 4961, 7016);
            p_->iTurned = landscape;
            p_->iPageCount = 0;
            p_->dm.dmPrivate.RenderOptions = 3;
            p_->coverMedia = cover;
            EXPECT_EQ(Esc(ESC_QEL_DENSITY_FIRST, curves.data(), ULONG(curves.size())), 1u);
            if (cover) {
                // The curves wait for the first page's end, which builds the records.
                EXPECT_EQ(p_->dither[DITHER_COLOR].plane[0].matrix, nullptr);
                ASSERT_TRUE(VORTA_PageFooterBlock(p_));
            }
            ExpectHalfTurned(p_, DITHER_COLOR_TURNED, DITHER_COLOR, landscape);
            ExpectHalfTurned(p_, DITHER_MONO_TURNED, DITHER_MONO, landscape);
        }
    }
    p_->coverMedia = 0;
}

}  // namespace
}  // namespace zr::test
