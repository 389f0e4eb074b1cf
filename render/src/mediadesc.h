// What a page is printed on: built per page by the page writers, read by the job settings and
// the page header block.
#pragma once

#include "zr/types.h"

struct MEDIADESC {
    DWORD source;          // the page's source id; 7 for the media-type sources
    DWORD mediaType;       // 0..15
    DWORD printerSource;   // set by GetMediaSourceAndType, not read
    LPCSTR pjlMediaType;   // text with its line end, or null
    LPCSTR pjlMediaWeight; // text with its line end, or null
    LPCSTR mediaName;      // possibly empty
    DWORD paperRow;        // row of the page's paper in PaperIDTbl
    DWORD customSize;      // 1 for a free or user-defined paper size
};
