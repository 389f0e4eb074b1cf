// Owner and access-list parts of security descriptors in either form, access-list entries, SID
// comparison; and file-time comparison.
#include "zr/security.h"

#include <cstring>

#include "zr/error.h"

namespace {

// Control sits at the same offset in the absolute and the relative layout, so this read works
// before the form is known.
bool SelfRelative(const void* sd) {
    return (static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(sd)->Control & SE_SELF_RELATIVE) != 0;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A part of a self-relative descriptor by its offset (0: absent).
template <typename T>
T* At(PSECURITY_DESCRIPTOR sd, DWORD offset) {
    return offset ? reinterpret_cast<T*>(static_cast<BYTE*>(sd) + offset) : nullptr;
}

}  // namespace

ZRAPI BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pOwner, BOOL bOwnerDefaulted) {
    // An offset-based descriptor cannot hold the pointer written below, so the self-relative form
    // is turned away before anything changes.
    if (!pSecurityDescriptor || SelfRelative(pSecurityDescriptor)) return Fail(ERROR_INVALID_SECURITY_DESCR);
    if (pOwner && !IsValidSid(pOwner)) return Fail(ERROR_INVALID_SID);
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    // Stores the pointer without copying the SID, so the SID must stay alive as long as the
    // descriptor uses it. A null owner removes the previous one.
    sd->Owner = pOwner;
    sd->Control &= static_cast<WORD>(~SE_OWNER_DEFAULTED);
    if (bOwnerDefaulted) sd->Control |= SE_OWNER_DEFAULTED;
    return TRUE;
}

ZRAPI BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner,
                                      LPBOOL lpbOwnerDefaulted) {
    if (!IsValidSecurityDescriptor(pSecurityDescriptor)) return Fail(ERROR_INVALID_SECURITY_DESCR);
    if (!pOwner || !lpbOwnerDefaulted) return Fail(ERROR_INVALID_PARAMETER);
    *pOwner = SelfRelative(pSecurityDescriptor)
                  ? At<SID>(pSecurityDescriptor, static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(pSecurityDescriptor)->Owner)
                  : static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor)->Owner;
    *lpbOwnerDefaulted =
        (static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(pSecurityDescriptor)->Control & SE_OWNER_DEFAULTED) ? TRUE : FALSE;
    return TRUE;
}

ZRAPI BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent, PACL* pDacl,
                                     LPBOOL lpbDaclDefaulted) {
    if (!IsValidSecurityDescriptor(pSecurityDescriptor)) return Fail(ERROR_INVALID_SECURITY_DESCR);
    if (!lpbDaclPresent || !pDacl || !lpbDaclDefaulted) return Fail(ERROR_INVALID_PARAMETER);
    const WORD control = static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(pSecurityDescriptor)->Control;
    *lpbDaclPresent = (control & SE_DACL_PRESENT) ? TRUE : FALSE;
    // Without a list, pDacl and lpbDaclDefaulted keep whatever the caller had in them, so callers
    // must look at lpbDaclPresent first. A list that is present may still be null.
    if (*lpbDaclPresent) {
        *pDacl = SelfRelative(pSecurityDescriptor)
                     ? At<ACL>(pSecurityDescriptor, static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(pSecurityDescriptor)->Dacl)
                     : static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor)->Dacl;
        *lpbDaclDefaulted = (control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
    }
    return TRUE;
}

ZRAPI BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
    if (!pAcl || !pAce || dwAceIndex >= pAcl->AceCount) return Fail(ERROR_INVALID_PARAMETER);
    BYTE* p = reinterpret_cast<BYTE*>(pAcl) + sizeof(ACL);
    BYTE* const end = reinterpret_cast<BYTE*>(pAcl) + pAcl->AclSize;
    // Entries vary in size, so an index is reached by stepping over the entries before it. With
    // 20-byte entries, index 1 lies 8 + 20 = 28 bytes from the start of the ACL.
    for (DWORD i = 0;; ++i) {
        ACE_HEADER header;
        if (p + sizeof header > end) return Fail(ERROR_INVALID_PARAMETER);
        std::memcpy(&header, p, sizeof header);
        // A size of 0 would keep p on the same entry, and a size past end would hand out bytes
        // outside the ACL.
        if (header.AceSize < sizeof header || p + header.AceSize > end) return Fail(ERROR_INVALID_PARAMETER);
        if (i == dwAceIndex) {
            *pAce = p;
            return TRUE;
        }
        p += header.AceSize;
    }
}

ZRAPI BOOL EqualSid(PSID pSid1, PSID pSid2) {
    if (!IsValidSid(pSid1) || !IsValidSid(pSid2)) return Fail(ERROR_INVALID_SID);
    // Lets a caller tell FALSE for two valid but different SIDs from FALSE for an invalid one.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetLengthSid(pSid1);
    // Lengths are compared first so that memcmp stays inside both SIDs, for example 12 bytes
    // against 16.
    return n == GetLengthSid(pSid2) && std::memcmp(pSid1, pSid2, n) == 0;
}

ZRAPI LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    // Widened before the shift so the high half is not lost. High 1, low 0 thus ranks above high
    // 0, low 0xFFFFFFFF.
    const ULONGLONG a = (ULONGLONG(lpFileTime1->dwHighDateTime) << 32) | lpFileTime1->dwLowDateTime;
    const ULONGLONG b = (ULONGLONG(lpFileTime2->dwHighDateTime) << 32) | lpFileTime2->dwLowDateTime;
    return a < b ? -1 : a > b ? 1 : 0;
}
