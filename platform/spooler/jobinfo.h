// The spooler's own jobs as GetJobW and SetJobW see them.
#pragma once

#include <string>

#include "zr/spooler.h"

namespace zr::spooler {

struct SpoolerJob {
    std::u16string printer, document;
    DWORD status = 0;
    DWORD pages = 0;
};

// False for a job the spooler does not know.
bool JobView(DWORD jobId, SpoolerJob& out);
// Marks the job deleting; false for an unknown job.
bool CancelJob(DWORD jobId);

// GetJobW level 1 of a spooler job, with its strings after the record; false with the error set.
BOOL GetJob1(HANDLE hPrinter, DWORD jobId, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);

}  // namespace zr::spooler
