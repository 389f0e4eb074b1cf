// The steps of MergeEnvironment, one file each: the paper steps, the private checks, and the
// agreement of paper, media, source and output bin.
#pragma once

#include "zr/model/devmode.h"
#include "zr/model/lookups.h"

namespace zr::model {

bool ZXWithin(int v, int lo, int hi);
// A width and length (0.1 mm) within the model's free-size limits.
bool ZXFitsFreeSize(const FREESIZELIMIT& lim, int width, int length);
// Allowed-source masks of a paper (by id) and of the document media type nibble.
DWORD ZXPaperSourceMask(const PInfo* info, INT paperID);
DWORD ZXMediaSourceMask(const PInfo* info, WORD mediaTypes);

// The input's paper into the current record (the input's dmDuplex may be corrected).
void ZXMergePaper(ZXDEVMODE* cur, ZXDEVMODE& in, const PInfo* info, const FREESIZELIMIT& lim);
// Every private field to its range; dpi is the input quality's.
void ZXMergeCheckPrivate(ZXDEVMODE* cur, const PInfo* info, const FREESIZELIMIT& lim, INT dpi);
// Paper, media, source, output bin, finishing, long-edge feed and page arrangement.
void ZXMergeAgreement(ZXDEVMODE* cur, const PInfo* info);

}  // namespace zr::model
