// The service control manager: services registered with every field they were created with, their
// state (stopped or running; no program is run), and the handles to the manager and to services.
//
// Services live in this process for its life (ZrScmReset forgets them). A service deleted while
// handles to it are open is marked for deletion and goes when the last handle closes, as on
// Windows. Tests script refusals per call and read the services back.
#pragma once

#include <string>
#include <vector>

#include "zr/types.h"

typedef HANDLE SC_HANDLE;
typedef SC_HANDLE* LPSC_HANDLE;

#define SERVICES_ACTIVE_DATABASEW u"ServicesActive"

#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_CREATE_SERVICE 0x0002
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SC_MANAGER_LOCK 0x0008
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020
#define SC_MANAGER_ALL_ACCESS 0x000F003F

#define SERVICE_QUERY_CONFIG 0x0001
#define SERVICE_CHANGE_CONFIG 0x0002
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_ENUMERATE_DEPENDENTS 0x0008
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_PAUSE_CONTINUE 0x0040
#define SERVICE_INTERROGATE 0x0080
#define SERVICE_USER_DEFINED_CONTROL 0x0100
#define SERVICE_ALL_ACCESS 0x000F01FF

#define SERVICE_KERNEL_DRIVER 0x00000001
#define SERVICE_FILE_SYSTEM_DRIVER 0x00000002
#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define SERVICE_WIN32_SHARE_PROCESS 0x00000020
#define SERVICE_INTERACTIVE_PROCESS 0x00000100

#define SERVICE_BOOT_START 0x00000000
#define SERVICE_SYSTEM_START 0x00000001
#define SERVICE_AUTO_START 0x00000002
#define SERVICE_DEMAND_START 0x00000003
#define SERVICE_DISABLED 0x00000004

#define SERVICE_ERROR_IGNORE 0x00000000
#define SERVICE_ERROR_NORMAL 0x00000001
#define SERVICE_ERROR_SEVERE 0x00000002
#define SERVICE_ERROR_CRITICAL 0x00000003

// ChangeServiceConfigW: leave this DWORD field as it is.
#define SERVICE_NO_CHANGE 0xFFFFFFFF

#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004

#define SERVICE_ACCEPT_STOP 0x00000001

#ifndef ERROR_INVALID_SERVICE_ACCOUNT
#define ERROR_INVALID_SERVICE_ACCOUNT 1057L
#endif
#ifndef ERROR_SERVICE_MARKED_FOR_DELETE
#define ERROR_SERVICE_MARKED_FOR_DELETE 1072L
#endif
#ifndef ERROR_DUPLICATE_SERVICE_NAME
#define ERROR_DUPLICATE_SERVICE_NAME 1078L
#endif
#ifndef ERROR_INVALID_SERVICE_CONTROL
#define ERROR_INVALID_SERVICE_CONTROL 1052L
#endif
#ifndef ERROR_DATABASE_DOES_NOT_EXIST
#define ERROR_DATABASE_DOES_NOT_EXIST 1065L
#endif
#ifndef ERROR_SERVICE_DISABLED
#define ERROR_SERVICE_DISABLED 1058L
#endif

typedef struct _SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

// Only the local machine (null or empty machine name) and the active database (null or
// SERVICES_ACTIVE_DATABASEW).
ZRAPI SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess);
// Names match case-insensitively. ERROR_SERVICE_DOES_NOT_EXIST for an unknown name.
ZRAPI SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess);
// lpDependencies: names each ended by a null, the list by a second null. A null account is
// "LocalSystem". ERROR_SERVICE_EXISTS for a name (ERROR_DUPLICATE_SERVICE_NAME for a display
// name) in use; ERROR_SERVICE_MARKED_FOR_DELETE while a deleted one of the name is still open.
ZRAPI SC_HANDLE CreateServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, LPCWSTR lpDisplayName,
                               DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                               LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                               LPCWSTR lpDependencies, LPCWSTR lpServiceStartName, LPCWSTR lpPassword);
// The service goes to SERVICE_RUNNING (its program is not run). ERROR_SERVICE_ALREADY_RUNNING,
// ERROR_SERVICE_DISABLED, ERROR_SERVICE_MARKED_FOR_DELETE as on Windows.
ZRAPI BOOL StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR* lpServiceArgVectors);
ZRAPI BOOL DeleteService(SC_HANDLE hService);
ZRAPI BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
// SERVICE_NO_CHANGE / null leave a field as it is.
ZRAPI BOOL ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                                LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                LPCWSTR lpDependencies, LPCWSTR lpServiceStartName, LPCWSTR lpPassword,
                                LPCWSTR lpDisplayName);
ZRAPI BOOL CloseServiceHandle(SC_HANDLE hSCObject);

// ---- Test side -----------------------------------------------------------------------------------
// A service as registered. Passwords are never kept: hasPassword says whether one was given.
struct ZrServiceInfo {
    std::u16string name;
    std::u16string displayName;
    DWORD serviceType = 0;
    DWORD startType = 0;
    DWORD errorControl = 0;
    std::u16string binaryPathName;
    std::u16string loadOrderGroup;
    std::vector<std::u16string> dependencies;
    std::u16string startName;  // the account
    bool hasPassword = false;
    DWORD currentState = SERVICE_STOPPED;
    bool markedForDelete = false;
    DWORD starts = 0;          // StartServiceW calls that started it
    DWORD configChanges = 0;   // ChangeServiceConfigW calls that succeeded
};
// False when no service of the name exists (one marked for deletion still exists).
bool ZrScmGetService(const std::u16string& name, ZrServiceInfo& info);
std::vector<ZrServiceInfo> ZrScmServices();
// Registers a service as if installed before (state as given in info).
bool ZrScmAddService(const ZrServiceInfo& info);

// Scripted refusals: every later call of the kind fails with the error (and changes nothing)
// until refused again with 0.
#define ZR_SCM_OPEN_MANAGER 1
#define ZR_SCM_OPEN_SERVICE 2
#define ZR_SCM_CREATE_SERVICE 3
#define ZR_SCM_START_SERVICE 4
#define ZR_SCM_DELETE_SERVICE 5
#define ZR_SCM_QUERY_STATUS 6
#define ZR_SCM_CHANGE_CONFIG 7
ZRAPI void ZrScmRefuse(DWORD call, DWORD error);
// Forgets every service and refusal (open handles become stale).
ZRAPI void ZrScmReset(void);
// Manager and service handles not yet closed.
ZRAPI DWORD ZrScmOpenHandles(void);
