#pragma once

#include "zrwin.h"
#include "zr/spooler.h"

// The spooler's own records, under the names the roads use.
using TmvPrinterInfo2W = PRINTER_INFO_2W;
using TmvJobInfo1W = JOB_INFO_1W;
// Level 3 (NT family): a document with flags; level 2 (Windows 9x): with a mode and a job id.
using TmvDocInfo3W = DOC_INFO_3W;
using TmvDocInfo2W = DOC_INFO_2W;

constexpr DWORD TMV_JOB_STATUS_PRINTING = JOB_STATUS_PRINTING;
constexpr DWORD TMV_DI_CHANNEL = DI_CHANNEL;
