// Threads, waits, critical sections, events, named mutexes, named shared memory, Sleep and the platform clock.
// Named objects (mutexes, shared memory) are scoped to the current virtual root, so that tests
// running side by side with separate roots never see each other's objects; processes that share a
// root share them, as processes of one machine do on Windows.
#pragma once

#include "zr/types.h"
#include "zr/handles.h"  // CloseHandle closes the handles made here

// ---- Waits ---------------------------------------------------------------------------------------
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 0x00000103u
#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487L
#endif
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif

// Waits on thread, event and mutex handles. A time-out runs on the platform clock.
ZRAPI DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
ZRAPI DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

// ---- Threads -------------------------------------------------------------------------------------
typedef DWORD (*PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

ZRAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                          LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                          LPDWORD lpThreadId);
ZRAPI DWORD ResumeThread(HANDLE hThread);
ZRAPI BOOL SetThreadPriority(HANDLE hThread, int nPriority);
ZRAPI int GetThreadPriority(HANDLE hThread);
ZRAPI BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
ZRAPI void ExitThread(DWORD dwExitCode);
ZRAPI DWORD GetCurrentThreadId(void);
ZRAPI DWORD GetCurrentProcessId(void);
// A pseudo handle for the calling thread, as on Windows; it needs no CloseHandle.
ZRAPI HANDLE GetCurrentThread(void);

// ---- Critical sections (recursive, in-process) ---------------------------------------------------
typedef struct _RTL_CRITICAL_SECTION {
    // Storage for the platform's recursive lock; nothing outside the platform looks inside.
    alignas(8) BYTE Opaque[64];
    LONG RecursionCount;
    DWORD OwningThread;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

ZRAPI void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZRAPI void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZRAPI void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZRAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZRAPI void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Access rights -------------------------------------------------------------------------------
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define GENERIC_ALL 0x10000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_READ 0x80000000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1u)

// ---- Events (named events are visible inside the process) ----------------------------------------
ZRAPI HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                          LPCWSTR lpName);
ZRAPI HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
ZRAPI BOOL SetEvent(HANDLE hEvent);
ZRAPI BOOL ResetEvent(HANDLE hEvent);
ZRAPI BOOL PulseEvent(HANDLE hEvent);
// Test side: the number of threads waiting on a thread, event or mutex handle right now.
ZRAPI DWORD ZrWaitingThreads(HANDLE hObject);

// ---- Mutexes (named mutexes are shared by the processes of one root) ------------------------------
// CreateMutexW of an existing name returns a handle to it with last error ERROR_ALREADY_EXISTS.
// A mutex left owned by a thread or process that ended is handed to the next waiter with
// WAIT_ABANDONED.
ZRAPI HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
ZRAPI HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
ZRAPI BOOL ReleaseMutex(HANDLE hMutex);

// ---- Interlocked operations ----------------------------------------------------------------------
inline LONG InterlockedIncrement(LONG volatile* Addend) { return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* Addend) { return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand) {
    __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comperand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand) {
    __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comperand;
}

// ---- Security descriptors (recorded, not enforced) -----------------------------------------------
typedef DWORD ACCESS_MASK;
typedef PVOID PSID;
typedef PVOID PSECURITY_DESCRIPTOR;
typedef WORD SECURITY_DESCRIPTOR_CONTROL;

typedef struct _SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

typedef struct _SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
} SID;

typedef struct _ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
} ACL, *PACL;

typedef struct _ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
} ACE_HEADER;

typedef struct _ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;
} ACCESS_ALLOWED_ACE;

// Absolute form: pointers to its parts.
typedef struct _SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
} SECURITY_DESCRIPTOR, *PISECURITY_DESCRIPTOR;

// Self-relative form: offsets of its parts from the start of the block.
typedef struct _SECURITY_DESCRIPTOR_RELATIVE {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    DWORD Owner;
    DWORD Group;
    DWORD Sacl;
    DWORD Dacl;
} SECURITY_DESCRIPTOR_RELATIVE;

static_assert(sizeof(SID) == 12 && sizeof(ACL) == 8 && sizeof(ACCESS_ALLOWED_ACE) == 12);
static_assert(sizeof(SECURITY_DESCRIPTOR_RELATIVE) == 20);

#define SID_REVISION 1
#define ACL_REVISION 2
#define SECURITY_DESCRIPTOR_REVISION 1
#define SECURITY_DESCRIPTOR_MIN_LENGTH (sizeof(SECURITY_DESCRIPTOR))
#ifndef ERROR_ALLOTTED_SPACE_EXCEEDED
#define ERROR_ALLOTTED_SPACE_EXCEEDED 1344L
#endif
#ifndef ERROR_INVALID_SECURITY_DESCR
#define ERROR_INVALID_SECURITY_DESCR 1338L
#endif
#define ACCESS_ALLOWED_ACE_TYPE 0
#define SE_DACL_PRESENT 0x0004u
#define SE_DACL_DEFAULTED 0x0008u
#define SE_SELF_RELATIVE 0x8000u

#define SECURITY_NT_AUTHORITY {{0, 0, 0, 0, 0, 5}}
#define SECURITY_WORLD_SID_AUTHORITY {{0, 0, 0, 0, 0, 1}}
#define SECURITY_WORLD_RID 0x00000000u
#define SECURITY_INTERACTIVE_RID 0x00000004u
#define SECURITY_AUTHENTICATED_USER_RID 0x0000000Bu
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012u
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u

ZRAPI BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                    DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                                    DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                                    DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid);
ZRAPI PVOID FreeSid(PSID pSid);
ZRAPI DWORD GetLengthSid(PSID pSid);
ZRAPI BOOL IsValidSid(PSID pSid);
ZRAPI BOOL InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision);
ZRAPI BOOL AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid);
ZRAPI BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision);
ZRAPI BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                                     BOOL bDaclDefaulted);
// Turns an absolute descriptor into one block; with a buffer too small it sets
// ERROR_INSUFFICIENT_BUFFER and the length it needs.
ZRAPI BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR pAbsoluteSecurityDescriptor,
                              PSECURITY_DESCRIPTOR pSelfRelativeSecurityDescriptor, LPDWORD lpdwBufferLength);
ZRAPI BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor);
ZRAPI DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR pSecurityDescriptor);

// ---- Named shared memory -------------------------------------------------------------------------
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define SEC_COMMIT 0x08000000u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Only mappings of the paging file (hFile INVALID_HANDLE_VALUE) are provided. Creating a name that
// exists returns a handle to the existing block with last error ERROR_ALREADY_EXISTS.
ZRAPI HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
ZRAPI HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
ZRAPI LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                           DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
ZRAPI BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);

// Test view of a mapping: the name it was created with (as given, prefix included) and a copy of the
// security descriptor the creator passed, in self-relative form. Returns the descriptor's length
// (0 when none was passed); copies at most cbBuffer bytes into pBuffer.
ZRAPI DWORD ZrGetMappingSecurity(LPCWSTR lpName, LPVOID pBuffer, DWORD cbBuffer);
// Number of mapping objects of this process that are still open (handles not yet closed).
ZRAPI DWORD ZrOpenMappingCount(void);

// ---- Clock ---------------------------------------------------------------------------------------
#ifndef ZR_LARGE_INTEGER_DEFINED
#define ZR_LARGE_INTEGER_DEFINED
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
#endif

ZRAPI void Sleep(DWORD dwMilliseconds);
// Milliseconds of the platform clock since the process started.
ZRAPI DWORD GetTickCount(void);
ZRAPI ULONGLONG GetTickCount64(void);
ZRAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
ZRAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

// Tests run the platform clock faster: with factor 10, Sleep(1000) takes 100 ms of real time and
// GetTickCount advances 1000. Sleep, time-outs of waits and GetTickCount all follow it. Factor 1
// (the default) is real time; factors below 1 are treated as 1.
ZRAPI void ZrSetClockSpeed(DWORD factor);
ZRAPI DWORD ZrGetClockSpeed(void);

// ---- Thread fault injection ----------------------------------------------------------------------
// The nth CreateThread call from now fails (returns null, ERROR_NOT_ENOUGH_MEMORY, nothing runs);
// 1 = the next one, 0 disarms. One-shot.
ZRAPI void ZrFailThreadCreation(int n);
