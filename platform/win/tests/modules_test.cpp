// Module loading: name mapping and search order, load counts, entry points, ordinals, handles.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zrwin.h"

// The linked test module's exports, bound by the program's own dynamic linking.
extern "C" HINSTANCE LinkedInstance();
extern "C" INT LinkedAttachCount();

namespace {

namespace fs = std::filesystem;

// The build folder, where the modules and their .res files lie; bare names are found here when the
// virtual folders have no match.
std::string Bin() { return ZR_BIN_DIR; }

// A fresh virtual root per test, with the system and Windows folders.
class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array is needed because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/zrmodtest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ASSERT_TRUE(ZrSetRoot(root_.c_str()));
        fs::create_directories(root_ + "/C/WINDOWS/SYSTEM32");
        // The load log outlives a single test, and tests rely on its size and first entry, so it
        // must start empty.
        ZrClearModuleLoadLog();
    }
    void TearDown() override { fs::remove_all(root_); }
    // Maps a path in the virtual root to the host, with the drive letter as its first folder:
    // C/WINDOWS stands for C:\WINDOWS.
    std::string Real(const std::string& rel) const { return root_ + "/" + rel; }
    void Copy(const std::string& fromBin, const std::string& toRel) const {
        fs::create_directories(fs::path(Real(toRel)).parent_path());
        fs::copy_file(Bin() + "/" + fromBin, Real(toRel), fs::copy_options::overwrite_existing);
    }
    std::string root_;
};

std::u16string FileName(HMODULE m) {
    WCHAR buf[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(m, buf, MAX_PATH);
    // Built from the returned length, so a failed call that returns 0 gives an empty string.
    return std::u16string(buf, n);
}

// The string of the module's string 1 (the resource-only copies tell where they were found).
std::u16string String1(HMODULE m) {
    WCHAR buf[64] = {};
    // The result can be ignored because the buffer is zeroed: a missing string comes back empty.
    LoadStringW(m, 1, buf, 64);
    return buf;
}

bool Mapped(const std::string& soFile) {
    // RTLD_NOLOAD only asks whether the file is mapped. A hit still adds a reference, so it must
    // be closed again, or this check would itself keep the module mapped and spoil the unmap
    // tests.
    void* h = dlopen(soFile.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST_F(ModulesTest, LoadCountsAndEntryPointAttachDetach) {
    // Static because the observer is a plain function pointer, so its lambda cannot capture a
    // local. Clearing it keeps a repeated run from seeing old events.
    static std::vector<std::pair<HINSTANCE, DWORD>> events;
    events.clear();
    HMODULE a = LoadLibraryW(u"ZRTSTMOD.DLL");
    ASSERT_NE(a, nullptr) << GetLastError();
    auto attaches = ZrProc<INT (*)()>(GetProcAddress(a, "TestAttachCount"));
    auto instance = ZrProc<HINSTANCE (*)()>(GetProcAddress(a, "TestInstance"));
    auto observe = ZrProc<void (*)(void (*)(HINSTANCE, DWORD))>(GetProcAddress(a, "TestSetObserver"));
    ASSERT_TRUE(attaches && instance && observe);
    EXPECT_EQ(attaches(), 1);
    EXPECT_EQ(instance(), a);  // the entry point got the module handle
    observe([](HINSTANCE h, DWORD reason) { events.push_back({h, reason}); });

    // Further loads, by other spellings, count the same module and run no entry point.
    HMODULE b = LoadLibraryW(u"zrtstmod");
    HMODULE c = LoadLibraryExW(u"ZrTstMod.dll", nullptr, 0);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, a);
    EXPECT_EQ(attaches(), 1);
    // Three loads under three spellings give a count of 3, so the first two frees below must not
    // detach.
    EXPECT_EQ(ZrModuleLoadCount(a), 3);

    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(GetModuleHandleW(u"ZRTSTMOD.DLL"), a);
    // The first log entry is the load that mapped the file. Its path is kept so that the same file
    // can be asked about after the unmap.
    const std::string so = ZrModuleLoadLog().front().soFile;
    EXPECT_TRUE(Mapped(so));

    EXPECT_TRUE(FreeLibrary(a));  // the last one detaches and unmaps
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, a);
    EXPECT_EQ(events[0].second, DWORD(DLL_PROCESS_DETACH));
    EXPECT_FALSE(Mapped(so));
    EXPECT_EQ(GetModuleHandleW(u"ZRTSTMOD.DLL"), nullptr);

    // The handle is stale now.
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(a));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(a, "TestAdd"), nullptr);

    // A new load maps it again and attaches again.
    HMODULE d = LoadLibraryW(u"ZRTSTMOD.DLL");
    ASSERT_NE(d, nullptr);
    auto attaches2 = ZrProc<INT (*)()>(GetProcAddress(d, "TestAttachCount"));
    // The count is 1 and not 2 because the module's data was created anew with the second mapping.
    EXPECT_EQ(attaches2(), 1);
    EXPECT_TRUE(FreeLibrary(d));
}

TEST_F(ModulesTest, RefusedAttachFailsTheLoadAndUnmaps) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"ZRTSTBAD.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(1114));  // ERROR_DLL_INIT_FAILED
    const auto log = ZrModuleLoadLog();
    ASSERT_EQ(log.size(), 1u);
    // The path is logged even though the load failed; without it the unmap check below would have
    // no file to ask about.
    EXPECT_FALSE(log[0].soFile.empty());
    EXPECT_FALSE(Mapped(log[0].soFile));
    EXPECT_EQ(GetModuleHandleW(u"ZRTSTBAD.DLL"), nullptr);
}

TEST_F(ModulesTest, ProcAddressByNameAndOrdinal) {
    HMODULE m = LoadLibraryW(u"ZRTSTMOD.DLL");
    ASSERT_NE(m, nullptr);
    auto add = ZrProc<INT (*)(INT, INT)>(GetProcAddress(m, "TestAdd"));
    // MAKEINTRESOURCEA passes the ordinal as a small number in place of the name pointer.
    auto two = ZrProc<INT (*)(INT, INT)>(GetProcAddress(m, MAKEINTRESOURCEA(2)));
    auto seven = ZrProc<INT (*)()>(GetProcAddress(m, MAKEINTRESOURCEA(7)));
    ASSERT_TRUE(add && two && seven);
    EXPECT_EQ(two, add);  // ordinal 2 names the same function
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(seven(), 7);

    // A null name means the lookup goes by ordinal.
    struct Missing {
        const char* name;
        WORD ordinal;
    };
    // Unknown names and ordinals, a hidden function, and a function of the platform the module
    // links (found by dlsym, but not an export of this module).
    for (const Missing& c : {Missing{"NoSuchExport", 0}, Missing{nullptr, 9}, Missing{"OrdinalSeven", 0},
                             Missing{"GetLastError", 0}, Missing{nullptr, 1}}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m, c.name ? c.name : MAKEINTRESOURCEA(c.ordinal)), nullptr)
            << (c.name ? c.name : "ordinal") << " " << c.ordinal;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(ModulesTest, BareNameSearchOrder) {
    // The resource-only library in three places; each copy's string tells which one was found.
    HMODULE fromBin = LoadLibraryW(u"ZRTSTRES.DLL");
    ASSERT_NE(fromBin, nullptr);
    EXPECT_EQ(ZrModuleLoadLog().back().resFile, Bin() + "/ZRTSTRES.res");
    // The build folder is not part of the virtual drive, so a module found there is reported as if
    // it lay in SYSTEM32.
    EXPECT_EQ(FileName(fromBin), u"C:\\WINDOWS\\SYSTEM32\\ZRTSTRES.DLL");
    // Each copy is freed before the next load, so that the name is searched for again instead of
    // matching the module already loaded.
    FreeLibrary(fromBin);

    // This copy holds the other module's resources, so reading "Hello" proves which file was used.
    // The odd case of its name also shows that the lookup ignores case.
    Copy("ZRTSTMOD.res", "C/WINDOWS/zrtstres.RES");
    HMODULE fromWindows = LoadLibraryW(u"ZRTSTRES.DLL");
    ASSERT_NE(fromWindows, nullptr);
    EXPECT_EQ(ZrModuleLoadLog().back().resFile, Real("C/WINDOWS/zrtstres.RES"));
    EXPECT_EQ(String1(fromWindows), u"Hello");
    EXPECT_EQ(FileName(fromWindows), u"C:\\WINDOWS\\ZRTSTRES.DLL");
    FreeLibrary(fromWindows);

    // Now all three places have a match and SYSTEM32 wins, before the Windows folder and the build
    // folder.
    Copy("ZRTSTRES.res", "C/WINDOWS/SYSTEM32/ZRTSTRES.res");
    HMODULE fromSystem = LoadLibraryW(u"zrtstres.dll");
    ASSERT_NE(fromSystem, nullptr);
    EXPECT_EQ(ZrModuleLoadLog().back().resFile, Real("C/WINDOWS/SYSTEM32/ZRTSTRES.res"));
    // The reported name keeps the spelling of the request, not that of the file on disk.
    EXPECT_EQ(FileName(fromSystem), u"C:\\WINDOWS\\SYSTEM32\\zrtstres.dll");
    FreeLibrary(fromSystem);

    const auto log = ZrModuleLoadLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].requested, u"zrtstres.dll");
    EXPECT_EQ(log[2].error, 0u);
}

TEST_F(ModulesTest, FullPathsResolveInTheRoot) {
    Copy("ZRTSTRES.res", "C/Drivers/Lang/ZRTSTRES.res");
    // Folders match without regard to case, and the .drv extension still leads to ZRTSTRES.res,
    // while the module name keeps .drv.
    HMODULE m = LoadLibraryW(u"c:\\drivers\\LANG\\zrtstres.drv");
    ASSERT_NE(m, nullptr) << GetLastError();
    EXPECT_EQ(FileName(m), u"c:\\drivers\\LANG\\zrtstres.drv");
    EXPECT_EQ(GetModuleHandleW(u"ZRTSTRES.DRV"), m);
    FreeLibrary(m);

    struct Case {
        const char16_t* name;
        DWORD error;
    };
    // ZRTSTRES exists in the build folder, yet the two full paths that end in it fail: a path with
    // folders does not fall back to the search for bare names. An empty name is a bad parameter,
    // not a missing module.
    for (const Case& c : {Case{u"C:\\Drivers\\Lang\\NOSUCH.DLL", ERROR_MOD_NOT_FOUND},
                          Case{u"C:\\NoFolder\\ZRTSTRES.DLL", ERROR_MOD_NOT_FOUND},
                          Case{u"C:\\..\\..\\ZRTSTRES.DLL", ERROR_MOD_NOT_FOUND},
                          Case{u"NOSUCHMODULE.DLL", ERROR_MOD_NOT_FOUND}, Case{u"", ERROR_INVALID_PARAMETER}}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        // Failed loads are logged as well, with the same code the caller gets.
        EXPECT_EQ(ZrModuleLoadLog().back().error, c.error);
    }
}

TEST_F(ModulesTest, LinkedDriverFolderCopyIsTheSameModule) {
    // The spooler loads a driver from its driver folder, where the module is a link to the build.
    const std::string dir = "C/WINDOWS/SYSTEM32/spool/drivers/w32x86/3";
    fs::create_directories(Real(dir));
    fs::create_symlink(Bin() + "/ZRTSTMOD.so", Real(dir + "/ZRTSTMOD.so"));
    fs::create_symlink(Bin() + "/ZRTSTMOD.res", Real(dir + "/ZRTSTMOD.res"));
    HMODULE byPath = LoadLibraryW(u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86\\3\\ZRTSTMOD.DLL");
    ASSERT_NE(byPath, nullptr) << GetLastError();
    EXPECT_EQ(FileName(byPath), u"C:\\WINDOWS\\SYSTEM32\\spool\\drivers\\w32x86\\3\\ZRTSTMOD.DLL");
    // The bare name leads to the build folder and the path to a link into it. Both end at one
    // file, so they share a handle and a single attach.
    HMODULE byName = LoadLibraryW(u"ZRTSTMOD.DLL");
    EXPECT_EQ(byName, byPath);
    EXPECT_EQ(ZrProc<INT (*)()>(GetProcAddress(byPath, "TestAttachCount"))(), 1);
    EXPECT_EQ(String1(byPath), u"Hello");
    FreeLibrary(byName);
    FreeLibrary(byPath);
    // Two loads and two frees bring the count to 0, and asking about the stale handle is allowed.
    EXPECT_EQ(ZrModuleLoadCount(byPath), 0);
}

TEST_F(ModulesTest, ModuleLinkedByTheProgramIsAttachedOnce) {
    // No load call comes first: the entry point of a linked module has already run by the time the
    // test starts.
    ASSERT_NE(LinkedInstance(), nullptr);
    EXPECT_EQ(LinkedAttachCount(), 1);
    EXPECT_EQ(GetModuleHandleW(u"zrtstlnk.dll"), LinkedInstance());
    EXPECT_EQ(FileName(LinkedInstance()), u"C:\\WINDOWS\\SYSTEM32\\ZRTSTLNK.DLL");
    // LoadLibrary finds the same module; FreeLibrary never unmaps it.
    HMODULE m = LoadLibraryW(u"ZRTSTLNK.DLL");
    EXPECT_EQ(m, LinkedInstance());
    EXPECT_TRUE(FreeLibrary(m));
    // One load but two frees: the extra one reports success and still leaves the module mapped.
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_NE(GetProcAddress(LinkedInstance(), "LinkedAttachCount"), nullptr);
    EXPECT_EQ(LinkedAttachCount(), 1);
}

TEST_F(ModulesTest, LinkedLibraryOfALoadedModuleIsAttachedFirst) {
    HMODULE use = LoadLibraryW(u"ZRTSTUSE.DLL");
    ASSERT_NE(use, nullptr) << GetLastError();
    HMODULE dep = GetModuleHandleW(u"ZRTSTDEP.DLL");
    ASSERT_NE(dep, nullptr);
    // The dependency's instance is null until its attach, and this value was read during the other
    // module's attach. Equality with `dep` therefore proves the order.
    EXPECT_EQ(ZrProc<HINSTANCE (*)()>(GetProcAddress(use, "DepInstanceAtAttach"))(), dep);
    EXPECT_TRUE(FreeLibrary(use));
    EXPECT_EQ(GetModuleHandleW(u"ZRTSTUSE.DLL"), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"ZRTSTDEP.DLL"), dep);  // it stays, as imports do
}

TEST_F(ModulesTest, DataFileLoadRunsNoCode) {
    HMODULE data = LoadLibraryExW(u"ZRTSTMOD.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(String1(data), u"Hello");
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(data, "TestAdd"), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"ZRTSTMOD.DLL"), nullptr);  // data files are not modules
    EXPECT_FALSE(Mapped(ZrModuleLoadLog().back().soFile));

    // A normal load maps the code; a data-file load while it is loaded shares it.
    HMODULE code = LoadLibraryW(u"ZRTSTMOD.DLL");
    ASSERT_NE(code, nullptr);
    // The data-file handle was made while no code was loaded, so it is a separate one with its own
    // count.
    EXPECT_NE(code, data);
    EXPECT_EQ(LoadLibraryExW(u"ZRTSTMOD.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE), code);
    // The data-file load above counted on the code module, hence 2 and two frees for `code`;
    // `data` needs its own.
    EXPECT_EQ(ZrModuleLoadCount(code), 2);
    FreeLibrary(code);
    FreeLibrary(code);
    FreeLibrary(data);
    EXPECT_EQ(ZrModuleLoadCount(data), 0);
}

TEST_F(ModulesTest, ModuleFileNameTruncatesAsWindows) {
    WCHAR buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    const std::u16string host(buf, n);
    EXPECT_EQ(host, u"C:\\WINDOWS\\SYSTEM32\\WIN_MODULES_TEST.EXE");
    EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(u"win_modules_test.exe"));

    WCHAR small[8];
    SetLastError(0);
    // With room for 8, the call stores 7 characters and a terminator and returns 8. A result equal
    // to the buffer size thus means truncation, as a name that fits returns less.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
    EXPECT_EQ(std::u16string(small), host.substr(0, 7));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(ModulesTest, ConcurrentLoadsKeepOneCount) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                HMODULE m = LoadLibraryW(u"ZRTSTMOD.DLL");
                // A fatal assertion would leave the lambda before FreeLibrary and upset the final
                // count, so the failure is only noted.
                if (!m || !GetProcAddress(m, MAKEINTRESOURCEA(7))) ADD_FAILURE() << "load failed";
                if (m) FreeLibrary(m);
            }
        });
    HMODULE held = LoadLibraryW(u"ZRTSTMOD.DLL");
    // The threads are joined before `held` is asserted, because returning from the test with
    // joinable threads would end the process.
    for (auto& t : threads) t.join();
    ASSERT_NE(held, nullptr);
    // The 400 loads in the threads are each paired with a free, so only the one held here remains.
    EXPECT_EQ(ZrModuleLoadCount(held), 1);
    EXPECT_TRUE(FreeLibrary(held));
}

}  // namespace
