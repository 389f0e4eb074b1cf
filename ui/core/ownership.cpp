// Access rules of the settings INI file: every user reads and writes it (the pages of every user
// keep their lists there), Administrators and the system have full control.
#include "printerevents.h"

#include "zr/security.h"

namespace {

// Gives a file an access list for everyone, Administrators and the system, taking over the file's
// ownership if the first attempt is refused. TakeOwnership drives the sequence: it builds the
// three SIDs, tries the list, changes the owner if needed, and tries the list again. SIDS owns its
// SIDs and frees them when it goes out of scope, so it is passed by reference; a copy would free
// them twice. Make stops at the first failure, and the destructor then frees just those already
// allocated.
struct SIDS {
    PSID everyone = nullptr;
    PSID admins = nullptr;
    PSID system = nullptr;
    ~SIDS() {
        for (PSID s : {everyone, admins, system})
            if (s) FreeSid(s);
    }
    bool Make() {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY, nt = SECURITY_NT_AUTHORITY;
        return AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) &&
               AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                        0, 0, &admins) &&
               AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
    }
};

BOOL L_SetAccessList(LPCWSTR path, SIDS& sids) {
    // ACCESS_ALLOWED_ACE ends in a DWORD that is already the start of the SID, so it is subtracted
    // to avoid counting it twice. With 8 bytes for the ACL, 3 * 8 for the entries and SIDs of 12,
    // 16 and 12 bytes, size is 72.
    const DWORD aceBytes = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
    const DWORD size = sizeof(ACL) + 3 * aceBytes + GetLengthSid(sids.everyone) + GetLengthSid(sids.admins) +
                       GetLengthSid(sids.system);
    auto* acl = static_cast<PACL>(LocalAlloc(LPTR, size));
    if (!acl) return FALSE;
    SECURITY_DESCRIPTOR sd{};
    BOOL ok = InitializeAcl(acl, size, ACL_REVISION) &&
              AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ | GENERIC_WRITE, sids.everyone) &&
              AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sids.admins) &&
              AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sids.system) &&
              InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
              SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) &&
              SetFileSecurityW(path, DACL_SECURITY_INFORMATION, &sd);
    // The descriptor holds only a pointer to the list, so the list must live until
    // SetFileSecurityW has returned.
    LocalFree(acl);
    return ok;
}

BOOL L_SetOwner(LPCWSTR path, PSID owner) {
    SECURITY_DESCRIPTOR sd{};
    // Only the owner is written; the file's access list stays as it was.
    return InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorOwner(&sd, owner, FALSE) && SetFileSecurityW(path, OWNER_SECURITY_INFORMATION, &sd);
}

// The take-ownership privilege's state before the last change.
BOOL g_previousTakeOwnership = FALSE;

}  // namespace

INT AssertTakeOwnership(BOOL enable) {
    HANDLE token = nullptr;
    // TOKEN_QUERY is needed besides the adjust right because the previous state is read back.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 0;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    BOOL ok = LookupPrivilegeValueW(nullptr, SE_TAKE_OWNERSHIP_NAME, &tp.Privileges[0].Luid);
    if (ok) {
        tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
        TOKEN_PRIVILEGES previous{};
        DWORD len = sizeof previous;
        // AdjustTokenPrivileges also returns TRUE when the account does not hold the privilege;
        // only GetLastError tells that nothing was assigned.
        ok = AdjustTokenPrivileges(token, FALSE, &tp, sizeof previous, &previous, &len) &&
             GetLastError() == ERROR_SUCCESS;
        if (ok && enable)
            g_previousTakeOwnership = previous.PrivilegeCount && (previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED);
    }
    CloseHandle(token);
    return ok ? 1 : 0;
}

INT TakeOwnership(LPCWSTR path) {
    SIDS sids;
    if (!sids.Make()) return 0;
    // In the usual case this is enough, and neither owner nor privilege is touched.
    if (L_SetAccessList(path, sids)) return 1;
    // Refused: make the Administrators the owner (with the take-ownership privilege when the
    // plain attempt is refused too), then set the access list again.
    bool enabled = false;
    if (!L_SetOwner(path, sids.admins)) {
        enabled = AssertTakeOwnership(TRUE) == 1;
        L_SetOwner(path, sids.admins);
    }
    // A file's owner may change its access list even when the list itself denies it, which is why
    // a second attempt can succeed. The results of the owner changes are not checked; this call
    // alone decides the return value.
    BOOL ok = L_SetAccessList(path, sids);
    if (enabled && !g_previousTakeOwnership) AssertTakeOwnership(FALSE);
    return ok ? 1 : 0;
}
