// The access rule of the shared status memory: read and write for the local system, the
// Administrators and interactively logged-on users, read for authenticated users, nothing else.
#include <array>
#include <cstring>

#include "shared_status.h"

#if defined(ZR_MONITOR_NT)

namespace {

// Builds the security attributes for the shared status memory from a small table of grants. Each
// Grant becomes a SID and an access-allowed entry in a temporary ACL, and the finished descriptor
// is copied into one heap block that no longer depends on the temporaries. The caller owns that
// block and returns it through FreeSharedSecurity.
struct Grant {
    BYTE count;
    DWORD rid0;
    DWORD rid1;
    DWORD access;
};

constexpr DWORD kReadWrite = FILE_MAP_READ | FILE_MAP_WRITE;
// count says how many of the two RIDs make up the SID, so rid1 is ignored when it is 1. Grants add
// up: an interactive user also matches the read-only entry but keeps write access.
constexpr std::array<Grant, 4> kGrants{{
    {1, SECURITY_LOCAL_SYSTEM_RID, 0, kReadWrite},
    {2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, kReadWrite},
    {1, SECURITY_INTERACTIVE_RID, 0, kReadWrite},
    {1, SECURITY_AUTHENTICATED_USER_RID, 0, FILE_MAP_READ},
}};

// Entries start as null, so an early return frees just the SIDs made so far.
struct Sids {
    std::array<PSID, 4> sid{};
    ~Sids() {
        for (PSID s : sid)
            if (s) FreeSid(s);
    }
};

}  // namespace

LPSECURITY_ATTRIBUTES BuildSharedSecurity() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    Sids sids;
    DWORD aclSize = sizeof(ACL);
    for (size_t i = 0; i < kGrants.size(); ++i) {
        const Grant& g = kGrants[i];
        if (!AllocateAndInitializeSid(&nt, g.count, g.rid0, g.rid1, 0, 0, 0, 0, 0, 0, &sids.sid[i])) return nullptr;
        // The entry's SidStart DWORD is the start of the SID itself and must not be counted twice.
        // The four grants need 8 + 20 + 24 + 20 + 20 = 92 bytes.
        aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids.sid[i]);
    }
    std::array<BYTE, 256> aclBytes{};
    if (aclSize > aclBytes.size()) return nullptr;
    auto* acl = reinterpret_cast<PACL>(aclBytes.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION)) return nullptr;
    for (size_t i = 0; i < kGrants.size(); ++i)
        if (!AddAccessAllowedAce(acl, ACL_REVISION, kGrants[i].access, sids.sid[i])) return nullptr;
    SECURITY_DESCRIPTOR absolute;
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE))
        return nullptr;
    DWORD relSize = 0;
    // Called without a buffer to learn the size. The self-relative form is needed because the
    // absolute one points at the ACL on this stack.
    MakeSelfRelativeSD(&absolute, nullptr, &relSize);
    if (relSize == 0) return nullptr;
    // One block: the attributes, then the self-relative descriptor.
    auto* block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(SECURITY_ATTRIBUTES) + relSize));
    if (!block) return nullptr;
    auto* sa = reinterpret_cast<LPSECURITY_ATTRIBUTES>(block);
    BYTE* rel = block + sizeof(SECURITY_ATTRIBUTES);
    if (!MakeSelfRelativeSD(&absolute, rel, &relSize)) {
        GlobalFree(block);
        return nullptr;
    }
    sa->nLength = sizeof(SECURITY_ATTRIBUTES);
    sa->lpSecurityDescriptor = rel;
    sa->bInheritHandle = FALSE;
    return sa;
}

#else

LPSECURITY_ATTRIBUTES BuildSharedSecurity() { return nullptr; }

#endif

void FreeSharedSecurity(LPSECURITY_ATTRIBUTES sa) {
    // Frees the descriptor as well, since it lies in the same block.
    if (sa) GlobalFree(sa);
}
