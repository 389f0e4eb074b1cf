// zrjob JOB.prn [-o DIR]: prints a job's PJL lines and a summary per page, checks the Vorta-C
// block structure, decodes every plane, and with -o writes each plane as PBM and each page as a
// colour PNG into DIR. Exit status 0 for a sound job, 2 for a malformed one, 1 for usage and
// file errors.
#include "zrjob/jobparse.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr char kPlaneLetters[] = "CMYK";

int Usage() {
    std::fprintf(stderr, "usage: zrjob JOB.prn [-o DIR]\n");
    return 1;
}

int Malformed(const char* file, const zrjob::Fault& fault) {
    std::fprintf(stderr, "zrjob: %s: malformed at offset %llu (0x%llX): %s\n", file,
                 (unsigned long long)fault.offset, (unsigned long long)fault.offset, fault.what.c_str());
    return 2;
}

// Decodes the page's planes and, with an output folder, writes its pictures.
int PagePictures(const char* file, const zrjob::Page& page, const std::string& outDir) {
    std::array<zrjob::Bitmap, 4> bitmaps;
    std::array<const zrjob::Bitmap*, 4> present{};
    for (const zrjob::Plane& plane : page.planes) {
        zrjob::Fault fault;
        if (!zrjob::DecodePlane(plane, bitmaps[plane.index], fault)) return Malformed(file, fault);
        present[plane.index] = &bitmaps[plane.index];
    }
    if (outDir.empty()) return 0;
    std::string error;
    const std::string stem = outDir + "/page" + std::to_string(page.number);
    for (const zrjob::Plane& plane : page.planes) {
        if (!zrjob::WritePbm(stem + "-" + kPlaneLetters[plane.index] + ".pbm", bitmaps[plane.index], error)) {
            std::fprintf(stderr, "zrjob: %s\n", error.c_str());
            return 1;
        }
    }
    if (!zrjob::WritePreviewPng(stem + ".png", present, error)) {
        std::fprintf(stderr, "zrjob: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    std::string outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) outDir = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && !file) file = argv[i];
        else return Usage();
    }
    if (!file) return Usage();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zrjob: cannot open %s\n", file);
        return 1;
    }
    const zrjob::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zrjob::Job job;
    zrjob::Fault fault;
    const bool parsed = zrjob::ParseJob(data.data(), data.size(), job, fault);
    std::printf("PJL:\n");
    for (const std::string& line : job.pjl) std::printf("  %s\n", line.c_str());
    for (const zrjob::Page& page : job.pages) std::fputs(zrjob::DescribePage(page).c_str(), stdout);
    std::fflush(stdout);
    if (!parsed) return Malformed(file, fault);
    if (!outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(outDir, ec);
        if (ec) {
            std::fprintf(stderr, "zrjob: cannot create %s: %s\n", outDir.c_str(), ec.message().c_str());
            return 1;
        }
    }
    for (const zrjob::Page& page : job.pages) {
        if (page.cancelled) continue;
        if (const int status = PagePictures(file, page, outDir)) return status;
    }
    std::printf("%zu page%s, trailer ok\n", job.pages.size(), job.pages.size() == 1 ? "" : "s");
    return 0;
}
