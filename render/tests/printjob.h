// Printing through the application side in the renderer tests: the colour data a printer
// interface sends at the start of a job, a document of drawn pages, and the job read back with
// the job inspector's parser and decoder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zr/gdi.h"
#include "zr/model/devmode.h"
#include "zr/spooler.h"
#include "zrjob/jobparse.h"

namespace zr::test {

// The two serialised colour transforms (escapes 11040, 11041); the banding path converts no band
// without them.
inline void SendTransforms(HDC dc) {
    for (int i = 0; i < 2; ++i) {
        const std::string blob = "test transform " + std::to_string(i);
        EXPECT_GT(ExtEscape(dc, 11040 + i, int(blob.size() + 1), blob.c_str(), 0, nullptr), 0);
    }
}

// The density block (escape 11044): straight curves for C, M, Y and K. The renderer builds its
// dither matrices from it; without it nothing gets ink.
inline void SendDensity(HDC dc) {
    std::vector<char> block(1024);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i % 256);
    EXPECT_GT(ExtEscape(dc, 11044, int(block.size()), block.data(), 0, nullptr), 0);
}

struct PrintedJob {
    zrjob::Job job;
    std::vector<zrjob::Bitmap> planes;  // page 1's planes, decoded, in the job's plane order
};

// The device's page size as the document saw it.
struct PrintedDocument {
    bool printed = false;  // the DC was made
    int horzRes = 0, vertRes = 0;
};

// Prints a document of pages drawn by draw(dc, page) on the printer with the DEVMODE, with the
// colour data sent at the first page; texts(dc) sends escapes before the document starts.
inline PrintedDocument PrintDocument(const char16_t* printer, const ZXDEVMODE& dm, int pages,
                                     const std::function<void(HDC, int)>& draw, const char16_t* docName = u"Test",
                                     const std::function<void(HDC)>& texts = {}) {
    PrintedDocument out;
    HDC dc = CreateDCW(nullptr, printer, nullptr, &dm.dm);
    EXPECT_NE(dc, nullptr);
    if (!dc) return out;
    out.printed = true;
    if (texts) texts(dc);
    DOCINFOW di{sizeof(DOCINFOW), docName, nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &di), 0);
    for (int page = 0; page < pages; ++page) {
        EXPECT_GT(StartPage(dc), 0);
        if (page == 0) {
            SendTransforms(dc);
            SendDensity(dc);
        }
        draw(dc, page);
        EXPECT_GT(EndPage(dc), 0);
    }
    out.horzRes = GetDeviceCaps(dc, HORZRES);
    out.vertRes = GetDeviceCaps(dc, VERTRES);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    return out;
}

// Prints pages drawn by draw(dc, page) as PrintDocument does, and reads the job back.
inline PrintedJob PrintThroughDc(const char16_t* printer, const ZXDEVMODE& dm, int pages,
                                 const std::function<void(HDC, int)>& draw) {
    PrintedJob out;
    if (!PrintDocument(printer, dm, pages, draw).printed) return out;
    DWORD n = 0;
    const BYTE* data = ZrSpoolerJobData(ZrSpoolerLastJobId(), &n);
    zrjob::Fault fault;
    EXPECT_TRUE(data && zrjob::ParseJob(data, n, out.job, fault)) << fault.offset << ": " << fault.what;
    if (out.job.pages.empty()) return out;
    for (const zrjob::Plane& plane : out.job.pages[0].planes) {
        zrjob::Bitmap b;
        EXPECT_TRUE(zrjob::DecodePlane(plane, b, fault)) << fault.what;
        out.planes.push_back(b);
    }
    return out;
}

// Ink at a pixel of a decoded plane; nothing outside it.
inline bool PlaneInk(const zrjob::Bitmap& b, long x, long y) {
    if (x < 0 || y < 0 || uint64_t(x) >= b.width || uint64_t(y) >= b.height) return false;
    return (b.bits[size_t(y) * b.rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

}  // namespace zr::test
