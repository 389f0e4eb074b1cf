// Security descriptor parts beyond the access list (owner, reading a descriptor back), a file's
// descriptor as SetFileSecurityW left it, and file-time comparison.
#pragma once

#include "zr/files.h"
#include "zr/sync.h"
#include "zr/types.h"

#define SE_OWNER_DEFAULTED 0x0001u

#ifndef ERROR_INVALID_OWNER
#define ERROR_INVALID_OWNER 1307L
#endif
#ifndef ERROR_INVALID_SID
#define ERROR_INVALID_SID 1337L
#endif

// The owner of an absolute descriptor; a null owner removes it.
ZRAPI BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pOwner, BOOL bOwnerDefaulted);
// Both forms (absolute and self-relative).
ZRAPI BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner,
                                      LPBOOL lpbOwnerDefaulted);
ZRAPI BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent, PACL* pDacl,
                                     LPBOOL lpbDaclDefaulted);
// The dwAceIndex-th entry of an access list.
ZRAPI BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce);
ZRAPI BOOL EqualSid(PSID pSid1, PSID pSid2);

// What SetFileSecurityW set on a file, as a self-relative descriptor holding the parts asked
// (OWNER_SECURITY_INFORMATION, DACL_SECURITY_INFORMATION) that were set; a part never set is
// absent. Size first: a buffer too small gives FALSE, ERROR_INSUFFICIENT_BUFFER and the length in
// *lpnLengthNeeded.
ZRAPI BOOL GetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION RequestedInformation,
                            PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength, LPDWORD lpnLengthNeeded);

// Test side: the file belongs to another user. Its access list can then not be set
// (ERROR_ACCESS_DENIED) until its owner is set, which needs the take-ownership privilege enabled
// in the process token (SE_TAKE_OWNERSHIP_NAME, else ERROR_ACCESS_DENIED). FALSE for a missing file.
ZRAPI BOOL ZrSetFileOwnedByOther(LPCWSTR windowsPath, BOOL other);

// -1, 0 or 1 as the first time is earlier, equal or later.
ZRAPI LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
