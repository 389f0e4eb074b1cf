// The library as the 16-bit driver's thunk sees it: load and connection, the entry table, result
// widths, the exports, and the colour-transform modules behind the forwarding entries.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "host.h"
#include "zr/modules.h"
#include "zr/thunk.h"
#include "zrmod/ccmtest.h"
#include "zrmod/cmstest.h"

using conv32test::BinDir;

namespace {

// One expected entry. The ordinal is independent of the position in the table, arguments counts
// 4-byte slots of the caller's frame, and resultBits is 16 or 32.
struct Row {
    const char* name;
    WORD ordinal, arguments, resultBits;
};

// The thunk description, in thunk order.
constexpr Row kTable[21] = {
    {"VCWStretchDIBits32", 19, 18, 32},
    {"Rop_StMBtoCDB32", 18, 4, 16},
    {"TranslateRGBtoBitmap", 17, 7, 16},
    {"MB1toCDB32", 16, 3, 16},
    {"MB24andSBtoMB32", 15, 1, 16},
    {"MemorySet32", 14, 3, 16},
    {"LandBitmapToPortBitmap32bpp8_16_24", 13, 8, 16},
    {"LandBitmapToPortBitmap32bpp4", 12, 9, 16},
    {"LandBitmapToPortBitmap32bpp1", 11, 7, 16},
    {"StMBtoMDB32", 10, 9, 16},
    {"PortCopy32", 8, 12, 16},
    {"PortDumpHREV", 7, 11, 16},
    {"FuncOg", 21, 0, 16},
    {"DeleteColorTransform32", 5, 1, 16},
    {"CreateColorTransformCCMCache32", 4, 5, 32},
    {"TranslateRGBBitmapToBinary32", 6, 10, 32},
    {"TEXTtoCDB32", 3, 3, 16},
    {"CDTtoCDB32_PolyScanLine", 9, 5, 16},
    {"CDTtoCDB32_PolyLine", 20, 4, 16},
    {"CDTtoCDB32", 2, 5, 16},
    {"StMBtoCDB32", 1, 9, 16},
};

// Loads the library through the system folder of a fresh root, with the cache module beside it,
// and finds the entry table through the exported data block. Tests then call an entry by its
// invoke pointer with an array of DWORD arguments. TearDown runs before the members are destroyed,
// so the library is freed while its root still exists.
class Zrva32Library : public ::testing::Test {
protected:
    void SetUp() override {
        // Both resets come before the load, because the tests compare exact counts of connections,
        // loads and releases, and the load itself already records a connection.
        ZrThunkReset();
        ZrCcmReset();
        root_.Install("ZRVA32.so", conv32test::RootFolder::SystemDir());
        root_.Install("ZRVACMSC.so", conv32test::RootFolder::SystemDir());
        module_ = LoadLibraryW(u"ZRVA32.DLL");
        // A failed assertion here skips the test body but not TearDown, which is why TearDown
        // checks module_ first.
        ASSERT_NE(module_, nullptr) << GetLastError();
        data_ = reinterpret_cast<const ZR_THUNK_DATA32*>(GetProcAddress(module_, "cms_ThunkData32"));
        ASSERT_NE(data_, nullptr);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    const ZR_THUNK_ENTRY32& Entry(const char* name) const {
        for (DWORD i = 0; i < data_->entryCount; ++i)
            if (std::string(data_->entries[i].exportName) == name) return data_->entries[i];
        // An unknown name records a failure but does not stop the test, so the returned reference
        // needs an object that outlives the call. This one is all zero, with a null invoke
        // pointer.
        static ZR_THUNK_ENTRY32 none{};
        ADD_FAILURE() << name;
        return none;
    }
    // The colour module as this library bound it.
    template <typename T>
    T CmsHook(const char* name) const {
        // GetModuleHandleW finds only a module that is already loaded and takes no reference, so
        // the hook acts on the instance the library is using and does not keep it loaded.
        HMODULE cms = GetModuleHandleW(u"ZRVACMSU.DLL");
        EXPECT_NE(cms, nullptr);
        return ZrProc<T>(GetProcAddress(cms, name));
    }
    conv32test::RootFolder root_;
    HMODULE module_ = nullptr;
    const ZR_THUNK_DATA32* data_ = nullptr;
};

}  // namespace

TEST_F(Zrva32Library, ConnectsTheThunkOnAttachAndDetach) {
    ZR_THUNK_CONNECT_CALL calls[4];
    // Loading in SetUp must have made exactly one connection, and its record must name the same
    // data block and instance that the fixture got.
    ASSERT_EQ(ZrThunkConnectCalls(calls, 4), 1u);
    EXPECT_EQ(calls[0].thunkData32, data_);
    EXPECT_STREQ(calls[0].thunk16, "cms_ThunkData16");
    EXPECT_STREQ(calls[0].module16, "ZRVAR.DLL");
    EXPECT_STREQ(calls[0].module32, "ZRVA32.DLL");
    EXPECT_EQ(calls[0].instance, module_);
    EXPECT_EQ(calls[0].reason, DWORD{DLL_PROCESS_ATTACH});
    ASSERT_TRUE(FreeLibrary(module_));
    // Cleared so that TearDown does not free the module a second time.
    module_ = nullptr;
    // The log keeps the attach record at index 0 and adds the detach at index 1, so the total is
    // now 2.
    ASSERT_EQ(ZrThunkConnectCalls(calls, 4), 2u);
    EXPECT_EQ(calls[1].reason, DWORD{DLL_PROCESS_DETACH});
}

// Works without the fixture, whose SetUp needs a load that succeeds.
TEST(Zrva32Load, FailsWhenTheThunkDoesNotConnect) {
    ZrThunkReset();
    conv32test::RootFolder root;
    root.Install("ZRVA32.so", conv32test::RootFolder::SystemDir());
    ZrThunkSetConnectResult(FALSE);
    EXPECT_EQ(LoadLibraryW(u"ZRVA32.DLL"), nullptr);
    // Resetting also lifts the forced FALSE result, so this second load shows that the refused one
    // left nothing behind that blocks a new attempt.
    ZrThunkReset();
    HMODULE m = LoadLibraryW(u"ZRVA32.DLL");
    EXPECT_NE(m, nullptr);
    if (m) FreeLibrary(m);
}

TEST_F(Zrva32Library, EntryTableMatchesTheThunkDescription) {
    EXPECT_EQ(std::string(data_->signature, 4), ZR_THUNK32_SIGNATURE);
    ASSERT_EQ(data_->entryCount, 21u);
    std::set<WORD> ordinals;
    for (DWORD i = 0; i < 21; ++i) {
        const ZR_THUNK_ENTRY32& e = data_->entries[i];
        // The stored index must equal the position in the table, since the order of the entries is
        // part of what is checked, not just their contents.
        EXPECT_EQ(e.index, i);
        EXPECT_STREQ(e.exportName, kTable[i].name);
        EXPECT_EQ(e.ordinal, kTable[i].ordinal) << e.exportName;
        EXPECT_EQ(e.argumentCount, kTable[i].arguments) << e.exportName;
        EXPECT_EQ(e.resultBits, kTable[i].resultBits) << e.exportName;
        EXPECT_NE(e.invoke, nullptr);
        ordinals.insert(e.ordinal);
        // Reachable by name and by ordinal alike.
        FARPROC byName = GetProcAddress(module_, e.exportName);
        EXPECT_NE(byName, nullptr) << e.exportName;
        EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(e.ordinal)), byName) << e.exportName;
    }
    // Together with the smallest and largest values checked below, 21 distinct ordinals prove that
    // 1 to 21 are all used, with no gap and no duplicate. Ordinal 22 belongs to the data block.
    EXPECT_EQ(ordinals.size(), 21u);
    EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(module_, MAKEINTRESOURCEA(22))), data_);
    EXPECT_EQ(*ordinals.begin(), 1);
    EXPECT_EQ(*ordinals.rbegin(), 21);
    // The caller's frame loses 4 bytes per argument: 72 for the stretch, none for FuncOg.
    EXPECT_EQ(4 * Entry("VCWStretchDIBits32").argumentCount, 72);
    EXPECT_EQ(4 * Entry("FuncOg").argumentCount, 0);
}

TEST_F(Zrva32Library, ResultsReachTheCallerInTheirWidth) {
    auto setRaw = CmsHook<PFN_ZrCmsSetRawResult>("ZrCmsSetRawResult");
    ASSERT_NE(setRaw, nullptr);
    const DWORD prologs = ZrThunkPrologCount(), epilogs = ZrThunkEpilogCount();
    // The frame has room for the longest argument list, 18 slots. The translation call reads 10 of
    // them, and slot 0 later carries the handle for the delete calls.
    DWORD frame[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // A 32-bit result arrives whole, high word included.
    setRaw(0xABCD1234);
    EXPECT_EQ(Entry("TranslateRGBBitmapToBinary32").invoke(frame), 0xABCD1234u);
    EXPECT_EQ(ZrThunkPrologCount(), prologs + 1);
    EXPECT_EQ(ZrThunkEpilogCount(), epilogs + 1);
    // A 16-bit result keeps its low word only.
    ZrCcmSetDeleteResult(0x00012345);
    DWORD create[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    // Each delete is given a newly created handle, because the one before it has already been
    // passed to a delete.
    frame[0] = Entry("CreateColorTransformCCMCache32").invoke(create);
    ASSERT_NE(frame[0], 0u);
    EXPECT_EQ(Entry("DeleteColorTransform32").invoke(frame), 0x2345u);
    // ...but a success whose low word is 0 still reads as success.
    ZrCcmSetDeleteResult(0x00010000);
    frame[0] = Entry("CreateColorTransformCCMCache32").invoke(create);
    EXPECT_EQ(Entry("DeleteColorTransform32").invoke(frame), 1u);
    // FuncOg takes no arguments, so a null frame is enough. Only the upper half of its result is
    // checked; the low word is left open.
    EXPECT_EQ(Entry("FuncOg").invoke(nullptr) & 0xFFFF0000u, 0u);
}

TEST_F(Zrva32Library, ExportsExactlyTheEntryPointsAndTheConnectionBlock) {
    const std::string path = BinDir() + "/ZRVA32.so";
    // Each nm line reads as address, kind letter and name. The kind is the character after the
    // first space and the name follows the last one, so "0000000000001139 T FuncOg" gives T and
    // FuncOg.
    FILE* nm = popen(("nm -D --defined-only " + path).c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const size_t space = s.find_last_of(' ');
        const std::string kind = s.substr(s.find(' ') + 1, 1);
        // Section markers of the linker, and the sanitizer's own marks in the checked build,
        // are not exports of the library.
        const std::string name = s.substr(space + 1);
        if (kind == "A" || name.rfind("__odr_asan", 0) == 0) continue;
        names.insert(name);
    }
    pclose(nm);
    std::set<std::string> want{"cms_ThunkData32"};
    for (const Row& r : kTable) want.insert(r.name);
    // Comparing whole sets catches an export too many as well as one too few. The expected set
    // holds 22 names: the 21 entries and the data block.
    EXPECT_EQ(names, want);
}

TEST_F(Zrva32Library, CacheModuleIsLoadedAndReleasedForEveryCall) {
    // Values with the top bit set show that they are widened with zeros, never with their sign.
    DWORD a[5] = {0x80001001, 0x1002, 0x1003, 0x1004, 0xFFFF1005};
    DWORD b[5] = {0x2001, 0x90002002, 0x2003, 0x2004, 0x2005};
    const DWORD h1 = Entry("CreateColorTransformCCMCache32").invoke(a);
    const DWORD h2 = Entry("CreateColorTransformCCMCache32").invoke(b);
    ASSERT_NE(h1, 0u);
    ASSERT_NE(h2, 0u);
    EXPECT_NE(h1, h2);
    // The cache module is already unloaded here although both handles are still live, so a handle
    // must not depend on the module staying loaded between calls.
    EXPECT_EQ(GetModuleHandleW(u"ZRVACMSC.DLL"), nullptr);
    EXPECT_TRUE(ZrCcmIsLive(h1) && ZrCcmIsLive(h2));
    EXPECT_EQ(Entry("DeleteColorTransform32").invoke(&h1), 1u);
    EXPECT_EQ(Entry("DeleteColorTransform32").invoke(&h2), 1u);
    // Two creates and two deletes make four loads, each matched by a release.
    EXPECT_EQ(ZrCcmLoads(), 4u);
    EXPECT_EQ(ZrCcmReleases(), 4u);
    EXPECT_EQ(GetModuleHandleW(u"ZRVACMSC.DLL"), nullptr);
    // The recorded arguments are ULONG_PTR. Where that is 64 bits wide, sign extension would turn
    // 0x80001001 into 0xFFFFFFFF80001001 and the comparison would fail.
    ZR_CCM_CREATE_CALL calls[2];
    ASSERT_EQ(ZrCcmCreateCalls(calls, 2), 2u);
    EXPECT_EQ(std::vector<ULONG_PTR>(calls[0].args, calls[0].args + 5),
              std::vector<ULONG_PTR>({0x80001001u, 0x1002, 0x1003, 0x1004, 0xFFFF1005u}));
    EXPECT_EQ(std::vector<ULONG_PTR>(calls[1].args, calls[1].args + 5),
              std::vector<ULONG_PTR>({0x2001, 0x90002002u, 0x2003, 0x2004, 0x2005}));
    ULONG_PTR deleted[2];
    ASSERT_EQ(ZrCcmDeleteCalls(deleted, 2), 2u);
    EXPECT_EQ(deleted[0], h1);
    EXPECT_EQ(deleted[1], h2);
    // A failed create comes back as 0, unexamined.
    ZrCcmSetCreateSucceeds(FALSE);
    EXPECT_EQ(Entry("CreateColorTransformCCMCache32").invoke(a), 0u);
}

namespace {

// A private folder of the virtual root holding a copy of the library and, optionally, a cache
// module of a given build: the library must take the cache module from its own folder, not the
// one on the search path.
class Zrva32PrivateFolder : public ::testing::Test {
protected:
    // The system folder gets a working cache module as a decoy, while the library goes into
    // C:\PRIV as a real copy, since a link there would lead back to the build folder. The library
    // is not loaded yet, so that a test can first choose what lies beside it.
    void SetUp() override {
        ZrThunkReset();
        ZrCcmReset();
        root_.Install("ZRVACMSC.so", conv32test::RootFolder::SystemDir());
        root_.Install("ZRVA32.so", u"C:\\PRIV", "", true);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    // Whatever build is passed, it is stored under the regular name ZRVACMSC.so, the name it has
    // in the system folder.
    void AddCacheModule(const std::string& build) { root_.Install(build, u"C:\\PRIV", "ZRVACMSC.so", true); }
    // Loads the library on the first call and keeps it for the later ones. A failed load or an
    // unknown entry name gives 0xDEAD, which cannot be mistaken for the 0 these tests expect from
    // a call that finds no usable cache module.
    DWORD Call(const char* name, const DWORD* frame) {
        if (!module_) module_ = LoadLibraryW(u"C:\\PRIV\\ZRVA32.DLL");
        EXPECT_NE(module_, nullptr);
        if (!module_) return 0xDEAD;
        const auto* data = reinterpret_cast<const ZR_THUNK_DATA32*>(GetProcAddress(module_, "cms_ThunkData32"));
        for (DWORD i = 0; i < data->entryCount; ++i)
            if (std::string(data->entries[i].exportName) == name) return data->entries[i].invoke(frame);
        return 0xDEAD;
    }
    conv32test::RootFolder root_;
    HMODULE module_ = nullptr;
};

}  // namespace

TEST_F(Zrva32PrivateFolder, NoCacheModuleBesideTheLibraryGivesZero) {
    // The build folder holds a ZRVACMSC on the search path; the library must not take it.
    const DWORD args[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(Call("CreateColorTransformCCMCache32", args), 0u);
    const DWORD handle = 0x7CC00001;
    EXPECT_EQ(Call("DeleteColorTransform32", &handle), 0u);
    EXPECT_EQ(ZrCcmCreateCalls(nullptr, 0), 0u);
    // A result of 0 alone could also come from a create that failed inside the decoy; zero loads
    // show that it was never opened.
    EXPECT_EQ(ZrCcmLoads(), 0u);
}

TEST_F(Zrva32PrivateFolder, CacheModuleWithoutDeleteGivesZeroAndKeepsTheHandle) {
    AddCacheModule("ZRVACMSC-nodelete.so");
    const DWORD args[5] = {1, 2, 3, 4, 5};
    const DWORD handle = Call("CreateColorTransformCCMCache32", args);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(Call("DeleteColorTransform32", &handle), 0u);
    EXPECT_TRUE(ZrCcmIsLive(handle));
    EXPECT_EQ(ZrCcmDeleteCalls(nullptr, 0), 0u);
    // The delete fails only after the module has been loaded, so it counts as a load too, and its
    // release must still take place.
    EXPECT_EQ(ZrCcmLoads(), 2u);
    EXPECT_EQ(ZrCcmReleases(), 2u);
}
