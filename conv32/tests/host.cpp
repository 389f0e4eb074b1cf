/*
 * Gives a test its own directory on disk as the virtual root and links or copies built modules
 * into Windows folders below it. The constructor sets the root that Install resolves paths
 * against, and the destructor unsets it before deleting the directory.
 */
#include "host.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "zr/files.h"

namespace conv32test {

std::string BinDir() {
    const char* env = std::getenv("ZR_BIN_DIR");
    return env ? env : ZR_BIN_DIR;
}

RootFolder::RootFolder() {
    // The counter tells apart roots made by one process; the process id tells apart test processes
    // that run side by side.
    static std::atomic<int> serial{0};
    root_ = (std::filesystem::temp_directory_path() /
             ("conv32-" + std::to_string(getpid()) + "-" + std::to_string(serial++)))
                .string();
    std::filesystem::create_directories(root_);
    EXPECT_TRUE(ZrSetRoot(root_.c_str()));
}

RootFolder::~RootFolder() {
    ZrSetRoot(nullptr);
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::filesystem::remove_all(root_, ignored);
}

std::u16string RootFolder::SystemDir() {
    WCHAR dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    return std::u16string(dir, n);
}

void RootFolder::Install(const std::string& built, const std::u16string& windowsDir, const std::string& as,
                         bool copy) const {
    std::string real;
    CreateDirectoryW(windowsDir.c_str(), nullptr);
    ASSERT_TRUE(ZrResolvePath(windowsDir.c_str(), real));
    std::filesystem::create_directories(real);
    const std::filesystem::path from = BinDir() + "/" + built,
                                to = std::filesystem::path(real) / (as.empty() ? built : as);
    if (copy)
        std::filesystem::copy_file(from, to);
    else
        std::filesystem::create_symlink(from, to);
}

}  // namespace conv32test
