// The cache module stand-in as the printer interface calls it: full-width pointers, captured
// records, the check of the colour-matching block, serialised transforms the colour module can
// tell apart, cache files, and straight density curves without a reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "zr/testing.h"
#include "zrmod/ccmtest.h"
#include "zrwin.h"

namespace {

// Drives the module the way a client does: loads it by name, fetches its exports and calls them
// through pointers, while the ZrCcm functions set up and inspect the state behind it. SetUp resets
// that state before loading, and TearDown unloads before resetting again, so nothing carries over
// between tests. The tests follow a transform from create through serialising to delete, and
// compare the recorded arguments, the blob and the cache file with what was passed in.
class CcmTest : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        ZrCcmReset();
        module_ = LoadLibraryW(u"ZRVACMSC.DLL");
        ASSERT_NE(module_, nullptr);
        create_ = ZrProc<PFN_CreateColorTransformCCMCache>(GetProcAddress(module_, "CreateColorTransformCCMCache"));
        copy_ = ZrProc<PFN_CopyColorTransformHToM>(GetProcAddress(module_, "CopyColorTransformHToM"));
        gamma_ = ZrProc<PFN_TMV_GetGammaResource2>(GetProcAddress(module_, "TMV_GetGammaResource2"));
        del_ = ZrProc<PFN_DeleteColorTransform>(GetProcAddress(module_, "DeleteColorTransform"));
        ASSERT_TRUE(create_ && copy_ && gamma_ && del_);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when module_ may still be null.
        if (module_) FreeLibrary(module_);
        ZrCcmReset();
        RootTest::TearDown();
    }
    // Asks for the size with a null buffer, then fills a buffer of that size. It uses EXPECT
    // because the ASSERT macros need a function returning void.
    std::vector<BYTE> Serialised(HANDLE t) {
        DWORD size = 0;
        EXPECT_TRUE(copy_(t, nullptr, &size));
        std::vector<BYTE> out(size);
        EXPECT_TRUE(copy_(t, out.data(), &size));
        return out;
    }

    HMODULE module_ = nullptr;
    PFN_CreateColorTransformCCMCache create_ = nullptr;
    PFN_CopyColorTransformHToM copy_ = nullptr;
    PFN_TMV_GetGammaResource2 gamma_ = nullptr;
    PFN_DeleteColorTransform del_ = nullptr;
};

TEST_F(CcmTest, ACapturedCreateKeepsItsRecordsChecksTheBlockAndWritesTheCacheFile) {
    ZrCcmSetCapture(TRUE);
    // The data folder exists; the module writes its cache files into it.
    WriteBytes(u"C:\\Documents and Settings\\alice\\QelData3820\\keep", {});
    // Block 0A 1B and its check byte: the three add up to the shared constant modulo 256.
    const BYTE check = BYTE(ZR_CCM_CHECK_CONSTANT - 0x0A - 0x1B);
    // The three blocks share one loop, so their transforms are live together and their blobs can
    // be compared at the end.
    struct Case {
        std::vector<BYTE> block;
        DWORD want;
    } cases[] = {
        {{0x0A, 0x1B, check}, ZR_CCM_BLOCK_GOOD},
        {{0x0A, 0x1B, BYTE(check + 1)}, ZR_CCM_BLOCK_BAD},
        {{}, ZR_CCM_BLOCK_NONE},
    };
    std::vector<std::vector<BYTE>> blobs;
    for (size_t i = 0; i < 3; ++i) {
        BYTE options[ZR_CCM_OPTIONS_SIZE] = {};
        options[0] = 1;
        // Low byte first: 0x58 + 0x02 * 256 = 88 + 512 = 600.
        options[8] = 0x58, options[9] = 0x02;  // 600
        options[252] = 3;
        std::copy(cases[i].block.begin(), cases[i].block.end(), options + ZR_CCM_BLOCK_OFFSET);
        int32_t adjustment[4] = {-3, 7, 0, 0};
        std::string file = "C:\\Documents and Settings\\alice\\QelData3820\\ZRVACMS" + std::to_string(i) + ".BIN";
        HANDLE t = create_(options, adjustment, 3, 5, file.c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(reinterpret_cast<ULONG_PTR>(t) >> 32, 0u);  // fits what 32-bit callers keep

        ZR_CCM_CREATE_CALL calls[3];
        // Records pile up over the loop, since nothing is reset between rounds: round i sees i + 1
        // of them, and its own is at index i.
        ASSERT_EQ(ZrCcmCreateCalls(calls, 3), DWORD(i + 1));
        const ZR_CCM_CREATE_CALL& c = calls[i];
        EXPECT_EQ(c.args[0], reinterpret_cast<ULONG_PTR>(options));  // the whole address
        EXPECT_EQ(c.args[1], reinterpret_cast<ULONG_PTR>(adjustment));
        EXPECT_EQ(c.args[2], 3u);
        EXPECT_EQ(c.args[3], 5u);
        EXPECT_EQ(std::memcmp(c.options, options, sizeof options), 0);
        EXPECT_EQ(std::memcmp(c.adjustment, adjustment, sizeof adjustment), 0);
        EXPECT_STREQ(c.cacheFile, file.c_str());
        EXPECT_EQ(c.block, cases[i].want);

        // The serialised transform: magic, handle, kind, then both records.
        std::vector<BYTE> blob = Serialised(t);
        ASSERT_EQ(blob.size(), 12u + 268 + 16);
        EXPECT_EQ(std::vector<BYTE>(blob.begin(), blob.begin() + 4), std::vector<BYTE>({'Z', 'R', 'C', 'T'}));
        // The handle is expected low byte first: 0x7CC00001 reads 01 00 C0 7C, followed by kind 5
        // in four bytes.
        const ULONG_PTR h = reinterpret_cast<ULONG_PTR>(t);
        EXPECT_EQ(std::vector<BYTE>(blob.begin() + 4, blob.begin() + 12),
                  std::vector<BYTE>({BYTE(h), BYTE(h >> 8), BYTE(h >> 16), BYTE(h >> 24), 5, 0, 0, 0}));
        EXPECT_EQ(std::memcmp(blob.data() + 12, options, sizeof options), 0);
        // The adjustment starts behind the 12 header bytes and the 268 option bytes: 12 + 268 =
        // 280.
        EXPECT_EQ(std::memcmp(blob.data() + 280, adjustment, sizeof adjustment), 0);
        // The cache file holds the same bytes.
        std::optional<zr::test::Bytes> onDisk = ReadBytes(zr::test::W(file));
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_EQ(*onDisk, zr::test::Bytes(blob.begin(), blob.end()));
        blobs.push_back(blob);
    }
    // Each blob carries its own handle, so the blobs would differ even if their records were the
    // same.
    EXPECT_NE(blobs[0], blobs[1]);
    EXPECT_NE(blobs[1], blobs[2]);
}

TEST_F(CcmTest, SerialisingAsksTheSizeFirstAndRefusesUnknownTransformsAndShortBuffers) {
    HANDLE t = create_(nullptr, nullptr, 3, 0, nullptr);  // not captured: the pointers are not read
    ASSERT_NE(t, nullptr);
    std::vector<BYTE> blob = Serialised(t);
    ASSERT_EQ(blob.size(), 296u);
    // Without capture the transform keeps zeroed records, so only the 12 header bytes carry
    // anything.
    EXPECT_TRUE(std::all_of(blob.begin() + 12, blob.end(), [](BYTE b) { return b == 0; }));
    // 295 bytes, one short of what is needed, which pins the exact limit.
    DWORD size = DWORD(blob.size() - 1);
    EXPECT_FALSE(copy_(t, blob.data(), &size));
    EXPECT_FALSE(copy_(t, nullptr, nullptr));
    // The first delete gives the default answer 1 and ends the transform; after that even the size
    // query is refused, and a second delete answers 0.
    EXPECT_EQ(del_(t), 1u);
    size = 0;
    EXPECT_FALSE(copy_(t, nullptr, &size));
    EXPECT_EQ(del_(t), 0u);
}

TEST_F(CcmTest, WithoutADensityTextTheCurvesAreStraight) {
    ZrCcmSetCapture(TRUE);
    BYTE resolution[ZR_CCM_RESOLUTION_SIZE] = {0x58, 0x02, 0xB0, 0x04, 1};
    // A filler that shows bytes left unwritten: in each plane only entry 238 (0xEE) would match by
    // chance.
    std::vector<BYTE> block(1024, 0xEE);
    ASSERT_TRUE(gamma_(resolution, nullptr, block.data()));
    for (int plane = 0; plane < 4; ++plane)
        for (int k = 0; k < 256; ++k) ASSERT_EQ(block[size_t(plane * 256 + k)], k) << plane;
    // The array is 256 * 2 = 512 bytes with zeros behind the text. Capture copies the whole
    // fixed-size record without looking for a terminator, so a shorter array would be read past
    // its end.
    char16_t text[256] = u"C=12,M=34";
    ASSERT_TRUE(gamma_(resolution, text, block.data()));
    ZR_CCM_GAMMA_CALL calls[2];
    ASSERT_EQ(ZrCcmGammaCalls(calls, 2), 2u);
    // Both calls are logged, and withText tells a null text from a given one even where the
    // captured bytes are all zero.
    EXPECT_FALSE(calls[0].withText);
    EXPECT_EQ(std::memcmp(calls[0].resolution, resolution, sizeof resolution), 0);
    EXPECT_TRUE(calls[1].withText);
    EXPECT_EQ(std::memcmp(calls[1].text, text, sizeof text), 0);
}

}  // namespace
