// Reading a printer job: the PJL text and the Vorta-C page stream inside it, checked block by
// block, and the pages' planes decoded into bitmaps. Shared by the job inspector and by tests
// that look at what the renderer wrote.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zrjob {

using Bytes = std::vector<uint8_t>;

// Where and why a job stream is not what the printer expects.
struct Fault {
    uint64_t offset = 0;
    std::string what;
};

// Block kinds: the second 32-bit word of every block.
enum BlockKind : uint32_t {
    kPlaneHeader = 0,
    kDataBlock = 1,
    kPageHeader = 2,
    kPageCancel = 0x7F,
    kPageEnd = 0xFF,
};

struct DataBlock {
    uint64_t offset;  // of the block header
    uint32_t length;  // data bytes after the 20-byte header
};

struct Plane {
    uint64_t offset = 0;  // of the plane header block
    int index = 0;        // 0 C, 1 M, 2 Y, 3 K
    uint32_t code = 0;    // plane code as written
    uint8_t screen = 0;   // screen code (byte 24)
    uint32_t width = 0;   // pixels
    uint32_t height = 0;  // lines, a multiple of 256
    std::vector<DataBlock> blocks;
    Bytes data;  // every data block's bytes in order: raw lines or one JBIG image
};

struct Page {
    int number = 0;       // 1, 2, ... in stream order
    uint64_t offset = 0;  // of the page's first block
    bool hasPageHeader = false;
    std::string mediaName;
    int planeCount = 0;   // 4 or 1, from the plane codes
    bool jbig = false;    // plane code bit 15
    uint8_t resolution = 0;  // low byte of the plane code: 0x00, 0x11 or 0x21
    uint8_t side = 0;     // 0 simplex, 1 front, 2 back
    bool cancelled = false;  // ended by a page cancel block
    uint64_t endOffset = 0;  // of the page end or cancel block
    std::vector<Plane> planes;  // in the order declared
};

struct Job {
    std::vector<std::string> pjl;  // PJL lines in order, ESC shown as "<ESC>", line ends removed
    std::vector<Page> pages;
    bool trailer = false;  // ended by "@PJL EOJ" and the closing universal exit
};

// Parses a whole job stream. False with the first fault found; job then holds what came before.
bool ParseJob(const uint8_t* data, size_t size, Job& job, Fault& fault);

// A 1-bit image: leftmost pixel in the most significant bit, a set bit ink (black).
struct Bitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    Bytes bits;
};

// Decodes one plane of a parsed page: raw stripes as they stand (the plane header's height), JBIG
// planes through the JBIG decoder (the image's own height). False with a fault naming the block.
bool DecodePlane(const Plane& plane, Bitmap& out, Fault& fault);

// Files written by the inspector.
bool WritePbm(const std::string& path, const Bitmap& bitmap, std::string& error);
// A picture of the page as printed: each pixel white less the inks on it. planes[i] may be null
// for a plane the page does not have.
bool WritePreviewPng(const std::string& path, const std::array<const Bitmap*, 4>& planes, std::string& error);
// The same picture reduced for viewing: each pixel the mean of a boxX x boxY block of the page's
// pixels (blocks at the right and bottom edges as far as the page goes), so that dithered areas
// show as their tone.
bool WriteReducedPreviewPng(const std::string& path, const std::array<const Bitmap*, 4>& planes, uint32_t boxX,
                            uint32_t boxY, std::string& error);

// Text of the summary: one line per page and one per plane below it.
std::string DescribePage(const Page& page);

}  // namespace zrjob
