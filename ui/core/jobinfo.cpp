// Job information, colour transforms and density blocks for the renderer. Every payload goes as
// a private escape with a 4-byte output that nobody reads; the renderer keeps what it is given.
#include "jobinfo.h"

#include <cstdint>
#include <cstring>

#include "entrylock.h"
#include "langbind.h"
#include "langres.h"
#include "uiglobals.h"
#include "zr/qelescape.h"
#include "zr/tmvresult.h"
#include "zr/gdi.h"
#include "zr/lmhost.h"
#include "zr/model/datafile.h"
#include "zr/model/lookups.h"
#include "zr/user.h"
#include "zr/wts.h"
#include "zrmod/ccm.h"

namespace {

// Collects what the renderer needs to know about a job and hands it over through private escapes.
// SendJobInfo reads the job from the spooler, converts its texts to the ANSI code page or UTF-8 by
// model, filters them and sends them, followed by the account data of an extension module.
// SendColorModuleHandle loads the colour module, sends two transforms for each media set, asks the
// sensor module for density text, with a retry dialog on failure, and then sends the density
// blocks. The modules are loaded for one call and freed again. The process-wide model table is
// read only under the entry lock.
constexpr INT kLogExtCode = 22;
constexpr INT kTmvCode = 23;
constexpr INT kCmsCode = 31;
constexpr INT kCacheFileCode = 39;
constexpr INT kDataFolderCode = 50;
constexpr INT kJobInfoChars = 64;
constexpr INT kAnsiNameChars = 80;
constexpr INT kJobInfoKept = JOBINFO_TEXT_SIZE - 1;
// The record's 88 bytes are a 4-byte id and 84 bytes of text, so 83 characters leave room for a
// terminator.
constexpr INT kAccountUserChars = 83;
constexpr DWORD kWtsCurrentSession = 0xFFFFFFFF;

constexpr UINT kStrCaption = 3801;
constexpr UINT kStrUsbFailed = 11400;
constexpr UINT kStrNetFailed = 11401;
constexpr UINT kStrNoRoute = 11402;
constexpr UINT kStrRemote = 11403;
// Moves a failure text to its remote variant: 11400 to 11402 become 11404 to 11406. The 11403
// between them is the remote text without a failure.
constexpr UINT kStrRemoteOffset = 4;

typedef DWORD (*PFN_ReadJobAccountID)(LPCSTR printer, DWORD zero, BYTE* record);
typedef DWORD (*PFN_TMV_GetSensorDensityW)(LPCWSTR printer, LPSTR text, DWORD jobId);

constexpr DWORD kJobAccountRecordSize = 88;

// The result of the escape is ignored, so an item the device does not take is lost without
// stopping the job.
void L_Send(HDC hdc, int code, INT size, const void* data) {
    DWORD out = 0;
    ExtEscape(hdc, code, size, static_cast<LPCSTR>(data), sizeof out, reinterpret_cast<LPSTR>(&out));
}

// Gives null when the module lacks the export, so each caller tests the pointer before using it.
template <class F>
F L_Proc(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A module named by a driver file code, from this library's directory; only plain file names are
// taken, so a name from the data files never points the load elsewhere.
HMODULE L_LoadFromDirectory(LPCWSTR name) {
    WCHAR dir[ZX_PATH], path[ZX_PATH];
    if (!ZXModuleDirectory(dir, ZX_PATH)) return nullptr;
    if (!ZXFileInDirectory(dir, name, path, ZX_PATH)) return nullptr;
    // Loading by full path keeps the system's library search order out of it.
    return LoadLibraryW(path);
}

// The caller owns the module and frees it; null means that it could not be loaded.
HMODULE L_LoadDriverModule(INT code, LPCWSTR modelName, LPCWSTR defaultName) {
    WCHAR name[ZX_PATH];
    ZXDriverFileName(code, modelName, defaultName, name, ZX_PATH);
    return L_LoadFromDirectory(name);
}

// The model table is process-wide: read it under the entries' lock (recursive, so a caller
// already holding it passes).
bool L_UsesAnsiCodePage(LPCWSTR modelName) {
    ZXEntryLock lock;
    const PInfo* info = GetPrinterInfo(modelName);
    // A model missing from the table counts as not Japanese, so its texts go out as UTF-8.
    return info && (info->dwPrinterType & PRTYPE_Japan);
}

bool L_IsSingleBytePrintable(BYTE c) {
    if (c >= 0x20 && c <= 0x7E) return true;
    // Single-byte katakana and its punctuation exist only in the Japanese code page.
    return GetACP() == 932 && c >= 0xA1 && c <= 0xDF;
}

// The range includes 0x5C, the backslash. Pairs are therefore copied whole and never pass through
// L_Put, which would double such a trail byte.
bool L_IsTrailByte(BYTE c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The ANSI document or user name: 80 wide characters at most, then the printable check.
INT L_AnsiName(LPCWSTR text, LPSTR out) {
    out[0] = 0;
    if (!text) return 0;
    INT n = 0;
    while (n < kAnsiNameChars && text[n]) ++n;
    INT bytes = n ? WideCharToMultiByte(CP_ACP, 0, text, n, out, JOBINFO_ANSI_SIZE - 1, nullptr, nullptr) : 0;
    if (bytes < 0) bytes = 0;
    out[bytes] = 0;
    return CheckPrintableChar(out, bytes);
}

// Writes one byte, or a backslash twice, when it fits; false when the output is full.
bool L_Put(LPSTR out, INT limit, INT* written, char c) {
    INT need = c == '\\' ? 2 : 1;
    if (*written + need > limit) return false;
    out[(*written)++] = c;
    if (c == '\\') out[(*written)++] = c;
    return true;
}

// One byte is set aside for the terminator, so an outSize of 1 allows no text at all.
INT L_Limit(INT outSize) { return outSize - 1 < kJobInfoKept ? outSize - 1 : kJobInfoKept; }

// The backslash option drops a leading backslash (of the first two bytes) of a machine name.
bool L_DropBackslash(BOOL backslash, INT index, INT written, char c) {
    return backslash && c == '\\' && index < 2 && written == 0;
}

// The user named on the job (level 1); empty when the job cannot be read.
void L_JobUser(HANDLE hPrinter, DWORD jobId, LPWSTR user, INT chars) {
    user[0] = 0;
    DWORD needed = 0;
    // The first call only asks for the size, since the strings lie behind the structure in the
    // same block. A size below the structure means the job could not be read.
    GetJobW(hPrinter, jobId, 1, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_1W)) return;
    auto* job = static_cast<JOB_INFO_1W*>(LocalAlloc(LPTR, needed));
    if (!job) return;
    if (GetJobW(hPrinter, jobId, 1, reinterpret_cast<LPBYTE>(job), needed, &needed) && job->pUserName)
        MyStrncpy(user, job->pUserName, chars);
    LocalFree(job);
}

// The message to the session of the job's user (else the current one); false when terminal
// services are missing or the send fails.
bool L_WtsMessage(HANDLE hPrinter, DWORD jobId, LPWSTR caption, LPWSTR text, DWORD style, INT* answer) {
    WCHAR path[ZX_PATH];
    UINT n = GetSystemDirectoryW(path, ZX_PATH);
    // The appended name takes 13 characters and a terminator, so 15 leaves one to spare.
    if (n == 0 || n + 15 > UINT(ZX_PATH)) return false;
    lstrcatW(path, u"\\WTSAPI32.DLL");
    HMODULE wts = LoadLibraryW(path);
    if (!wts) return false;
    auto freeMemory = L_Proc<PFN_WTSFREEMEMORY>(wts, "WTSFreeMemory");
    auto enumerate = L_Proc<PFN_WTSENUMERATESESSIONSW>(wts, "WTSEnumerateSessionsW");
    auto query = L_Proc<PFN_WTSQUERYSESSIONINFORMATIONW>(wts, "WTSQuerySessionInformationW");
    auto send = L_Proc<PFN_WTSSENDMESSAGEW>(wts, "WTSSendMessageW");
    bool sent = false;
    // All four exports are needed; if one is missing, the caller falls back to its own message
    // box.
    if (freeMemory && enumerate && query && send) {
        WCHAR jobUser[PRINTERNAME_CHARS];
        L_JobUser(hPrinter, jobId, jobUser, PRINTERNAME_CHARS);
        DWORD target = kWtsCurrentSession;
        PWTS_SESSION_INFOW sessions = nullptr;
        DWORD count = 0;
        if (enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count) && sessions) {
            // Stops at the first session whose user matches. Without a match, or without a job
            // user, the target remains the current session.
            for (DWORD i = 0; i < count && target == kWtsCurrentSession; ++i) {
                LPWSTR user = nullptr;
                DWORD bytes = 0;
                if (!query(WTS_CURRENT_SERVER_HANDLE, sessions[i].SessionId, WTSUserName, &user, &bytes)) continue;
                if (user && jobUser[0] && lstrcmpiW(user, jobUser) == 0) target = sessions[i].SessionId;
                // Each name comes from the terminal services library and must go back through its
                // own free function.
                if (user) freeMemory(user);
            }
            freeMemory(sessions);
        }
        DWORD response = 0;
        // The call takes lengths in bytes without the terminator, not in characters.
        DWORD captionBytes = DWORD(lstrlenW(caption)) * sizeof(WCHAR);
        DWORD textBytes = DWORD(lstrlenW(text)) * sizeof(WCHAR);
        // A timeout of 0 together with TRUE waits until the user answers, so the calling thread
        // may stand here for a long time.
        if (send(WTS_CURRENT_SERVER_HANDLE, target, caption, captionBytes, text, textBytes, style, 0, &response,
                 TRUE)) {
            *answer = INT(response);
            sent = true;
        }
    }
    FreeLibrary(wts);
    return sent;
}

}  // namespace

// Filters in place and ends the text at the first byte it cannot accept: "ab", a line feed and
// "cd" leave "ab" and return 2. The write position never passes the read position, but text needs
// one byte beyond length for the terminator.
INT CheckPrintableChar(LPSTR text, INT length) {
    INT kept = 0;
    INT i = 0;
    while (i < length && kept < kAnsiNameChars) {
        BYTE c = BYTE(text[i]);
        if (c == '"') {
            // A double quote becomes a blank, as it does in both CheckJobinfoChar functions.
            text[kept++] = ' ';
            ++i;
        } else if (c == '\t' || L_IsSingleBytePrintable(c)) {
            text[kept++] = char(c);
            ++i;
        } else if (IsDBCSLeadByte(c)) {
            // A lead byte travels only with its trail byte and only when both fit.
            if (i + 1 >= length || !L_IsTrailByte(BYTE(text[i + 1])) || kept + 2 > kAnsiNameChars) break;
            text[kept++] = char(c);
            text[kept++] = text[i + 1];
            i += 2;
        } else {
            break;
        }
    }
    text[kept] = 0;
    return kept;
}

// Unlike CheckPrintableChar this replaces an unprintable byte with a blank and goes on. Only a
// zero byte, an incomplete double-byte character or a full output ends the text.
INT CheckJobinfoChar_ACP(LPCSTR text, INT length, LPSTR out, INT outSize, BOOL backslash) {
    if (outSize <= 0) return 0;
    INT limit = L_Limit(outSize);
    INT written = 0;
    for (INT i = 0; i < length; ++i) {
        BYTE c = BYTE(text[i]);
        if (c == 0) break;
        if (L_DropBackslash(backslash, i, written, char(c))) continue;
        if (IsDBCSLeadByte(c)) {
            // A lead byte without a valid trail byte, or a pair that no longer fits, ends the
            // text, so half a character is never sent.
            if (i + 1 >= length || !L_IsTrailByte(BYTE(text[i + 1])) || written + 2 > limit) break;
            out[written++] = char(c);
            out[written++] = text[++i];
            continue;
        }
        char put = (c == '"' || !L_IsSingleBytePrintable(c)) ? ' ' : char(c);
        if (!L_Put(out, limit, &written, put)) break;
    }
    out[written] = 0;
    return written;
}

// Follows the rules of the ACP variant but steps by whole UTF-8 characters. Bytes of a multi-byte
// character are never backslashes or quotes, so they are copied unchanged.
INT CheckJobinfoChar_UTF8(LPCSTR text, INT length, LPSTR out, INT outSize, BOOL backslash) {
    if (outSize <= 0) return 0;
    INT limit = L_Limit(outSize);
    INT written = 0;
    for (INT i = 0; i < length;) {
        BYTE c = BYTE(text[i]);
        if (c == 0) break;
        if (L_DropBackslash(backslash, i, written, char(c))) {
            ++i;
            continue;
        }
        // A character's bytes: the lead byte and the continuation bytes behind it.
        INT n = 1;
        if (c >= 0x80)
            while (i + n < length && (BYTE(text[i + n]) & 0xC0) == 0x80) ++n;
        if (n > 1) {
            // Cuts before a character that does not fit whole: with two bytes left, a three-byte
            // character is dropped.
            if (written + n > limit) break;
            std::memcpy(out + written, text + i, size_t(n));
            written += n;
        } else {
            char put = (c < 0x20 || c == '"') ? ' ' : char(c);
            if (!L_Put(out, limit, &written, put)) break;
        }
        i += n;
    }
    out[written] = 0;
    return written;
}

// Takes at most 64 wide characters; a negative length means up to the terminator. Returns the
// bytes written, or 0 with an empty output when the text is missing or the conversion fails.
INT My_WideCharToMultiByte(LPCWSTR text, INT length, LPSTR out, INT outSize, LPCWSTR modelName, BOOL backslash) {
    if (outSize <= 0) return 0;
    out[0] = 0;
    if (!text) return 0;
    INT n = 0;
    while (n < kJobInfoChars && (length < 0 || n < length) && text[n]) ++n;
    // Converted by explicit length, so this buffer is not terminated and the byte count must
    // travel with it.
    char converted[JOBINFO_TEXT_SIZE];
    bool ansi = L_UsesAnsiCodePage(modelName);
    INT bytes = n ? WideCharToMultiByte(ansi ? CP_ACP : CP_UTF8, 0, text, n, converted, JOBINFO_TEXT_SIZE, nullptr,
                                        nullptr)
                  : 0;
    if (bytes <= 0) return 0;
    return ansi ? CheckJobinfoChar_ACP(converted, bytes, out, outSize, backslash)
                : CheckJobinfoChar_UTF8(converted, bytes, out, outSize, backslash);
}

// Both outputs are empty when the printer cannot be read. wide must hold PRINTERNAME_CHARS
// characters and ansi PRINTERNAME_ANSI_SIZE bytes.
void GetMyPrinterName(HANDLE hPrinter, LPWSTR wide, LPSTR ansi) {
    wide[0] = 0;
    ansi[0] = 0;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinterInfo(hPrinter, 2));
    if (!info) return;
    if (info->pPrinterName) MyStrncpy(wide, info->pPrinterName, PRINTERNAME_CHARS);
    LocalFree(info);
    INT bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, PRINTERNAME_ANSI_SIZE, nullptr, nullptr);
    if (bytes <= 0) ansi[0] = 0;
    ansi[PRINTERNAME_ANSI_SIZE - 1] = 0;
}

void SendJobInfo(HANDLE hPrinter, HDC hdc, const PRINTER_INFO_2W* printerInfo, const ZXDEVMODE* dm, DWORD jobId) {
    LPCWSTR model = dm->dmPrivate.ModelName;
    DWORD needed = 0;
    GetJobW(hPrinter, jobId, 1, nullptr, 0, &needed);
    // Even when the size query fails, a block for the bare structure is allocated, so the rest
    // still runs and the names fall back to the current user and computer.
    if (needed < sizeof(JOB_INFO_1W)) needed = sizeof(JOB_INFO_1W);
    auto* job = static_cast<JOB_INFO_1W*>(LocalAlloc(LPTR, needed));
    if (!job) return;

    char port[JOBINFO_TEXT_SIZE], time[JOBINFO_TEXT_SIZE];
    INT portLen = My_WideCharToMultiByte(printerInfo ? printerInfo->pPortName : nullptr, -1, port,
                                         JOBINFO_TEXT_SIZE, model, FALSE);
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The formatted stamp has 19 characters, from the hour to the day.
    WCHAR stamp[32];
    wsprintfW(stamp, u"%02d:%02d:%02d %04d/%02d/%02d", now.wHour, now.wMinute, now.wSecond, now.wYear, now.wMonth,
              now.wDay);
    INT timeLen = My_WideCharToMultiByte(stamp, -1, time, JOBINFO_TEXT_SIZE, model, FALSE);

    char docAnsi[JOBINFO_ANSI_SIZE] = {}, userAnsi[JOBINFO_ANSI_SIZE] = {};
    char doc[JOBINFO_TEXT_SIZE] = {}, user[JOBINFO_TEXT_SIZE] = {}, computer[JOBINFO_TEXT_SIZE] = {};
    INT docAnsiLen = 0, userAnsiLen = 0, docLen = 0, userLen = 0, computerLen = 0;
    // The job's strings point into this block, so they are all converted before it is freed.
    if (GetJobW(hPrinter, jobId, 1, reinterpret_cast<LPBYTE>(job), needed, &needed)) {
        docAnsiLen = L_AnsiName(job->pDocument, docAnsi);
        userAnsiLen = L_AnsiName(job->pUserName, userAnsi);
        docLen = My_WideCharToMultiByte(job->pDocument, -1, doc, JOBINFO_TEXT_SIZE, model, FALSE);
        userLen = My_WideCharToMultiByte(job->pUserName, -1, user, JOBINFO_TEXT_SIZE, model, FALSE);
        // TRUE removes the leading backslashes of a machine name: "\\PC1" is sent as "PC1".
        computerLen = My_WideCharToMultiByte(job->pMachineName, -1, computer, JOBINFO_TEXT_SIZE, model, TRUE);
    }
    LocalFree(job);

    WCHAR name[513];
    DWORD chars = 513;
    // An empty user name from the job is replaced by that of the calling thread's user, in both
    // encodings together.
    if (userAnsiLen == 0 && GetUserNameW(name, &chars)) {
        userAnsiLen = L_AnsiName(name, userAnsi);
        userLen = My_WideCharToMultiByte(name, -1, user, JOBINFO_TEXT_SIZE, model, FALSE);
    }
    // Reset because GetUserNameW may have overwritten it with the length of the name.
    chars = 513;
    if (computerLen == 0 && GetComputerNameW(name, &chars))
        computerLen = My_WideCharToMultiByte(name, -1, computer, JOBINFO_TEXT_SIZE, model, TRUE);

    // Every item is sent even when its length is 0.
    L_Send(hdc, ESC_QEL_DOCUMENT_ANSI, docAnsiLen, docAnsi);
    L_Send(hdc, ESC_QEL_USER_ANSI, userAnsiLen, userAnsi);
    L_Send(hdc, ESC_QEL_DOCUMENT, docLen, doc);
    L_Send(hdc, ESC_QEL_USER, userLen, user);
    L_Send(hdc, ESC_QEL_COMPUTER, computerLen, computer);
    L_Send(hdc, ESC_QEL_RECEPTION_TIME, timeLen, time);
    L_Send(hdc, ESC_QEL_PORT, portLen, port);

    HMODULE logext = L_LoadDriverModule(kLogExtCode, model, u"ZRLOGEXT.DLL");
    // A module named by the model's data that does not load is followed by a try with the standard
    // name.
    if (!logext) logext = L_LoadFromDirectory(u"ZRLOGEXT.DLL");
    if (!logext) {
        // Without an extension module both account items are sent empty. With one they go out only
        // as a pair, when id and user text are both present.
        L_Send(hdc, ESC_QEL_JOBACCOUNT_ID, 0, nullptr);
        L_Send(hdc, ESC_QEL_JOBACCOUNT_USER, 0, nullptr);
        return;
    }
    auto read = L_Proc<PFN_ReadJobAccountID>(logext, "ReadJobAccountID");
    if (read) {
        WCHAR wide[PRINTERNAME_CHARS];
        char ansi[PRINTERNAME_ANSI_SIZE];
        GetMyPrinterName(hPrinter, wide, ansi);
        BYTE record[kJobAccountRecordSize] = {};
        if (read(ansi, 0, record)) {
            DWORD id;
            // Copied rather than cast, since a byte array need not be aligned for a DWORD.
            std::memcpy(&id, record, sizeof id);
            char idText[24];
            INT idLen = wsprintfA(idText, "%d", INT(id));
            // The extension's text need not be terminated: never read past its 83 characters.
            const char* accountUser = reinterpret_cast<const char*>(record + 4);
            INT userTextLen = INT(strnlen(accountUser, kAccountUserChars));
            if (idLen > 0 && userTextLen > 0) {
                L_Send(hdc, ESC_QEL_JOBACCOUNT_ID, idLen, idText);
                L_Send(hdc, ESC_QEL_JOBACCOUNT_USER, userTextLen, accountUser);
            }
        }
    }
    FreeLibrary(logext);
}

// Gives only the common start of the cache files, for example a profile path followed by
// "\QelData\ZRVACMS"; SendColorModuleHandle adds the transform number and ".BIN". info may be
// null, and out must hold ZX_PATH bytes.
void CreateTransformCacheFileName(LPSTR out, const PInfo* info) {
    out[0] = 0;
    LPCWSTR model = info ? info->ModelName : nullptr;
    WCHAR prefix[ZX_PATH], folder[ZX_PATH], path[ZX_PATH];
    ZXDriverFileName(kCacheFileCode, model, u"ZRVACMS", prefix, ZX_PATH);
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        token = nullptr;
    if (token) {
        WCHAR profile[ZX_PATH] = {};
        DWORD n = ZX_PATH;
        BOOL ok = GetUserProfileDirectoryW(token, profile, &n);
        CloseHandle(token);
        if (!ok) return;
        ZXDriverFileName(kDataFolderCode, model, u"QelData", folder, ZX_PATH);
        // Counts both backslashes; the comparison with >= leaves room for the terminator. A path
        // that is too long leaves out empty.
        if (lstrlenW(profile) + 1 + lstrlenW(folder) + 1 + lstrlenW(prefix) >= ZX_PATH) return;
        wsprintfW(path, u"%s\\%s", profile, folder);
        CreateDirectoryW(path, nullptr);
        lstrcatW(path, u"\\");
    } else {
        // Only when no token can be opened do the cache files go to the system directory, and no
        // folder is created there.
        UINT n = GetSystemDirectoryW(path, ZX_PATH);
        if (n == 0 || n + 1 + UINT(lstrlenW(prefix)) >= UINT(ZX_PATH)) return;
        lstrcatW(path, u"\\");
    }
    lstrcatW(path, prefix);
    if (WideCharToMultiByte(CP_ACP, 0, path, -1, out, ZX_PATH, nullptr, nullptr) <= 0) out[0] = 0;
    out[ZX_PATH - 1] = 0;
}

// Picks one text by priority: USB failure, then network failure, then no route. A network failure
// on a remote printer gives 11401 + 4 = 11405. Returns the button pressed, or IDOK at once when
// there is nothing to report.
INT TMVSendErrMessage(HANDLE hPrinter, LPCWSTR modelName, DWORD jobId, DWORD resultBits) {
    UINT textId = 0;
    if (resultBits & TMV_RESULT_USB_FAILED)
        textId = kStrUsbFailed;
    else if (resultBits & TMV_RESULT_NET_FAILED)
        textId = kStrNetFailed;
    else if (resultBits & TMV_RESULT_NO_ROUTE)
        textId = kStrNoRoute;
    if (textId && (resultBits & TMV_RESULT_REMOTE)) textId += kStrRemoteOffset;
    if (!textId && (resultBits & TMV_RESULT_REMOTE)) textId = kStrRemote;
    // Without a failure there is nothing to tell the user; an empty box would only stop the job.
    if (!textId) return IDOK;

    // A library of its own: the process-wide one may be rebound or freed by another thread.
    HINSTANCE strings = BindStringLibrary(modelName);
    WCHAR caption[64] = {}, text[260] = {};
    if (ZrLoadString(strings, kStrCaption, caption, 64) <= 0) caption[0] = 0;
    if (ZrLoadString(strings, textId, text, 260) <= 0) text[0] = 0;
    // Without a route there is no retry to offer, so the user can only go on or cancel; the other
    // cases offer a retry.
    DWORD style = ((resultBits & TMV_RESULT_NO_ROUTE) ? MB_OKCANCEL : MB_RETRYCANCEL) | MB_ICONEXCLAMATION;
    INT answer = 0;
    // Tries the session of the job's user first; the box on this process's own desktop is the
    // fallback.
    if (!L_WtsMessage(hPrinter, jobId, caption, text, style, &answer))
        answer = MessageBoxW(nullptr, text, caption, style | MB_TOPMOST);
    FreeStringLibrary(strings);
    return answer;
}

namespace {

void L_PutDword(BYTE* record, size_t offset, DWORD v) { std::memcpy(record + offset, &v, sizeof v); }

// Only the low nibble holds the media number, so 0x77 and 0x07 both pass.
bool L_IsMediaSeven(WORD media) { return (media & 0xF) == 7; }

// The options record fields of one transform. The colour-matching area is cleared each time so
// that a shorter block never leaves bytes of the one before; a block length outside 1..255 is
// not a block, and the check byte behind the data travels with it.
void L_TransformOptions(BYTE* options, const ZXPRIVATEDM& p, INT t) {
    const bool second = (t & 1) != 0;
    if (t == 2) L_PutDword(options, 4, L_IsMediaSeven(WORD(p.CoverThick)) ? 1 : 0);
    L_PutDword(options, 20, second ? 1 : 0);
    std::memset(options + ZR_CCM_BLOCK_OFFSET, 0, ZR_CCM_BLOCK_SIZE);
    if (p.ColorMatching == 1 && (p.ColorAdjust == 1 || p.ColorAdjust == 3)) {
        const BYTE* block = second ? p.CCMBlock2 : p.CCMBlock1;
        INT n = second ? p.CCMLength2 : p.CCMLength1;
        if (n >= 1 && n <= 255) {
            // A length of 20 copies 21 bytes, the last being the check byte; the area's size is
            // the upper limit.
            INT bytes = n + 1 < ZR_CCM_BLOCK_SIZE ? n + 1 : ZR_CCM_BLOCK_SIZE;
            std::memcpy(options + ZR_CCM_BLOCK_OFFSET, block, size_t(bytes));
        }
    }
    DWORD fw = p.FlagWord;
    // The two flags work in opposite ways: 0x20000 set gives 0 for the second transform, while
    // 0x40000 set gives 1 for the first.
    L_PutDword(options, 256, second ? ((fw & 0x20000) ? 0 : 1) : ((fw & 0x40000) ? 1 : 0));
}

}  // namespace

// Returns 0 only when the user cancels the density message. A missing colour module or export
// returns 1, and nothing is sent.
INT SendColorModuleHandle(HANDLE hPrinter, HDC hdc, const PRINTER_INFO_2W* printerInfo, const ZXDEVMODE* dm,
                          DWORD jobId) {
    (void) printerInfo;
    const ZXPRIVATEDM& p = dm->dmPrivate;
    LPCWSTR model = p.ModelName;
    HMODULE cms = L_LoadDriverModule(kCmsCode, model, u"ZRVACMSC.DLL");
    if (!cms) return 1;
    auto create = L_Proc<PFN_CreateColorTransformCCMCache>(cms, "CreateColorTransformCCMCache");
    auto copy = L_Proc<PFN_CopyColorTransformHToM>(cms, "CopyColorTransformHToM");
    auto destroy = L_Proc<PFN_DeleteColorTransform>(cms, "DeleteColorTransform");
    auto gamma = L_Proc<PFN_TMV_GetGammaResource2>(cms, "TMV_GetGammaResource2");
    if (!create || !copy || !destroy || !gamma) {
        FreeLibrary(cms);
        return 1;
    }
    // These values stand when the model is not in the table.
    INT dpi = 600, resOption = 0;
    char prefix[ZX_PATH];
    {
        // Held only while the table is read, not during the dialog further down, which can wait
        // for the user. The info pointer must not be used beyond this block.
        ZXEntryLock lock;
        const PInfo* info = GetPrinterInfo(model);
        if (info) {
            dpi = GetInternalDPI(info, dm->dm.dmPrintQuality);
            resOption = GetInternalResOption(info, dm->dm.dmPrintQuality, p.ScreenFlag);
        }
        CreateTransformCacheFileName(prefix, info);
    }

    const bool documentSeven = L_IsMediaSeven(p.MediaTypes);
    const bool coverSeven = L_IsMediaSeven(WORD(p.CoverThick));
    INT sets = 1;
    DWORD cover = 0;
    // The cover needs a set of its own only when it is printed on media with a different low
    // nibble; otherwise it shares the document's transforms.
    if (p.CoverPrint != 0 && (p.CoverThick & 0xF) != (p.MediaTypes & 0xF)) {
        sets = 2;
        cover = 1;
    }
    L_Send(hdc, ESC_QEL_COVERMEDIA, sizeof cover, &cover);

    BYTE options[ZR_CCM_OPTIONS_SIZE] = {};
    L_PutDword(options, 0, p.ColorAdjust == 2 ? 0 : 1);
    L_PutDword(options, 4, documentSeven ? 1 : 0);
    L_PutDword(options, 8, dpi == 300 ? 300 : 600);
    // 300 dpi gives 300 in both fields. Otherwise the first is 600, and this one is 1200 when the
    // low bit of the resolution option is set.
    L_PutDword(options, 12, dpi == 300 ? 300 : (resOption & 1) ? 1200 : 600);
    L_PutDword(options, 16, 1);
    L_PutDword(options, 252, 3);
    L_PutDword(options, 264, (p.FlagWord >> 21) & 1);

    int32_t adjustment[4] = {};
    if (p.ColorMode == 1) {
        adjustment[0] = p.ColorAdjValue1;
        adjustment[1] = p.ColorAdjValue2;
    } else {
        // Image levels are centred on 128: 128 gives 0 and 150 gives 22. The values used in colour
        // mode 1 are signed already.
        adjustment[0] = p.ImageLevel1 - 128;
        adjustment[1] = p.ImageLevel2 - 128;
    }
    if (p.TonerSave != 0) {
        // Toner saving adds 25 up to a limit of 50: 10 becomes 35, and 40 stops at 50.
        adjustment[0] += 25;
        if (adjustment[0] > 50) adjustment[0] = 50;
    }

    BYTE resolution[ZR_CCM_RESOLUTION_SIZE] = {};
    // Unlike the options record, this one has no 300 value; a 300 dpi job gets 600 in both
    // directions.
    WORD horizontal = 600, vertical = (dpi != 300 && (resOption & 1)) ? 1200 : 600;
    std::memcpy(resolution, &horizontal, 2);
    std::memcpy(resolution + 2, &vertical, 2);
    resolution[4] = documentSeven ? 1 : 0;
    L_PutDword(resolution, 8, 1);
    L_PutDword(resolution, 16, 1);

    DWORD kind = (p.FlagWord & 0x1000000) ? 5 : 0;
    const size_t prefixLen = strnlen(prefix, ZX_PATH);

    for (INT t = 0; t < 2 * sets; ++t) {
        L_TransformOptions(options, p, t);
        char file[ZX_PATH];
        // The suffix needs 6 bytes: one digit, ".BIN" and the terminator.
        if (prefixLen + 6 > size_t(ZX_PATH)) continue;
        wsprintfA(file, "%s%d.BIN", prefix, t);
        HANDLE transform = create(options, adjustment, 3, kind, file);
        if (!transform) continue;
        DWORD size = 0;
        // The call without a buffer only returns the size; the second one copies the data.
        copy(transform, nullptr, &size);
        if (size) {
            BYTE* bytes = static_cast<BYTE*>(LocalAlloc(LPTR, size));
            if (bytes) {
                // The escape code follows t, so a transform that failed leaves its own place
                // unsent and does not shift the later ones.
                if (copy(transform, bytes, &size)) L_Send(hdc, ESC_QEL_COLORDATA_FIRST + t, INT(size), bytes);
                LocalFree(bytes);
            }
        }
        destroy(transform);
    }

    INT result = 1;
    DWORD bits = 0;
    char text[ZR_CCM_DENSITY_TEXT_SIZE] = {};
    HMODULE tmv = L_LoadDriverModule(kTmvCode, model, u"ZRVALTMV.DLL");
    if (tmv) {
        auto query = L_Proc<PFN_TMV_GetSensorDensityW>(tmv, "TMV_GetSensorDensityW");
        if (query) {
            WCHAR wide[PRINTERNAME_CHARS];
            char ansi[PRINTERNAME_ANSI_SIZE];
            GetMyPrinterName(hPrinter, wide, ansi);
            // Asks again for as long as the user chooses to retry. Density text ends the loop,
            // cancel or abort also sets the result to 0, and any other answer, such as IDOK, goes
            // on with the bits of the last query.
            for (;;) {
                bits = query(wide, text, jobId) & 0xFFFF;
                if (bits & TMV_RESULT_TEXT) break;
                INT answer = TMVSendErrMessage(hPrinter, model, jobId, bits);
                if (answer == IDCANCEL || answer == IDABORT) {
                    result = 0;
                    break;
                }
                if (answer != IDRETRY && answer != IDTRYAGAIN) break;
            }
        }
        FreeLibrary(tmv);
    }

    // Without the sensor module bits is still 0, and the density blocks are then computed without
    // text.
    const bool withText = (bits & (TMV_RESULT_TEXT | TMV_RESULT_CACHED)) != 0;
    for (INT s = 0; s < sets; ++s) {
        // Only the media byte differs between the document's block and the cover's.
        if (s == 1) resolution[4] = coverSeven ? 1 : 0;
        BYTE block[ZR_CCM_GAMMA_SIZE] = {};
        gamma(resolution, withText ? text : nullptr, block);
        // The blocks are sent after a cancel too; only the return value tells of it.
        L_Send(hdc, ESC_QEL_DENSITY_FIRST + s, ZR_CCM_GAMMA_SIZE, block);
    }
    // Freed last, because gamma points into this module.
    FreeLibrary(cms);
    return result;
}
