// What the printer interface hands the renderer once per document: the job information of the
// PJL job header, the colour transforms and the density blocks, all as private escapes on the
// application's printer DC.
#pragma once

#include "zr/model/devmode.h"
#include "zr/model/modelrecord.h"
#include "zr/spooler.h"
#include "zrwin.h"

// Job-info texts are converted into and sanitised out of buffers of this size (191 bytes kept).
constexpr INT JOBINFO_TEXT_SIZE = 192;
constexpr INT JOBINFO_ANSI_SIZE = 161;  // ANSI document and user names (80 kept)
constexpr INT PRINTERNAME_CHARS = 256;
constexpr INT PRINTERNAME_ANSI_SIZE = 512;

// Job information escapes 11024, 11025, 11030-11034, then the job account 11020 and 11021.
void SendJobInfo(HANDLE hPrinter, HDC hdc, const PRINTER_INFO_2W* printerInfo, const ZXDEVMODE* dm, DWORD jobId);
// Colour transforms and density blocks (11046, 11040-11043, 11044, 11045): 1, or 0 when the
// user cancelled the density message.
INT SendColorModuleHandle(HANDLE hPrinter, HDC hdc, const PRINTER_INFO_2W* printerInfo, const ZXDEVMODE* dm,
                          DWORD jobId);
// The cache prefix of the colour transform cache files (ANSI, out holds ZX_PATH bytes); empty
// when it does not fit.
void CreateTransformCacheFileName(LPSTR out, const PInfo* info);
// Shows the density message for the result bits, in the job owner's session when terminal
// services are present; the button pressed. Without a message to show: IDOK, no box.
INT TMVSendErrMessage(HANDLE hPrinter, LPCWSTR modelName, DWORD jobId, DWORD resultBits);
// The job-info text of at most 64 characters (length -1: up to the terminator) into out (at
// least JOBINFO_TEXT_SIZE bytes, terminated): bytes kept.
INT My_WideCharToMultiByte(LPCWSTR text, INT length, LPSTR out, INT outSize, LPCWSTR modelName, BOOL backslash);
// Printable check of an ANSI name, in place (it never grows): at most 80 bytes kept, terminated.
INT CheckPrintableChar(LPSTR text, INT length);
// The job-info sanitisers: from length bytes of text into out (outSize bytes, terminated, at
// most 191 bytes kept); a doubled backslash makes the output longer than the input, so input and
// output are separate buffers.
INT CheckJobinfoChar_ACP(LPCSTR text, INT length, LPSTR out, INT outSize, BOOL backslash);
INT CheckJobinfoChar_UTF8(LPCSTR text, INT length, LPSTR out, INT outSize, BOOL backslash);
// The printer's name, wide (PRINTERNAME_CHARS) and ANSI (PRINTERNAME_ANSI_SIZE); empty on failure.
void GetMyPrinterName(HANDLE hPrinter, LPWSTR wide, LPSTR ansi);
