// The cache files as bytes on disk: what the printer interface writes, when it rewrites them,
// and that it never trusts a cache of the wrong size, first word or model.
#include <vector>

#include "modelfixture.h"
#include "zr/files.h"
#include "zr/model/cache.h"

namespace zr::test {
namespace {

class ModelCacheTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        InstallResource("ZRVACOM.res");
    }
    static std::u16string CommonCache() { return SystemDir() + u"\\ZRVACOM.cah"; }
    static std::u16string ModelCache() { return SystemDir() + u"\\ZR3820.cah"; }
    // A new process: no model table, no common tables.
    void NewProcess() {
        FreeUDDetailTBL();
        std::memset(Paperinfo, 0, sizeof Paperinfo);
    }
    void SetVer(const std::u16string& ini, int ver) {
        WCHAR v[16];
        wsprintfW(v, u"%d", ver);
        WritePrivateProfileStringW(u"VERSION", u"Ver", v, DriverFile(ini).c_str());
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, DriverFile(ini).c_str());
    }
    Bytes Read(const std::u16string& path) { return ReadBytes(path).value_or(Bytes{}); }
};

TEST_F(ModelCacheTest, WritesBothCachesAsLaidOut) {
    SHORT versions[6] = {};
    EXPECT_EQ(GetBinaryFileData(u"Z3820", versions), 1);
    EXPECT_EQ(std::vector<SHORT>(versions, versions + 6), (std::vector<SHORT>{3, 2, 5, 1, 0, 0}));

    Bytes common = Read(CommonCache());
    ASSERT_EQ(common.size(), 34640u);
    EXPECT_EQ(At<uint32_t>(common.data(), 0), 34640u);
    EXPECT_EQ(At<uint16_t>(common.data(), 4), 3);
    EXPECT_EQ(At<uint16_t>(common.data(), 6), 2);
    EXPECT_EQ(std::memcmp(common.data() + 8, Paperinfo, 11520), 0);
    EXPECT_EQ(At<uint16_t>(common.data(), 8), 9);  // A4 is the first row of the sample data
    // The cache keeps grayM8v (resource 7) fifth and grayM12High (resource 5) sixth.
    EXPECT_EQ(std::memcmp(common.data() + 11528 + 4 * 1284, GetGrayTable(grayM8v), 1284), 0);
    EXPECT_EQ(std::memcmp(common.data() + 11528 + 5 * 1284, GetGrayTable(grayM12High), 1284), 0);
    EXPECT_NE(std::memcmp(GetGrayTable(grayM8v), GetGrayTable(grayM12High), 1284), 0);

    Bytes model = Read(ModelCache());
    ASSERT_EQ(model.size(), 17468u);
    EXPECT_EQ(At<uint32_t>(model.data(), 0), 17468u);
    EXPECT_EQ(At<uint32_t>(model.data(), 4), 0u);  // the loaded flag is not a cache matter
    EXPECT_EQ(At<uint16_t>(model.data(), 8), 3);
    EXPECT_EQ(At<uint16_t>(model.data(), 14), 1);
    EXPECT_EQ(WideAt(model.data(), 1732, 64), u"Z3820");
    EXPECT_EQ(std::memcmp(model.data() + 8, reinterpret_cast<BYTE*>(GetUDDetailTBL(u"Z3820")) + 4, 17460), 0);

    // The same versions: nothing to report.
    EXPECT_EQ(GetBinaryFileData(u"Z3820", versions), 0);
}

TEST_F(ModelCacheTest, ANewProcessTakesTheCachesWithoutTheIniFiles) {
    ASSERT_EQ(GetBinaryFileData(u"Z3820", nullptr), 0);
    Bytes record(sizeof(UDDetailTBL));
    std::memcpy(record.data(), GetUDDetailTBL(u"Z3820"), record.size());
    NewProcess();
    // Versions stay readable, the readers' sources do not.
    WriteText(DriverFile(u"ZRVACOM.INI"), "[VERSION]\r\nVer=3\r\n");
    WriteText(DriverFile(u"ZR3820.INI"), "[VERSION]\r\nVer=5\r\n");
    GetBinaryFileData(u"Z3820", nullptr);
    UDDetailTBL* rec = GetUDDetailTBL(u"Z3820");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::memcmp(rec, record.data(), record.size()), 0);
    EXPECT_EQ(Paperinfo[0].PaperID, 9);
}

// Raising Ver of each INI rebuilds exactly the caches that hold its data.
struct VerCase {
    const char16_t* ini;
    int ver;
    bool common, model;
    size_t commonOffset, modelOffset;  // where the new version shows
};
class ModelCacheVerTest : public ModelCacheTest, public ::testing::WithParamInterface<VerCase> {};

TEST_P(ModelCacheVerTest, RebuildsWhatIsStale) {
    const VerCase& c = GetParam();
    SHORT versions[6] = {};
    GetBinaryFileData(u"Z3820", versions);
    Bytes common = Read(CommonCache()), model = Read(ModelCache());
    SetVer(c.ini, c.ver);
    EXPECT_EQ(GetBinaryFileData(u"Z3820", versions), c.model ? 1 : 0);
    Bytes common2 = Read(CommonCache()), model2 = Read(ModelCache());
    EXPECT_EQ(common2 != common, c.common);
    EXPECT_EQ(model2 != model, c.model);
    if (c.common) {
        EXPECT_EQ(At<uint16_t>(common2.data(), c.commonOffset), c.ver);
    }
    if (c.model) {
        EXPECT_EQ(At<uint16_t>(model2.data(), c.modelOffset), c.ver);
    }
}

INSTANTIATE_TEST_SUITE_P(EachIni, ModelCacheVerTest,
                         ::testing::Values(VerCase{u"ZRVACOM.INI", 7, true, false, 4, 0},
                                           VerCase{u"ZRVADST.INI", 8, true, false, 6, 0},
                                           VerCase{u"ZR3820.INI", 9, false, true, 0, 12},
                                           VerCase{u"ZR3820C.INI", 4, false, true, 0, 14}));

// A model cache that is not a current image of this model is rebuilt, forced or not.
struct BadCache {
    const char* what;
    size_t size;
    bool wrongFirst, foreign, force;
};
class ModelBadCacheTest : public ModelCacheTest, public ::testing::WithParamInterface<BadCache> {};

TEST_P(ModelBadCacheTest, IsRebuilt) {
    const BadCache& c = GetParam();
    GetBinaryFileData(u"Z3820", nullptr);
    Bytes good = Read(ModelCache());
    Bytes bad = good;
    bad.resize(c.size, 0);
    if (c.wrongFirst) bad[0] ^= 1;
    if (c.foreign) {
        const char16_t other[] = u"Z9999";
        std::memcpy(bad.data() + 1732, other, sizeof other);
        bad[1732 + 200] ^= 0x55;  // content that must not reach the record
    }
    WriteBytes(ModelCache(), bad);
    NewProcess();
    GetBinaryFileDataEx(u"Z3820", nullptr, c.force);
    EXPECT_EQ(Read(ModelCache()), good) << c.what;
    UDDetailTBL* rec = GetUDDetailTBL(u"Z3820");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(rec) + 4, good.data() + 8, 17460), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelBadCacheTest,
                         ::testing::Values(BadCache{"truncated", 17467, false, false, false},
                                           BadCache{"oversized", 17469, false, false, false},
                                           BadCache{"wrong first word", 17468, true, false, false},
                                           BadCache{"another model", 17468, false, true, false},
                                           BadCache{"another model, forced", 17468, false, true, true}));

// A process that found current caches reads the common cache once: what it sets in the paper
// table since (the printer interface gives the rows their names in the user's language) stays
// through the later calls.
TEST_F(ModelCacheTest, CurrentCachesAreReadOnceAndTheTablesKeepWhatWasSetInThem) {
    ASSERT_EQ(GetBinaryFileData(u"Z3820", nullptr), 0);
    NewProcess();
    const DWORD opens = ZrFileOpenCount(CommonCache().c_str());
    SHORT versions[6] = {};
    EXPECT_EQ(GetBinaryFileData(u"Z3820", versions), 1);
    EXPECT_EQ(ZrFileOpenCount(CommonCache().c_str()), opens + 1);
    ASSERT_EQ(Paperinfo[0].PaperID, 9);
    const char16_t name[] = u"A4 (own name)";
    std::memcpy(Paperinfo[0].Name, name, sizeof name);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(GetBinaryFileData(u"Z3820", versions), 0) << call;
        EXPECT_EQ(GetBinaryFileData(u"Z3820", nullptr), 0) << call;
    }
    EXPECT_EQ(ZrFileOpenCount(CommonCache().c_str()), opens + 1);
    EXPECT_EQ(std::u16string(Paperinfo[0].Name), name);
}

// Raised common data versions rebuild the common part once; the record keeps its own versions
// (nothing to report to the caller) and the rebuilt cache is not read again at every call.
TEST_F(ModelCacheTest, ARaisedCommonVersionRebuildsOnceInTheProcess) {
    SHORT versions[6] = {};
    GetBinaryFileData(u"Z3820", versions);
    SetVer(u"ZRVACOM.INI", 7);
    const DWORD opens = ZrFileOpenCount(CommonCache().c_str());
    EXPECT_EQ(GetBinaryFileData(u"Z3820", versions), 0);
    EXPECT_EQ(At<uint16_t>(Read(CommonCache()).data(), 4), 7);
    const DWORD afterRebuild = ZrFileOpenCount(CommonCache().c_str());
    EXPECT_GT(afterRebuild, opens);
    for (int call = 0; call < 3; ++call) GetBinaryFileData(u"Z3820", versions);
    EXPECT_EQ(ZrFileOpenCount(CommonCache().c_str()), afterRebuild);
}

TEST_F(ModelCacheTest, ForceReadsACurrentCommonCacheAgainAndDoesNotRebuildAMissingOne) {
    GetBinaryFileData(u"Z3820", nullptr);
    // A current common cache is taken as it is: a changed row shows that it was read.
    Bytes common = Read(CommonCache());
    common[8 + 140] = 0x77;
    WriteBytes(CommonCache(), common);
    GetBinaryFileDataEx(u"Z3820", nullptr, TRUE);
    EXPECT_EQ(Paperinfo[0].Width & 0xFF, 0x77);
    EXPECT_EQ(Read(CommonCache()), common);
    // Gone while this process holds the tables: nothing to rebuild.
    ASSERT_TRUE(DeleteFileW(CommonCache().c_str()));
    GetBinaryFileDataEx(u"Z3820", nullptr, TRUE);
    EXPECT_FALSE(Exists(CommonCache()));
}

TEST_F(ModelCacheTest, AnUnusableCommonCacheIsRebuilt) {
    GetBinaryFileData(u"Z3820", nullptr);
    Bytes good = Read(CommonCache());
    for (size_t size : {good.size() - 1, good.size() + 1}) {
        Bytes bad = good;
        bad.resize(size, 0);
        WriteBytes(CommonCache(), bad);
        NewProcess();
        GetBinaryFileData(u"Z3820", nullptr);
        EXPECT_EQ(Read(CommonCache()), good) << size;
        EXPECT_EQ(Paperinfo[0].PaperID, 9);
    }
}

TEST_F(ModelCacheTest, CacheNamesAndUnreadableFiles) {
    WCHAR out[ZX_PATH] = u"unchanged";
    ModelCacheNameMake(u"NoSuchModel", out);
    EXPECT_EQ(std::u16string(out), u"unchanged");
    CommonCacheNameMake(out);
    EXPECT_EQ(std::u16string(out), CommonCache());
    HANDLE f = nullptr;
    BYTE* b = nullptr;
    WriteBytes(u"C:\\x.bin", Bytes{8, 0, 0, 0, 1, 2, 3, 4});
    EXPECT_TRUE(ZXOpenAndReadFile(u"C:\\x.bin", 8, &f, &b));
    ZXCloseReadFile(f, b);
    EXPECT_FALSE(ZXOpenAndReadFile(u"C:\\x.bin", 9, &f, &b));
    EXPECT_EQ(b, nullptr);
    WriteBytes(u"C:\\x.bin", Bytes{9, 0, 0, 0, 1, 2, 3, 4});
    EXPECT_FALSE(ZXOpenAndReadFile(u"C:\\x.bin", 8, &f, &b));
}

}  // namespace
}  // namespace zr::test
