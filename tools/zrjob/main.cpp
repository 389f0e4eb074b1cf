// zrjob JOB.prn [-o DIR]: prints a job's PJL lines and a summary per page, checks the Vorta-C
// block structure, decodes every plane, and with -o writes each plane as PBM and each page as a
// colour PNG into DIR. Exit status 0 for a sound job, 2 for a malformed one or an input that is
// no regular file within the size limit, 1 for usage and file errors.
#include "zrjob/inputfile.h"
#include "zrjob/jobparse.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr char kPlaneLetters[] = "CMYK";

constexpr char kUsage[] =
    "usage: zrjob JOB.prn [-o DIR]\n"
    "  Checks a Z3820 job file (its PJL lines and Vorta-C pages), prints a summary and decodes\n"
    "  every plane.\n"
    "  JOB.prn   a regular file of at most " ZRJOB_MAX_INPUT_FILE_TEXT "\n"
    "  -o DIR    also write each plane as PBM and each page as a colour PNG into DIR\n"
    "  --help    this text\n"
    "  Exit status: 0 a sound job, 1 a bad command line or a file that cannot be opened or\n"
    "  written, 2 a malformed job or an input that is no regular file of that size.\n";

int Usage() {
    std::fputs(kUsage, stderr);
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
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-o" && i + 1 < argc) outDir = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && !file) file = argv[i];
        else return Usage();
    }
    if (!file) return Usage();
    zrjob::Bytes data;
    std::string error;
    const zrjob::InputResult read = zrjob::ReadInputFile(file, zrjob::kMaxInputFile, data, error);
    if (read != zrjob::InputResult::kRead) {
        std::fprintf(stderr, "zrjob: %s: %s\n", file, error.c_str());
        const bool refused = read == zrjob::InputResult::kNotAFile || read == zrjob::InputResult::kTooLarge;
        return refused ? 2 : 1;
    }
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
