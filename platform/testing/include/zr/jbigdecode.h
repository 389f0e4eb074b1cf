// The image jbgtopbm (JBIG-KIT's decoder, independent of the compression module and of the job
// inspector) makes of a BIE.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zr::test {

struct PbmImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bits;  // rows of (width + 7) / 8 bytes
};

// False when jbgtopbm refuses the BIE or writes no P4 image.
inline bool DecodeWithJbgtopbm(const std::vector<unsigned char>& bie, const std::string& dir, PbmImage& out) {
    const std::filesystem::path in = std::filesystem::path(dir) / "plane.jbg", pbm = std::filesystem::path(dir) / "plane.pbm";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bie.data()), std::streamsize(bie.size()));
    std::filesystem::remove(pbm);
    const std::string command = "jbgtopbm '" + in.string() + "' '" + pbm.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream f(pbm, std::ios::binary);
    std::string magic;
    f >> magic >> out.width >> out.height;
    f.get();
    out.bits.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return magic == "P4" && out.bits.size() == size_t((out.width + 7) / 8) * size_t(out.height);
}

}  // namespace zr::test
