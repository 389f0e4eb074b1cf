// The summary text of a page.
#include "zrjob/jobparse.h"

#include <cstdio>

namespace zrjob {

namespace {

// Turns one parsed page into summary text: a line for the page, then a line for each plane with
// its screen, blocks, bytes and lines. The page line takes its size from the first plane, as the
// parser refuses a page whose planes differ in size. ResolutionText and ImageLines work out the
// derived parts, and Plane::index picks the plane's letter.
constexpr char kPlaneLetters[] = "CMYK";
constexpr const char* kSides[] = {"simplex", "front", "back"};

const char* ResolutionText(uint8_t code) {
    switch (code) {
        case 0x00: return "300 dpi";
        case 0x11: return "600/1200 dpi";
        default: return "600x1200/fine 1200 dpi";
    }
}

// Image lines of a plane: the JBIG header's height, or the raw lines sent.
unsigned long ImageLines(const Page& page, const Plane& plane) {
    // A width of 4960 makes 620-byte lines, so 158720 bytes are 256 lines. The width must be at
    // least 8, or this divides by zero.
    if (!page.jbig) return plane.data.size() / (plane.width / 8);
    // The height is the big-endian word in bytes 8 to 11: 00 00 1B 68 is 7016. Shorter data counts
    // as 0 lines.
    if (plane.data.size() < 12) return 0;
    const uint8_t* yd = plane.data.data() + 8;
    return (unsigned long)yd[0] << 24 | (unsigned long)yd[1] << 16 | (unsigned long)yd[2] << 8 | yd[3];
}

}  // namespace

std::string DescribePage(const Page& page) {
    char line[512];
    std::string text;
    // This return has to come before planes.front() below, which needs at least one plane.
    if (page.cancelled && page.planes.empty()) {
        std::snprintf(line, sizeof line, "page %d at %llu: cancelled\n", page.number, (unsigned long long)page.offset);
        return line;
    }
    std::string planes;
    for (const Plane& p : page.planes) planes += kPlaneLetters[p.index];
    const Plane& first = page.planes.front();
    std::snprintf(line, sizeof line, "page %d at %llu: %s%s%s, %d plane%s %s, %u x %u, %s, %s, %s%s\n", page.number,
                  (unsigned long long)page.offset, page.hasPageHeader ? "media \"" : "no page header",
                  page.hasPageHeader ? page.mediaName.c_str() : "", page.hasPageHeader ? "\"" : "", page.planeCount,
                  page.planeCount == 1 ? "" : "s", planes.c_str(), first.width, first.height,
                  ResolutionText(page.resolution), page.side < 3 ? kSides[page.side] : "?",
                  page.jbig ? "JBIG" : "raw", page.cancelled ? ", cancelled" : "");
    text += line;
    for (const Plane& p : page.planes) {
        unsigned long long bytes = 0;
        for (const DataBlock& b : p.blocks) bytes += b.length;
        std::snprintf(line, sizeof line, "  %c: screen %u, %zu block%s, %llu bytes, %lu lines\n", kPlaneLetters[p.index],
                      p.screen, p.blocks.size(), p.blocks.size() == 1 ? "" : "s", bytes, ImageLines(page, p));
        text += line;
    }
    return text;
}

}  // namespace zrjob
