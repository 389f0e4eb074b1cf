// The 4096-byte output buffer every byte of the job passes through on its way to the spooler.
#pragma once

#include "pdev.h"

constexpr DWORD OUTBUF_SIZE = 4096;

// Appends bytes, sending every full buffer. FALSE on a spooler failure or a short write (the
// write-error flag is then set), or for missing data.
BOOL WriteBuffer(PDEV* pdev, const void* data, DWORD length, DWORD* written);
// Sends the pending bytes.
BOOL FlushBuffer(PDEV* pdev);
// Sends bytes straight to the spooler, bypassing the buffer; failures set the write-error flag.
BOOL WriteSpoolerDirect(PDEV* pdev, const void* data, DWORD length);
// Allocates and frees the buffer of a document.
BOOL AllocOutputBuffer(PDEV* pdev);
void FreeOutputBuffer(PDEV* pdev);
