// The compression module stand-in as the renderer drives it: loaded by its Windows name, fed plane
// lines, its callback output checked chunk by chunk and decoded by jbgtopbm, an independent decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zr/jbigdecode.h"
#include "zr/testing.h"
#include "zrmod/calllog.h"
#include "zrmod/sqm.h"
#include "zrmod/sqmtest.h"

namespace {

using Bytes = std::vector<BYTE>;

// Fields not set here stay zero, d and dl among them, so the image is coded as a single layer at
// full resolution. p must be 1, the only plane count Encodable accepts.
JBIG_BIH MakeBih(DWORD width, DWORD height, DWORD l0 = 256, BYTE mx = 16, BYTE options = JBIG_OPT_LRLTWO | JBIG_OPT_TPBON) {
    JBIG_BIH h{};
    h.p = 1;
    // Most significant byte first, the order in which the encoder's BigEndian reads the fields
    // back: 600 is 0x258 and is stored as 00 00 02 58.
    auto be = [](BYTE* p, DWORD v) {
        for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (24 - 8 * i));
    };
    be(h.xd, width);
    be(h.yd, height);
    be(h.l0, l0);
    h.mx = mx;
    h.options = options;
    return h;
}

// What one encoder's callback received.
struct Sink {
    int calls = 0;
    bool chunksSound = true;
    Bytes bytes;
    const bool* ending = nullptr;  // output is only expected while this is set

    // Static, so that it fits the plain function pointer of the callback; the context given to
    // init carries the Sink back in. The bytes have to be copied here, since Deliver frees the
    // chunks once its callbacks are done.
    static void Out(JBIGOutputChunk* chain, DWORD count, PVOID context) {
        Sink& s = *static_cast<Sink*>(context);
        ++s.calls;
        if (s.ending && !*s.ending) s.chunksSound = false;
        DWORD seen = 0;
        int chunks = 0;
        for (JBIGOutputChunk* c = chain; c; c = c->next, ++chunks) {
            if (c->used == 0 || c->used > JBIG_CHUNK_DATA) s.chunksSound = false;
            s.bytes.insert(s.bytes.end(), c->data, c->data + c->used);
            seen += c->used;
        }
        if (seen != count || chunks == 0) s.chunksSound = false;
    }
};

// A plane whose rows all differ: rows of (width + 7) / 8 bytes.
Bytes Pattern(DWORD width, DWORD lines) {
    const size_t row = (width + 7) / 8;
    Bytes p(row * lines);
    // Row and column both go into each byte, so a shifted or misplaced row can show when the
    // decoded image is compared: byte 0 of row 1 is 5 ^ 0 ^ 0xF0 = 0xF5, that of row 2 is 0xFA.
    for (size_t y = 0; y < lines; ++y)
        for (size_t i = 0; i < row; ++i) p[y * row + i] = BYTE((y * 5 + i * 29) ^ (y >> 2) ^ (i % 3 ? 0 : 0xF0));
    return p;
}

template <typename T>
T Proc(HMODULE module, const char* name) {
    return ZrProc<T>(GetProcAddress(module, name));
}

class SqmTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        module = LoadLibraryW(u"ZRVASQMU.DLL");
        ASSERT_NE(module, nullptr);
        init = Proc<PFN_JBIGlibInitEncode>(module, "JBIGlibInitEncode");
        doEncode = Proc<PFN_JBIGlibDoEncode>(module, "JBIGlibDoEncode");
        end = Proc<PFN_JBIGlibEndEncode>(module, "JBIGlibEndEncode");
        readLog = Proc<PFN_ZrSqmReadCallLog>(module, "ZrSqmReadCallLog");
        clearLog = Proc<PFN_ZrSqmClearCallLog>(module, "ZrSqmClearCallLog");
        ASSERT_TRUE(init && doEncode && end && readLog && clearLog);
        // The log sits in a global of the module and may still hold lines from an earlier test if
        // the module stayed loaded.
        clearLog();
        dir = std::filesystem::path(RootDir()) / "jbig";
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
        RootTest::TearDown();
    }

    // The image jbgtopbm makes of a BIE: width, height and the rows.
    bool Decode(const Bytes& bie, DWORD& width, DWORD& height, Bytes& bits) {
        zr::test::PbmImage img;
        // On failure the outputs are left untouched, so callers assert the result before they read
        // width, height or bits.
        if (!zr::test::DecodeWithJbgtopbm(bie, dir.string(), img)) return false;
        width = DWORD(img.width);
        height = DWORD(img.height);
        bits.assign(img.bits.begin(), img.bits.end());
        return true;
    }
    std::string Log() { return zrmod::ReadCallLog(readLog); }

    HMODULE module = nullptr;
    PFN_JBIGlibInitEncode init = nullptr;
    PFN_JBIGlibDoEncode doEncode = nullptr;
    PFN_JBIGlibEndEncode end = nullptr;
    PFN_ZrSqmReadCallLog readLog = nullptr;
    PFN_ZrSqmClearCallLog clearLog = nullptr;
    std::filesystem::path dir;
};

TEST_F(SqmTest, BothBuildsExportTheThreeEntries) {
    for (const char16_t* file : {u"ZRVASQMK.DLL", u"ZRVASQMU.DLL"}) {
        HMODULE m = LoadLibraryW(file);
        ASSERT_NE(m, nullptr);
        for (const char* name : {"JBIGlibInitEncode", "JBIGlibDoEncode", "JBIGlibEndEncode"})
            EXPECT_NE(GetProcAddress(m, name), nullptr) << name;
        // LoadLibraryW counts references, so this leaves the fixture's own handle to ZRVASQMU.DLL
        // usable.
        FreeLibrary(m);
    }
}

struct EncodeCase {
    const char* name;
    DWORD width, height;     // of the image the header announces
    DWORD bytesPerLine;      // as the driver hands the lines
    // The sum may pass the height or fall short of it: of 256, 256 and 256 lines for a height of
    // 600 the encoder keeps 256, 256 and 88.
    std::vector<DWORD> calls;  // lines per DoEncode
};

// The plane path hands a whole plane (its line count may pass the image's height); the banding
// path hands 256-line stripes, the last padded.
const EncodeCase kEncodes[] = {
    {"stripes", 64, 600, 8, {256, 256, 256}},
    {"whole plane", 200, 513, 25, {513}},
    {"whole rounded plane", 96, 300, 12, {512}},
    {"fewer lines than announced", 32, 400, 4, {100}},
    {"wider lines than the image", 20, 70, 4, {70}},
};

TEST_F(SqmTest, OutputIsAStandardBieOfTheLinesGiven) {
    for (const EncodeCase& c : kEncodes) {
        SCOPED_TRACE(c.name);
        DWORD total = 0;
        for (DWORD n : c.calls) total += n;
        // Pattern takes its width in pixels, so bytesPerLine * 8 yields rows exactly as long as
        // the lines handed over. The 20-pixel case has 4-byte lines while the image needs 3, and
        // the encoder must skip the fourth byte.
        const Bytes lines = Pattern(c.bytesPerLine * 8, total);
        const JBIG_BIH bih = MakeBih(c.width, c.height);
        bool ending = false;
        Sink sink;
        sink.ending = &ending;
        HJBIGENCODER e = init(&bih, 20, Sink::Out, &sink, 1);
        ASSERT_NE(e, nullptr);
        const BYTE* at = lines.data();
        for (DWORD n : c.calls) {
            // Surplus lines are dropped without an error, so the call returns TRUE even when 512
            // lines come for an image of 300.
            EXPECT_TRUE(doEncode(e, at, c.bytesPerLine, n, 1));
            at += size_t(n) * c.bytesPerLine;
        }
        EXPECT_EQ(sink.calls, 0);  // nothing before the end
        ending = true;
        EXPECT_TRUE(end(e, 1));
        EXPECT_TRUE(sink.chunksSound);
        ASSERT_GE(sink.bytes.size(), 20u);
        EXPECT_EQ(std::memcmp(sink.bytes.data(), &bih, 20), 0);  // the header as the driver built it

        DWORD width = 0, height = 0;
        Bytes bits;
        ASSERT_TRUE(Decode(sink.bytes, width, height, bits));
        EXPECT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        const size_t row = (c.width + 7) / 8;
        ASSERT_EQ(bits.size(), row * c.height);
        for (DWORD y = 0; y < c.height; ++y) {
            for (size_t i = 0; i < row; ++i) {
                BYTE want = y < total ? lines[size_t(y) * c.bytesPerLine + i] : 0;
                // For width 20 the last byte holds 4 pixels: 0xFF << 4 cut to a byte is 0xF0,
                // which clears the 4 low bits.
                if (i == row - 1 && c.width % 8) want &= BYTE(0xFF << (8 - c.width % 8));  // beyond the width
                ASSERT_EQ(bits[y * row + i], want) << "line " << y << " byte " << i;
            }
        }
    }
}

TEST_F(SqmTest, LargeOutputComesAsChainsOfFullChunksToTheEncodersOwnContext) {
    // Noise compresses badly: many chunks.
    const DWORD width = 512, height = 512;
    Bytes noise(size_t(width / 8) * height);
    uint32_t x = 12345;
    // The multiplication wraps modulo 2^32, and the fixed start value gives the same noise in each
    // run.
    for (BYTE& b : noise) b = BYTE((x = x * 1103515245 + 12345) >> 16);
    Bytes plain = Pattern(width, height);
    const JBIG_BIH bih = MakeBih(width, height);
    bool endingC = false, endingK = false;
    Sink c, k;
    c.ending = &endingC;
    k.ending = &endingK;
    HJBIGENCODER ec = init(&bih, 13, Sink::Out, &c, 1);
    HJBIGENCODER ek = init(&bih, 20, Sink::Out, &k, 1);
    ASSERT_TRUE(ec && ek && ec != ek);
    doEncode(ec, noise.data(), width / 8, height, 1);
    doEncode(ek, plain.data(), width / 8, height, 1);
    // Only one flag is set at a time, so output of one encoder landing in the other's Sink would
    // clear that Sink's chunksSound.
    endingC = true;
    end(ec, 1);
    endingC = false;
    endingK = true;
    end(ek, 1);
    EXPECT_TRUE(c.chunksSound && k.chunksSound);
    EXPECT_GT(c.calls, 1);  // delivered in several pieces
    DWORD w, h;
    Bytes bits;
    ASSERT_TRUE(Decode(c.bytes, w, h, bits));
    EXPECT_EQ(bits, noise);
    ASSERT_TRUE(Decode(k.bytes, w, h, bits));
    EXPECT_EQ(bits, plain);
}

TEST_F(SqmTest, TheHeaderFieldsAreTakenAsGiven) {
    const Bytes lines = Pattern(48, 40);
    for (BYTE options : {BYTE(0), BYTE(JBIG_OPT_LRLTWO), BYTE(JBIG_OPT_TPBON)}) {
        // Stripes of 16 lines cut the 40 lines into 16, 16 and 8.
        const JBIG_BIH bih = MakeBih(48, 40, 16, 8, options);
        Sink sink;
        HJBIGENCODER e = init(&bih, 16, Sink::Out, &sink, 1);
        ASSERT_NE(e, nullptr);
        doEncode(e, lines.data(), 6, 40, 1);
        end(e, 1);
        ASSERT_GE(sink.bytes.size(), 20u);
        EXPECT_EQ(std::memcmp(sink.bytes.data(), &bih, 20), 0) << int(options);
        DWORD w, h;
        Bytes bits;
        ASSERT_TRUE(Decode(sink.bytes, w, h, bits));
        EXPECT_EQ(bits, lines);
    }
}

TEST_F(SqmTest, UnusableCallsAreRefusedWithoutOutput) {
    Sink sink;
    JBIG_BIH twoPlanes = MakeBih(64, 64);
    twoPlanes.p = 2;
    const JBIG_BIH noWidth = MakeBih(0, 64), noLines = MakeBih(64, 0), noStripe = MakeBih(64, 64, 0);
    // About 2^29 bytes per row times 2^32 rows is 2^61, which still fits 64 bits, so Encodable
    // sees the true size and refuses it for passing 2^30.
    const JBIG_BIH huge = MakeBih(0xFFFFFFF0, 0xFFFFFFF0);
    EXPECT_EQ(init(nullptr, 20, Sink::Out, &sink, 1), nullptr);
    for (const JBIG_BIH* h : std::initializer_list<const JBIG_BIH*>{&twoPlanes, &noWidth, &noLines, &noStripe, &huge}) EXPECT_EQ(init(h, 20, Sink::Out, &sink, 1), nullptr);
    const JBIG_BIH good = MakeBih(64, 64);
    EXPECT_EQ(init(&good, 20, nullptr, &sink, 1), nullptr);

    HJBIGENCODER e = init(&good, 20, Sink::Out, &sink, 1);
    ASSERT_NE(e, nullptr);
    // A refused call leaves the encoder open and its image empty, so the end below succeeds and
    // delivers 64 white lines.
    EXPECT_FALSE(doEncode(e, nullptr, 8, 10, 1));
    EXPECT_TRUE(end(e, 1));
    // Taken after the first end, whose output is expected; the later comparison shows that the
    // refused calls added none.
    const int calls = sink.calls;
    EXPECT_FALSE(end(e, 1));  // already ended: no second image
    const BYTE line[8] = {};
    EXPECT_FALSE(doEncode(e, line, 8, 1, 1));
    EXPECT_EQ(sink.calls, calls);
    const std::string log = Log();
    // The pattern stops at # because serials keep counting as long as the module stays loaded.
    EXPECT_NE(log.find("JBIGlibInitEncode xd=64 yd=64 l0=256 mx=16 my=0 order=0x00 options=0x48 screen=20 flags=1 -> #"),
              std::string::npos)
        << log;
    // The handle is no longer in the table, so the serial is 0, which Name writes as ?.
    EXPECT_NE(log.find("JBIGlibEndEncode ? lines=0 flags=1 -> 0"), std::string::npos) << log;
}

}  // namespace
