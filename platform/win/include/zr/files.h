// Virtual Windows paths under the root folder and the file calls.
//
// The root (environment variable ZR_ROOT, or ZrSetRoot) holds one folder per drive: C:\WINDOWS is
// $ROOT/C/WINDOWS. Backslashes and forward slashes both separate names; existing names are found
// case-insensitively and new names are created as given. A path that would climb out of its
// drive, a network path and a device path are refused. Fixed folders:
//   Windows directory         C:\WINDOWS
//   system directory          C:\WINDOWS\SYSTEM32
//   printer driver directory  C:\WINDOWS\SYSTEM32\spool\drivers\w32x86 (with version folders 2, 3)
//   profiles directory        C:\Documents and Settings
//   user profile              C:\Documents and Settings\<user name of the machine facts>
//   temporary folder          C:\WINDOWS\TEMP
// The current directory starts as the system directory.
#pragma once

#include "zr/handles.h"
#include "zr/types.h"

#include <string>
#include <string_view>

#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#endif
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef ERROR_NO_TOKEN
#define ERROR_NO_TOKEN 1008L
#endif
#ifndef ERROR_BAD_NETPATH
#define ERROR_BAD_NETPATH 53L
#endif
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_CURRENT_DIRECTORY
#define ERROR_CURRENT_DIRECTORY 16L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_HANDLE_DISK_FULL
#define ERROR_HANDLE_DISK_FULL 39L
#endif

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// Flags of CreateFileW that change nothing here.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 } GET_FILEEX_INFO_LEVELS;

// ---- Files ---------------------------------------------------------------------------------------
// Share modes are honoured between the open handles of this process; a conflict fails with
// ERROR_SHARING_VIOLATION. CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with last
// error ERROR_ALREADY_EXISTS (else 0). Writing to a read-only file is refused (ERROR_ACCESS_DENIED).
ZRAPI HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
ZRAPI BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                    LPOVERLAPPED lpOverlapped);
ZRAPI BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                     LPOVERLAPPED lpOverlapped);
ZRAPI DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
ZRAPI BOOL SetEndOfFile(HANDLE hFile);
ZRAPI DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
ZRAPI BOOL FlushFileBuffers(HANDLE hFile);
ZRAPI DWORD GetFileType(HANDLE hFile);
ZRAPI BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                       LPFILETIME lpLastWriteTime);

ZRAPI BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
ZRAPI BOOL RemoveDirectoryW(LPCWSTR lpPathName);
ZRAPI BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
ZRAPI BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
ZRAPI BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
ZRAPI BOOL DeleteFileW(LPCWSTR lpFileName);
ZRAPI DWORD GetFileAttributesW(LPCWSTR lpFileName);
ZRAPI BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
ZRAPI BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);

// Wildcards * and ? in the last name, matched case-insensitively; "*.*" matches every name.
ZRAPI HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
ZRAPI BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
ZRAPI BOOL FindClose(HANDLE hFindFile);

// ---- Disk space and file security ---------------------------------------------------------------
#ifndef ZR_ULARGE_INTEGER_DEFINED
#define ZR_ULARGE_INTEGER_DEFINED
typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
#endif

// The free space of the disk that holds the root (or what ZrSetDiskFreeSpace set). The folder must
// exist; NULL means the current directory.
ZRAPI BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                               PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);

typedef DWORD SECURITY_INFORMATION;
#define OWNER_SECURITY_INFORMATION 0x00000001u
#define GROUP_SECURITY_INFORMATION 0x00000002u
#define DACL_SECURITY_INFORMATION 0x00000004u
#define SACL_SECURITY_INFORMATION 0x00000008u

// Descriptors are recorded, not enforced: the file must exist, and a refused path (ZrRefusePath)
// or ZrRefuseFileSecurity answers ERROR_ACCESS_DENIED. pSecurityDescriptor is a
// PSECURITY_DESCRIPTOR.
ZRAPI BOOL SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION SecurityInformation, PVOID pSecurityDescriptor);

// ---- Folders -------------------------------------------------------------------------------------
// The Get*Directory calls return the length without the terminator, or, when the buffer is too
// small, the size needed including it (nothing copied).
ZRAPI UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
ZRAPI UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
ZRAPI UINT GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
ZRAPI DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
ZRAPI UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
ZRAPI DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
ZRAPI BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);
ZRAPI DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
// %NAME% of the machine's environment: SystemRoot, windir, SystemDrive, USERPROFILE, USERNAME,
// ALLUSERSPROFILE, APPDATA, TEMP, TMP, COMPUTERNAME; unknown names stay as written. Returns the
// size needed including the terminator.
ZRAPI DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);

// The printer driver directory (C:\WINDOWS\SYSTEM32\spool\drivers\w32x86), as
// GetPrinterDriverDirectory answers it: returns the length in characters including the terminator,
// copying only when it fits.
ZRAPI DWORD ZrGetPrinterDriverDirectory(LPWSTR lpBuffer, DWORD cchBuffer);

// ---- Tokens and user profile ---------------------------------------------------------------------
#define TOKEN_QUERY 0x0008u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_READ 0x00020008u

#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000

#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001u
#define SE_PRIVILEGE_ENABLED 0x00000002u
#define SE_TAKE_OWNERSHIP_NAME u"SeTakeOwnershipPrivilege"
#define SE_BACKUP_NAME u"SeBackupPrivilege"
#define SE_RESTORE_NAME u"SeRestorePrivilege"
#define SE_SECURITY_NAME u"SeSecurityPrivilege"
#define SE_SHUTDOWN_NAME u"SeShutdownPrivilege"
#define SE_DEBUG_NAME u"SeDebugPrivilege"
#define SE_LOAD_DRIVER_NAME u"SeLoadDriverPrivilege"
#ifndef ERROR_NOT_ALL_ASSIGNED
#define ERROR_NOT_ALL_ASSIGNED 1300L
#endif
#ifndef ERROR_NO_SUCH_PRIVILEGE
#define ERROR_NO_SUCH_PRIVILEGE 1313L
#endif

typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
} LUID_AND_ATTRIBUTES, *PLUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;
static_assert(sizeof(LUID) == 8 && sizeof(TOKEN_PRIVILEGES) == 16);

// The process always has a token (unless a test takes it away with ZrSetAccessToken); threads
// have none (ERROR_NO_TOKEN), as threads that do not impersonate.
ZRAPI BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
ZRAPI BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle);
// lpcchSize: characters including the terminator; too small: FALSE, ERROR_INSUFFICIENT_BUFFER and
// the size needed.
ZRAPI BOOL GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize);
ZRAPI BOOL GetProfilesDirectoryW(LPWSTR lpProfileDir, LPDWORD lpcchSize);
ZRAPI BOOL SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate);
// Privileges of the process token: all are held and start disabled; enabling records the state.
ZRAPI BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid);
ZRAPI BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                 DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);

// ---- Platform side -------------------------------------------------------------------------------
// Maps a Windows path (drive letter, backslashes, any case; relative paths against the current
// directory of the virtual machine) to the real path under ZR_ROOT, matching each existing name
// case-insensitively. Fails (returns false) with last error ERROR_ACCESS_DENIED for a path that
// would leave the root, ERROR_BAD_NETPATH for network and device names, ERROR_INVALID_NAME for a
// name with a character Windows refuses, ERROR_PATH_NOT_FOUND when no root is set.
bool ZrResolvePath(LPCWSTR windowsPath, std::string& realPath);
// The full Windows form of a path (drive, backslashes, . and .. folded); false when it would leave
// its drive or is not a drive path.
bool ZrFullWindowsPath(LPCWSTR windowsPath, std::u16string& fullPath);

// Chooses the root folder (a real directory; created when missing) and creates the fixed folders
// in it. NULL goes back to ZR_ROOT. Resets the current directory, the file faults and the token.
ZRAPI BOOL ZrSetRoot(const char* realDir);
// The real root folder ("" when none is set).
ZRAPI const char* ZrGetRoot(void);

// Fault injection. ZrFailFileWrites(n): the next n WriteFile calls succeed, every later one fails
// with ERROR_DISK_FULL; a negative n ends it. ZrRefusePath: opening for writing, creating,
// writing, moving, deleting or securing this path or anything below it fails with
// ERROR_ACCESS_DENIED (INI writes included); reading stays allowed.
ZRAPI void ZrFailFileWrites(LONG n);
ZRAPI void ZrRefusePath(LPCWSTR windowsPath, BOOL refuse);
ZRAPI void ZrResetFileFaults(void);
// True when a fault refuses writing to this Windows path (the INI writer asks too).
bool ZrPathRefused(LPCWSTR windowsPath);
// Counts one write against ZrFailFileWrites; false when this write is to fail.
bool ZrTakeFileWrite();
// Test roots may hold links to built files (RootTest::LinkModule). Before a file is changed, a link
// is replaced by a copy of what it points to (or removed, when the content is about to be replaced
// anyway), so that a change never reaches outside the root. False when that fails.
bool ZrDetachLink(const std::string& realPath, bool keepContent);
// Resets what the file calls keep for tests (disk space, file security); ZrSetRoot and
// ZrResetFileFaults call it.
void ZrResetFileExtras();
// CreateFileW calls that named this file (any access, opened or not) since the root was set or
// the file faults were reset: lets a test see whether a file was read again.
ZRAPI DWORD ZrFileOpenCount(LPCWSTR windowsPath);
// Whether the process has an access token (default TRUE).
ZRAPI void ZrSetAccessToken(BOOL present);
// Whether a privilege (by name) is enabled in the process token now.
ZRAPI BOOL ZrPrivilegeEnabled(LPCWSTR name);
// Free bytes GetDiskFreeSpaceExW reports; ~0 returns to the real figure of the root's disk.
ZRAPI void ZrSetDiskFreeSpace(ULONGLONG freeBytes);
// What SetFileSecurityW set on a file: the OR of the SECURITY_INFORMATION parts set so far
// (0 when none). ZrRefuseFileSecurity makes SetFileSecurityW refuse those parts
// (ERROR_ACCESS_DENIED) until called with 0.
ZRAPI DWORD ZrFileSecuritySet(LPCWSTR windowsPath);
ZRAPI void ZrRefuseFileSecurity(SECURITY_INFORMATION parts);
// MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT records the move, as Windows does, in the
// REG_MULTI_SZ value PendingFileRenameOperations of
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager; this carries the recorded moves out
// as a restart would, clears the value and returns how many were done.
ZRAPI DWORD ZrRunPendingFileRenames(void);

// Helpers the platform's path, file, INI and registry code share.
namespace zr {
std::string PathUtf8(std::u16string_view text);
std::u16string PathWide(std::string_view utf8);
// Case folding used for names: ASCII and the Latin letters of U+00C0..U+017F.
WCHAR FoldNameChar(WCHAR c);
bool NamesEqual(std::u16string_view a, std::u16string_view b);
int CompareNames(std::u16string_view a, std::u16string_view b);
}  // namespace zr
