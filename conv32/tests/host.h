// Test host of the conversion library: caller memory below 4 GiB, and small builders of the
// 16-bit driver's records.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cmsbind.h"
#include "zr/flat32.h"
#include "zrmod/calllog.h"
#include "zrmod/cmstest.h"
#include "zrwin.h"

namespace conv32test {

// A block of caller memory with guard bytes on both sides, checked on demand.
class Caller {
public:
    static constexpr size_t kGuard = 32;
    static constexpr BYTE kGuardByte = 0xA5;

    explicit Caller(size_t bytes) : block_(bytes + 2 * kGuard), size_(bytes) {
        std::memset(block_.bytes(), kGuardByte, block_.size());
        std::memset(bytes_(), 0, size_);
    }
    DWORD addr(size_t offset = 0) const { return block_.address() + static_cast<DWORD>(kGuard + offset); }
    BYTE* p(size_t offset = 0) const { return bytes_() + offset; }
    size_t size() const { return size_; }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (block_.bytes()[i] != kGuardByte || bytes_()[size_ + i] != kGuardByte) return false;
        return true;
    }
    void Put32(size_t offset, DWORD v) const { std::memcpy(p(offset), &v, 4); }
    void Put16(size_t offset, WORD v) const { std::memcpy(p(offset), &v, 2); }
    DWORD Get32(size_t offset) const {
        DWORD v;
        std::memcpy(&v, p(offset), 4);
        return v;
    }
    void Fill(const std::vector<BYTE>& data, size_t offset = 0) const {
        std::memcpy(p(offset), data.data(), data.size());
    }
    std::vector<BYTE> Bytes(size_t offset = 0, size_t n = SIZE_MAX) const {
        if (n == SIZE_MAX) n = size_ - offset;
        return std::vector<BYTE>(p(offset), p(offset) + n);
    }
    void Randomise(std::mt19937& rng) const {
        for (size_t i = 0; i < size_; ++i) p()[i] = static_cast<BYTE>(rng());
    }

private:
    BYTE* bytes_() const { return block_.bytes() + kGuard; }
    zr::FlatBlock block_;
    size_t size_;
};

// The build folder that holds the modules.
std::string BinDir();

// A fresh virtual root for one test, into whose folders built modules are linked, as an
// installation puts them there.
class RootFolder {
public:
    RootFolder();
    ~RootFolder();
    RootFolder(const RootFolder&) = delete;
    RootFolder& operator=(const RootFolder&) = delete;
    // Links (or copies, with copy) a file of the build folder into a Windows folder of the root,
    // under the name given (default: the same name).
    void Install(const std::string& built, const std::u16string& windowsDir, const std::string& as = "",
                 bool copy = false) const;
    static std::u16string SystemDir();

private:
    std::string root_;
};

// Pixel access of 1-bit planes.
inline bool Bit(const BYTE* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void SetBit(BYTE* row, int x, bool on) {
    if (on)
        row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    else
        row[x >> 3] &= static_cast<BYTE>(~(0x80 >> (x & 7)));
}

// Truth-table evaluation of a ROP3 on single bits, the reference for every operator.
inline BYTE Rop3Bits(BYTE truth, BYTE d, BYTE s, BYTE p) {
    BYTE r = 0;
    for (int b = 0; b < 8; ++b) {
        const int i = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
        r |= static_cast<BYTE>(((truth >> i) & 1) << b);
    }
    return r;
}

}  // namespace conv32test

namespace conv32test {

// Four band planes C, M, Y, K of rows x stride bytes in one block of caller memory.
struct Band {
    int rows, stride;
    Caller mem;
    Band(int r, int s) : rows(r), stride(s), mem(size_t(4 * r * s)) {}
    DWORD Plane(int i) const { return mem.addr(size_t(i * rows * stride)); }
    BYTE* Row(int i, int y) const { return mem.p(size_t(i * rows * stride + y * stride)); }
    bool Pixel(int i, int x, int y) const { return Bit(Row(i, y), x); }
};

// Pattern tiles (four planes of rows x width bytes) and their CDT record.
struct Pattern {
    int width, rows;
    Caller tiles, cdt;
    Pattern(int w, int r, DWORD hatchScale = 0) : width(w), rows(r), tiles(size_t(4 * w * r)), cdt(72) {
        for (int i = 0; i < 4; ++i) {
            cdt.Put32(16 + 4 * i, DWORD(w));
            cdt.Put32(48 + 4 * i, DWORD(w * r));
        }
        cdt.Put32(64, DWORD(w));
        cdt.Put32(68, hatchScale);
    }
    DWORD Tile(int i) const { return tiles.addr(size_t(i * width * rows)); }
    BYTE* TileRow(int i, int r) const { return tiles.p(size_t(i * width * rows + r * width)); }
    void Solid(int i, BYTE v) const { std::memset(tiles.p(size_t(i * width * rows)), v, size_t(width * rows)); }
};

// A test that binds the colour module for its run and reads back what the module was asked.
class ColourModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zrva32::BindColourModule());
        HMODULE cms = GetModuleHandleW(u"ZRVACMSU.DLL");
        readLog_ = ZrProc<PFN_ZrCmsReadCallLog>(GetProcAddress(cms, "ZrCmsReadCallLog"));
        clearLog_ = ZrProc<PFN_ZrCmsClearCallLog>(GetProcAddress(cms, "ZrCmsClearCallLog"));
        ASSERT_TRUE(readLog_ && clearLog_);
        clearLog_();
    }
    void TearDown() override { zrva32::UnbindColourModule(); }
    std::string Log() const { return zrmod::ReadCallLog(readLog_); }
    PFN_ZrCmsReadCallLog readLog_ = nullptr;
    PFN_ZrCmsClearCallLog clearLog_ = nullptr;
};

}  // namespace conv32test
