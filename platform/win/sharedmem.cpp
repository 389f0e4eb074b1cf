// Named shared memory in the paging file, and the security descriptors callers give it.
// A named block is a file under the root's object folder; every process with a handle or view
// keeps a shared lock on it, so the block lives exactly as long as some process uses it: a creator
// that finds no other user starts it over, zero-filled, as a new object.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "syncobj.h"
#include "zr/error.h"
#include "zr/handles.h"
#include "zr/sync.h"

namespace {

// ---- Security descriptors ------------------------------------------------------------------------

DWORD SidLength(const SID* sid) { return 8 + 4u * sid->SubAuthorityCount; }

// End of the ACEs in use, or null when they run past the ACL.
BYTE* AceEnd(ACL* acl) {
    // Entries start right behind the ACL header and follow one another without gaps, so the
    // address returned is also where the next one is to be written.
    BYTE* p = reinterpret_cast<BYTE*>(acl) + sizeof(ACL);
    BYTE* end = reinterpret_cast<BYTE*>(acl) + acl->AclSize;
    for (WORD i = 0; i < acl->AceCount; ++i) {
        if (p + sizeof(ACE_HEADER) > end) return nullptr;
        WORD size = reinterpret_cast<ACE_HEADER*>(p)->AceSize;
        // A size smaller than the header would make entries overlap, so the ACL counts as damaged
        // and the caller gets null.
        if (size < sizeof(ACE_HEADER) || p + size > end) return nullptr;
        p += size;
    }
    return p;
}

bool IsSelfRelative(const void* sd) {
    return (static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(sd)->Control & SE_SELF_RELATIVE) != 0;
}

}  // namespace

ZRAPI BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                    DWORD n0, DWORD n1, DWORD n2, DWORD n3, DWORD n4, DWORD n5, DWORD n6,
                                    DWORD n7, PSID* pSid) {
    // A SID made here holds 1 to 8 sub-authorities, since there are just eight parameters to take
    // them from.
    if (!pIdentifierAuthority || !pSid || nSubAuthorityCount == 0 || nSubAuthorityCount > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A SID has 8 fixed bytes and 4 for each sub-authority, so two of them need 16 bytes. The
    // block comes from calloc and must be given back through FreeSid.
    auto* sid = static_cast<SID*>(std::calloc(1, 8 + 4u * nSubAuthorityCount));
    if (!sid) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const DWORD subs[8] = {n0, n1, n2, n3, n4, n5, n6, n7};
    sid->Revision = SID_REVISION;
    sid->SubAuthorityCount = nSubAuthorityCount;
    sid->IdentifierAuthority = *pIdentifierAuthority;
    // Copies the first nSubAuthorityCount values; the remaining arguments are ignored.
    std::memcpy(sid->SubAuthority, subs, 4u * nSubAuthorityCount);
    *pSid = sid;
    return TRUE;
}

ZRAPI PVOID FreeSid(PSID pSid) {
    // Pairs with the calloc in AllocateAndInitializeSid, so a SID from other storage must not be
    // passed. Null does nothing.
    std::free(pSid);
    return nullptr;
}

ZRAPI BOOL IsValidSid(PSID pSid) {
    auto* sid = static_cast<const SID*>(pSid);
    // Looks at the header alone and cannot tell whether the buffer really holds the
    // sub-authorities it announces. The limit of 15 keeps the computed length at 68 bytes or less.
    return sid && sid->Revision == SID_REVISION && sid->SubAuthorityCount <= 15;
}

ZRAPI DWORD GetLengthSid(PSID pSid) { return IsValidSid(pSid) ? SidLength(static_cast<SID*>(pSid)) : 0; }

ZRAPI BOOL InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
    // AclSize is a WORD, which sets the upper limit of 0xFFFF.
    if (!pAcl || nAclLength < sizeof(ACL) || nAclLength > 0xFFFF || dwAclRevision != ACL_REVISION) {
        SetLastError(pAcl && nAclLength < sizeof(ACL) ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memset(pAcl, 0, sizeof(ACL));
    pAcl->AclRevision = static_cast<BYTE>(dwAclRevision);
    // Rounded down to a multiple of 4, so 1023 becomes 1020 and the ACL never claims more than the
    // caller gave.
    pAcl->AclSize = static_cast<WORD>(nAclLength & ~3u);
    return TRUE;
}

ZRAPI BOOL AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
    if (!pAcl || !IsValidSid(pSid) || dwAceRevision != ACL_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The new entry goes behind those in use, so entries keep the order in which they were added.
    BYTE* end = AceEnd(pAcl);
    DWORD sidLen = GetLengthSid(pSid);
    // Four bytes of header, four of access mask, then the SID. A 12-byte SID makes a 20-byte
    // entry.
    DWORD aceSize = 8 + sidLen;
    if (!end) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // In a 64-byte ACL, two 20-byte entries end at 8 + 40 = 48, and a third would reach 68, so it
    // is refused and the ACL stays unchanged.
    if (end + aceSize > reinterpret_cast<BYTE*>(pAcl) + pAcl->AclSize) {
        SetLastError(ERROR_ALLOTTED_SPACE_EXCEEDED);
        return FALSE;
    }
    ACE_HEADER header{ACCESS_ALLOWED_ACE_TYPE, 0, static_cast<WORD>(aceSize)};
    std::memcpy(end, &header, sizeof header);
    std::memcpy(end + 4, &AccessMask, 4);
    std::memcpy(end + 8, pSid, sidLen);
    // Raised after the bytes are in place; the count is what makes AceEnd and GetAce see the
    // entry.
    ++pAcl->AceCount;
    return TRUE;
}

ZRAPI BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
    if (!pSecurityDescriptor || dwRevision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Clears the whole descriptor, which leaves it absolute and without owner, group or lists.
    // This has to come before the setters, since they read and alter Control.
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    *sd = SECURITY_DESCRIPTOR{};
    sd->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

ZRAPI BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                                     BOOL bDaclDefaulted) {
    if (!pSecurityDescriptor || IsSelfRelative(pSecurityDescriptor)) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    // Both flags and the pointer are cleared first, so a call with bDaclPresent FALSE removes an
    // earlier list completely.
    sd->Control &= static_cast<WORD>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    sd->Dacl = nullptr;
    if (bDaclPresent) {
        sd->Control |= SE_DACL_PRESENT;
        // The pointer is kept without a copy, so the ACL must outlive the descriptor's use. A null
        // pDacl is stored too, and the present flag tells it apart from having no list.
        sd->Dacl = pDacl;
        if (bDaclDefaulted) sd->Control |= SE_DACL_DEFAULTED;
    }
    return TRUE;
}

ZRAPI BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    // Checks for null and for the revision, which is the first byte in both forms. The owner,
    // group and lists are not examined.
    return pSecurityDescriptor &&
           static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(pSecurityDescriptor)->Revision == SECURITY_DESCRIPTOR_REVISION;
}

ZRAPI DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    if (!IsValidSecurityDescriptor(pSecurityDescriptor)) return 0;
    if (IsSelfRelative(pSecurityDescriptor)) {
        auto* rel = static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(pSecurityDescriptor);
        auto* base = static_cast<BYTE*>(pSecurityDescriptor);
        DWORD end = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
        // Takes the furthest end of any part instead of a sum, so gaps, shared parts and any order
        // work. With a 20-byte header, an owner of 12 bytes at 20 and a list of 28 bytes at 32,
        // the result is 60.
        auto grow = [&](DWORD off, DWORD len) { end = off && off + len > end ? off + len : end; };
        if (rel->Owner) grow(rel->Owner, SidLength(reinterpret_cast<SID*>(base + rel->Owner)));
        if (rel->Group) grow(rel->Group, SidLength(reinterpret_cast<SID*>(base + rel->Group)));
        if (rel->Sacl) grow(rel->Sacl, reinterpret_cast<ACL*>(base + rel->Sacl)->AclSize);
        if (rel->Dacl) grow(rel->Dacl, reinterpret_cast<ACL*>(base + rel->Dacl)->AclSize);
        return end;
    }
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    // For an absolute descriptor this is the size it would have once packed, so it starts from the
    // relative header. MakeSelfRelativeSD writes exactly this many bytes.
    DWORD len = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
    if (sd->Owner) len += SidLength(static_cast<SID*>(sd->Owner));
    if (sd->Group) len += SidLength(static_cast<SID*>(sd->Group));
    if (sd->Sacl) len += sd->Sacl->AclSize;
    if (sd->Dacl) len += sd->Dacl->AclSize;
    return len;
}

ZRAPI BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR pAbsoluteSecurityDescriptor,
                              PSECURITY_DESCRIPTOR pSelfRelativeSecurityDescriptor, LPDWORD lpdwBufferLength) {
    if (!IsValidSecurityDescriptor(pAbsoluteSecurityDescriptor) || !lpdwBufferLength ||
        IsSelfRelative(pAbsoluteSecurityDescriptor)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD need = GetSecurityDescriptorLength(pAbsoluteSecurityDescriptor);
    // A null or short buffer gets the needed size back through lpdwBufferLength, so a caller can
    // ask first and allocate after.
    if (!pSelfRelativeSecurityDescriptor || *lpdwBufferLength < need) {
        *lpdwBufferLength = need;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pAbsoluteSecurityDescriptor);
    auto* base = static_cast<BYTE*>(pSelfRelativeSecurityDescriptor);
    SECURITY_DESCRIPTOR_RELATIVE rel{};
    rel.Revision = sd->Revision;
    rel.Control = static_cast<WORD>(sd->Control | SE_SELF_RELATIVE);
    DWORD at = sizeof rel;
    // Appends a part at the running position and returns its offset. An absent part takes no room
    // and gets offset 0, which means absent in this form.
    auto put = [&](const void* part, DWORD len) {
        if (!part) return 0u;
        std::memcpy(base + at, part, len);
        DWORD off = at;
        at += len;
        return off;
    };
    // The parts are packed in this order. With no SACL, a DACL of 28 bytes and two SIDs of 12, the
    // offsets are 20, 48 and 60, and the total is 72.
    rel.Sacl = put(sd->Sacl, sd->Sacl ? sd->Sacl->AclSize : 0);
    rel.Dacl = put(sd->Dacl, sd->Dacl ? sd->Dacl->AclSize : 0);
    rel.Owner = put(sd->Owner, sd->Owner ? SidLength(static_cast<SID*>(sd->Owner)) : 0);
    rel.Group = put(sd->Group, sd->Group ? SidLength(static_cast<SID*>(sd->Group)) : 0);
    // Written last because the offsets are known only after the parts are placed; the first part
    // was put behind this space.
    std::memcpy(base, &rel, sizeof rel);
    *lpdwBufferLength = need;
    return TRUE;
}

// ---- Mappings ------------------------------------------------------------------------------------

namespace {

// One block as this process sees it, shared by its handles and views. The count starts at 1 for
// the handle about to be made, fd carries the lock that shows other processes the block is in use,
// and name is the key in MapState::names, empty for an unnamed block.
struct Mapping {
    int refs = 1;  // handles and views
    int fd = -1;
    size_t size = 0;
    std::u16string name;
};

// What this process knows of its blocks, guarded by lock. Views are found by their start address,
// with the block and the mapped length. Entries in security outlast their block, and open counts
// blocks rather than handles.
struct MapState {
    std::mutex lock;
    std::map<std::u16string, Mapping*> names;
    std::map<const void*, std::pair<Mapping*, size_t>> views;
    std::map<std::u16string, std::vector<BYTE>> security;  // what each creator passed, for tests
    DWORD open = 0;
};

MapState& State() {
    static MapState s;
    return s;
}

// The caller holds the state lock and gives up one reference. The last one destroys the block, so
// m must not be used afterwards.
void Unref(MapState& s, Mapping* m) {
    if (--m->refs > 0) return;
    if (!m->name.empty()) {
        auto it = s.names.find(m->name);
        // The entry is removed only if it still refers to this block, so another block listed
        // under the same name stays.
        if (it != s.names.end() && it->second == m) s.names.erase(it);
    }
    ::close(m->fd);  // drops the shared lock: this process no longer uses the block
    --s.open;
    delete m;
}

// Callback for the handle table. It takes the state lock itself, which is why code already holding
// that lock calls Unref directly.
BOOL CloseMapping(void* object) {
    auto& s = State();
    std::lock_guard g(s.lock);
    Unref(s, static_cast<Mapping*>(object));
    return TRUE;
}

DWORD MappingKind() {
    static DWORD kind = ZrRegisterHandleKind("mapping", CloseMapping);
    return kind;
}

using zr::sync::KeyOf;
using zr::sync::NameOf;

// Serialises the decision "does another process use this block" between processes.
struct CreationLock {
    int fd = -1;
    CreationLock() {
        std::string folder = zr::sync::ObjectFolder();
        if (folder.empty()) return;
        // Close-on-exec keeps a started program from inheriting the descriptor, which would hold
        // the lock beyond this object's life.
        fd = ::open((folder + "/mapping.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::flock(fd, LOCK_EX);
    }
    ~CreationLock() {
        // Closing the descriptor also gives up the flock, so no separate unlock is needed.
        if (fd >= 0) ::close(fd);
    }
};

// Brings either form of descriptor into the self-relative one, so that the stored bytes stand on
// their own without the caller's memory. With no valid descriptor an empty entry is stored,
// replacing what an earlier creator passed.
void RecordSecurity(MapState& s, const std::u16string& name, LPSECURITY_ATTRIBUTES sa) {
    std::vector<BYTE> bytes;
    if (sa && sa->lpSecurityDescriptor && IsValidSecurityDescriptor(sa->lpSecurityDescriptor)) {
        DWORD len = GetSecurityDescriptorLength(sa->lpSecurityDescriptor);
        bytes.resize(len);
        if (IsSelfRelative(sa->lpSecurityDescriptor))
            std::memcpy(bytes.data(), sa->lpSecurityDescriptor, len);
        else if (!MakeSelfRelativeSD(sa->lpSecurityDescriptor, bytes.data(), &len))
            bytes.clear();
    }
    s.security[name] = std::move(bytes);
}

// Takes over one reference that the caller has already counted, and drops it if no handle can be
// made. For a fresh block that also closes its file.
HANDLE NewHandle(MapState& s, Mapping* m) {
    HANDLE h = ZrNewHandle(MappingKind(), m);
    if (!h) Unref(s, m);
    return h;
}

// The file behind a named block, the same for every process under the root; -1 on failure.
int OpenNamedFile(const std::u16string& name, int flags) {
    std::string folder = zr::sync::ObjectFolder();
    return folder.empty() ? -1
                          : ::open((folder + "/mapping." + zr::sync::ObjectFileName(name.c_str())).c_str(), flags,
                                   0600);
}

// A handle to a new open block over fd, listed under key unless it is unnamed (empty key). Its
// size is the file's, or fallbackSize when that cannot be read.
HANDLE AddMapping(MapState& s, int fd, size_t fallbackSize, std::u16string key) {
    auto* m = new Mapping();
    m->fd = fd;
    struct stat st {};
    // The file decides, because a block that another process created may have a different size
    // from the one asked for here.
    m->size = ::fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) : fallbackSize;
    m->name = std::move(key);
    if (!m->name.empty()) s.names[m->name] = m;
    ++s.open;
    return NewHandle(s, m);
}

}  // namespace

ZRAPI HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
    size_t size = (static_cast<size_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    // The low byte holds the page protection; section flags such as SEC_COMMIT lie above it and
    // are ignored.
    DWORD protect = flProtect & 0xFF;
    // Blocks backed by a real file are not supported: hFile must be INVALID_HANDLE_VALUE, which
    // stands for the paging file.
    if (hFile != INVALID_HANDLE_VALUE || size == 0 || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Registers the handle kind before the state lock is taken, so that registration does not run
    // under it.
    MappingKind();
    auto& s = State();
    std::lock_guard g(s.lock);
    bool named = lpName && *lpName;
    std::u16string name = named ? NameOf(lpName) : std::u16string();
    if (named) {
        // Recorded even when the block turns out to exist, so the entry reflects the latest create
        // call.
        RecordSecurity(s, KeyOf(name), lpFileMappingAttributes);
        auto it = s.names.find(KeyOf(name));
        // This process already has the block open, so the new handle shares it and the requested
        // size has no effect.
        if (it != s.names.end()) {
            ++it->second->refs;
            HANDLE h = NewHandle(s, it->second);
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
    }
    bool existed = false;
    int fd;
    if (named) {
        // Held until the shared lock is in place. Otherwise another process could look between the
        // test and the downgrade, find no user and empty the block.
        CreationLock creation;
        fd = OpenNamedFile(name, O_RDWR | O_CREAT | O_CLOEXEC);
        if (fd >= 0) {
            // Users of a block keep a shared lock, so failing to get the exclusive one without
            // waiting means that another process has it open.
            existed = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            // Cutting the file to 0 drops what an earlier block left behind, and growing it again
            // yields zero bytes.
            if (!existed && (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
                ::close(fd);
                fd = -1;
            }
            // Turns the exclusive lock into a shared one, or joins the other users. Either way,
            // the block counts as in use until Unref closes the descriptor.
            if (fd >= 0) ::flock(fd, LOCK_SH);
        }
    } else {
        // An unnamed block needs no file that others can find, and its memory goes away with the
        // last descriptor and view.
        fd = ::memfd_create("zr-mapping", MFD_CLOEXEC);
        if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE h = AddMapping(s, fd, size, named ? KeyOf(name) : std::u16string());
    // The caller gets a handle in both cases, and the last error is the only sign of whether the
    // block is new.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

ZRAPI HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR lpName) {
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    MappingKind();
    auto& s = State();
    std::lock_guard g(s.lock);
    std::u16string name = NameOf(lpName);
    auto it = s.names.find(KeyOf(name));
    if (it != s.names.end()) {
        ++it->second->refs;
        return NewHandle(s, it->second);
    }
    CreationLock creation;
    // No O_CREAT here: opening must not bring a block into being. A file left over from an earlier
    // block can still be found, which is why the lock test follows.
    int fd = OpenNamedFile(name, O_RDWR | O_CLOEXEC);
    // Present only while another process holds it.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    ::flock(fd, LOCK_SH);
    // The caller did not name a size, so it is read from the file.
    return AddMapping(s, fd, 0, KeyOf(name));
}

ZRAPI LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                           DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
    auto* m = static_cast<Mapping*>(ZrHandleObject(hFileMappingObject, MappingKind()));
    if (!m) return nullptr;
    size_t offset = (static_cast<size_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    auto& s = State();
    std::lock_guard g(s.lock);
    // Offsets must be multiples of 64 KiB. The offset is compared with the size first, so the
    // subtraction cannot wrap: in a block of 0x20000 bytes, offset 0x10000 allows at most 0x10000.
    if (offset % 65536 != 0 || offset > m->size || dwNumberOfBytesToMap > m->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Zero asks for everything from the offset to the end of the block.
    size_t len = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : m->size - offset;
    int prot = (dwDesiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) || dwDesiredAccess == FILE_MAP_ALL_ACCESS
                   ? PROT_READ | PROT_WRITE
                   : PROT_READ;
    // Copy access by itself gives a private view, whose writes do not reach the block; other
    // access values share it.
    int flags = (dwDesiredAccess == FILE_MAP_COPY) ? MAP_PRIVATE : MAP_SHARED;
    void* p = ::mmap(nullptr, len, prot, flags, m->fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ++m->refs;  // a view keeps the block alive after its handle is closed, as on Windows
    s.views[p] = {m, len};
    return p;
}

ZRAPI BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
    auto& s = State();
    std::lock_guard g(s.lock);
    // Views are found by the exact address MapViewOfFile returned; an address inside a view is
    // refused.
    auto it = s.views.find(lpBaseAddress);
    if (it == s.views.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    ::munmap(const_cast<void*>(it->first), it->second.second);
    // Read before the erase, which makes the iterator unusable. Unref comes last, as it may delete
    // the block.
    Mapping* m = it->second.first;
    s.views.erase(it);
    Unref(s, m);
    return TRUE;
}

ZRAPI DWORD ZrGetMappingSecurity(LPCWSTR lpName, LPVOID pBuffer, DWORD cbBuffer) {
    if (!lpName) return 0;
    auto& s = State();
    std::lock_guard g(s.lock);
    auto it = s.security.find(KeyOf(NameOf(lpName)));
    if (it == s.security.end()) return 0;
    DWORD len = static_cast<DWORD>(it->second.size());
    // Copies what fits but returns the full length, so a call with a null buffer serves to ask for
    // the size. The result is 0 both for an unknown name and for a creator that passed no
    // descriptor.
    if (pBuffer) std::memcpy(pBuffer, it->second.data(), len < cbBuffer ? len : cbBuffer);
    return len;
}

ZRAPI DWORD ZrOpenMappingCount(void) {
    auto& s = State();
    std::lock_guard g(s.lock);
    // Covers blocks open in this process. Several handles and views of one block count once.
    return s.open;
}
