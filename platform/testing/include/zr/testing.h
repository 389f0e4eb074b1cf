// Shared test fixture: every test gets its own fresh root folder with the standard Windows folders,
// and helpers to put files in and read them back through their Windows paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zrwin.h"

namespace zr::test {

using Bytes = std::vector<uint8_t>;

// Source and build folders of this checkout (ZR_SOURCE_DIR, ZR_BIN_DIR).
std::string SourceDir();
std::string BinDir();
// The sample model data set of the checkout (SourceDir()/data/Z3820).
std::string SampleDataDir();

// A char16_t string from UTF-8 text (for Windows paths and values in tests).
std::u16string W(const std::string& utf8);
std::string Utf8(const std::u16string& text);

// A registry value read back: its type and bytes.
struct RegValue {
    DWORD type = 0;
    Bytes data;
};

class RootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The real folder of the root, and the real path of a Windows path in it.
    const std::string& RootDir() const { return root_; }
    std::string RealPath(const std::u16string& windowsPath) const;

    // Files by their Windows paths; missing folders are created. Text is written as given (bytes).
    void WriteBytes(const std::u16string& windowsPath, const Bytes& bytes);
    void WriteText(const std::u16string& windowsPath, const std::string& text);
    std::optional<Bytes> ReadBytes(const std::u16string& windowsPath) const;
    std::optional<std::string> ReadText(const std::u16string& windowsPath) const;
    bool Exists(const std::u16string& windowsPath) const;

    // Registry values as stored, by key path below a predefined key.
    std::optional<RegValue> ReadReg(HKEY root, const std::u16string& subKey, const std::u16string& name) const;
    std::optional<std::u16string> ReadRegString(HKEY root, const std::u16string& subKey,
                                                const std::u16string& name) const;
    std::optional<DWORD> ReadRegDword(HKEY root, const std::u16string& subKey, const std::u16string& name) const;

    // Copies a real folder (recursively) into a Windows folder, e.g. the sample data set:
    // CopyFolder(SampleDataDir(), DriverDir() + u"\\3").
    void CopyFolder(const std::string& realDir, const std::u16string& windowsDir);
    // Links a built module of ZR_BIN_DIR (file name, e.g. "ZRVA_UI.so") into a Windows folder.
    void LinkModule(const std::string& fileName, const std::u16string& windowsDir);
    // Installs a module of the build's optional folder (absent from every system unless
    // installed, e.g. "WTSAPI32.so") into the system folder.
    void LinkOptionalModule(const std::string& fileName);

    // The fixed folders, as Windows paths.
    static std::u16string WindowsDir();
    static std::u16string SystemDir();
    static std::u16string DriverDir();  // the w32x86 folder; version folders below it
    static std::u16string ProfileDir();

private:
    std::string root_;
};

}  // namespace zr::test
