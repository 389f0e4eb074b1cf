// The file calls over the virtual paths: handles with Windows share modes between the handles of
// this process, creation modes, attributes and directory searches.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "zr/devhook.h"
#include "zr/error.h"
#include "zr/files.h"
#include "zr/security.h"
#include "zr/handles.h"
#include "zr/registry.h"

namespace {

// Implements the Windows file calls on top of POSIX ones: each path is resolved to a real Linux
// path, and errno values are turned into Windows error codes. CreateFileW puts a FileObject behind
// the handle and also lists it in g_open, where later opens, deletes, moves and copies look for
// share-mode conflicts; closeFile takes it out again. Searches work on a sorted snapshot of names,
// and delayed moves wait in the registry until ZrRunPendingFileRenames carries them out. Disk
// space, file security and open counts are kept as in-memory state that tests can set or read,
// guarded by the same g_filesLock as the open list.
constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kFileAppendData = 0x0004;
// Attributes Linux cannot keep in the mode bits travel in an extended attribute.
constexpr char kAttrXattr[] = "user.zr.attributes";
// FILE_ATTRIBUTE_READONLY is absent on purpose: it is kept in the write permission bits, and
// storing it twice would let the two copies disagree.
constexpr DWORD kStoredAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

// State of one successful CreateFileW. The handle owns the object; g_open holds a plain pointer to
// it that must be removed before it is freed.
struct FileObject {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    // The FILE_SHARE_ bits this opener granted to others, tested against each later opener.
    DWORD share = 0;
    // Device and inode identify the file itself, so two handles conflict even when they were
    // opened through different names.
    dev_t dev = 0;
    ino_t ino = 0;
    std::u16string path;  // full Windows path
    std::string real;
    bool deleteOnClose = false;
};

// A search holds a fixed list of names, so files created or deleted during the search do not shift
// what comes next.
struct FindObject {
    std::vector<std::string> names;  // real entry names, in the order they are handed out
    std::string dir;
    size_t next = 0;
};

// Not recursive. countOpen and deleteBarred take it themselves and must not be called with it
// held, while shareConflict, securityOf and securityFor expect the caller to hold it.
std::mutex g_filesLock;
std::vector<FileObject*> g_open;  // guarded by g_filesLock

// Test-side state of the disk and of file security (guarded by g_filesLock).
ULONGLONG g_diskFree = ~0ull;
// A bit set here makes SetFileSecurityW refuse any call that includes that part.
SECURITY_INFORMATION g_refusedSecurity = 0;
// What SetFileSecurityW set on a file, by its full Windows path.
struct FileSecurity {
    std::u16string path;
    DWORD parts = 0;            // SECURITY_INFORMATION parts set so far
    std::vector<BYTE> owner;    // the owner's SID
    bool daclPresent = false;
    std::vector<BYTE> dacl;     // the access list (empty with daclPresent: a null DACL)
    bool ownedByOther = false;  // the access list may not be set until the owner is
};
std::vector<FileSecurity> g_securitySet;
std::vector<std::pair<std::u16string, DWORD>> g_openCounts;   // full Windows path, CreateFileW calls

constexpr char16_t kSessionManager[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char16_t kPendingRenames[] = u"PendingFileRenameOperations";

// Declared ahead because fileKind needs its address before the body appears.
BOOL closeFile(void* object);
BOOL closeFind(void* object) {
    delete static_cast<FindObject*>(object);
    return TRUE;
}

DWORD fileKind() {
    static DWORD kind = ZrRegisterHandleKind("file", closeFile);
    return kind;
}
DWORD findKind() {
    static DWORD kind = ZrRegisterHandleKind("find", closeFind);
    return kind;
}

// The object leaves g_open under the lock before it is deleted; otherwise shareConflict in another
// thread could read freed memory.
BOOL closeFile(void* object) {
    auto* f = static_cast<FileObject*>(object);
    {
        std::lock_guard<std::mutex> g(g_filesLock);
        std::erase(g_open, f);
        // The name goes while the descriptor is still open, which Linux allows: the contents live
        // on until the last descriptor for the file is closed.
        if (f->deleteOnClose) unlink(f->real.c_str());
    }
    if (f->fd >= 0) ::close(f->fd);
    delete f;
    return TRUE;
}

FileObject* fileOf(HANDLE h) { return static_cast<FileObject*>(ZrHandleObject(h, fileKind())); }

// Where an overlapped read or write starts; without one it goes on from the file pointer.
off_t offsetOf(const OVERLAPPED* o) {
    // Joins the two halves: OffsetHigh 1 and Offset 0x10 give 0x100000010. The 0 returned without
    // an OVERLAPPED is not used, since the callers then read or write at the file pointer.
    return o ? static_cast<off_t>((static_cast<uint64_t>(o->OffsetHigh) << 32) | o->Offset) : 0;
}

// Lets a caller set the error and leave in one statement. FALSE converts to false, so bool helpers
// use it as well.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Pass errno in before making another call that could change it. EEXIST becomes ERROR_FILE_EXISTS,
// so CreateDirectoryW picks out that case itself to report ERROR_ALREADY_EXISTS.
DWORD errnoToError(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_GEN_FAILURE;
    }
}

std::string parentOf(const std::string& real) {
    size_t slash = real.rfind('/');
    return slash == std::string::npos ? std::string(".") : real.substr(0, slash);
}

// Uses stat, so a link to a directory counts as a directory.
bool isDir(const std::string& real) {
    struct stat st {};
    return stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error for a name that does not exist: its folder missing is a different error on Windows.
DWORD missingError(const std::string& real) { return isDir(parentOf(real)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

// Resolves a Windows path for a call that changes it; refused paths fail here.
bool resolveForChange(LPCWSTR path, std::string& real) {
    // Checks for null first, then for refusal, then resolves. On false the last error is set here
    // or left by ZrResolvePath, and callers just return.
    if (path == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (ZrPathRefused(path)) return fail(ERROR_ACCESS_DENIED);
    return ZrResolvePath(path, real);
}

// Directories get no stored attributes. A file whose extended attribute is absent or has another
// size counts as having the archive bit.
DWORD attributesOf(const std::string& real, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | ((st.st_mode & S_IWUSR) ? 0 : FILE_ATTRIBUTE_READONLY);
    DWORD stored = FILE_ATTRIBUTE_ARCHIVE;
    DWORD fromXattr = 0;
    if (getxattr(real.c_str(), kAttrXattr, &fromXattr, sizeof fromXattr) == sizeof fromXattr)
        stored = fromXattr & kStoredAttributes;
    DWORD attrs = stored | ((st.st_mode & S_IWUSR) ? 0 : FILE_ATTRIBUTE_READONLY);
    // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it appears just when nothing else is set,
    // as for a writable file whose stored value is 0.
    return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

// Looks at the owner's write bit alone; group and other bits do not matter here.
bool isReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

void storeAttributes(const std::string& real, DWORD attrs) {
    struct stat st {};
    if (stat(real.c_str(), &st) != 0) return;
    mode_t mode = st.st_mode & 07777;
    // Read-only clears all three write bits, so 0644 becomes 0444. Clearing read-only gives the
    // owner write access, and group and others too where they can read: for 0444, (0044 >> 1) is
    // 0022, and with 0200 the result is 0666.
    mode = (attrs & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222u) : (mode | S_IWUSR | ((mode & 0044u) >> 1));
    chmod(real.c_str(), mode);
    if (!S_ISDIR(st.st_mode)) {
        DWORD stored = attrs & kStoredAttributes;
        setxattr(real.c_str(), kAttrXattr, &stored, sizeof stored, 0);  // best effort: not every file system keeps them
    }
}

FILETIME toFileTime(const struct timespec& ts) {
    constexpr uint64_t kEpochDiff = 11644473600ull;  // seconds from 1601 to 1970
    // Windows counts 100-nanosecond steps from 1601. One second and 500 nanoseconds after 1970
    // gives 11644473601 * 10000000 + 5 = 116444736010000005, which is then split into two 32-bit
    // halves.
    uint64_t t = (static_cast<uint64_t>(ts.tv_sec) + kEpochDiff) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Whether a new opener with this access and share mode conflicts with the open handles of the
// file (g_filesLock held).
// Handles without data access take no part in sharing, on either side.
bool shareConflict(dev_t dev, ino_t ino, bool read, bool write, bool del, DWORD share) {
    if (!read && !write && !del) return false;
    for (const FileObject* f : g_open) {
        if (f->dev != dev || f->ino != ino || !(f->canRead || f->canWrite)) continue;
        // First direction: what the new opener wants must have been granted by the existing
        // handle. A handle opened with only FILE_SHARE_READ therefore stops a new writer.
        if (read && !(f->share & FILE_SHARE_READ)) return true;
        if (write && !(f->share & FILE_SHARE_WRITE)) return true;
        if (del && !(f->share & FILE_SHARE_DELETE)) return true;
        // Second direction: the new opener must grant what the existing handle already does. With
        // share mode 0 it fails against any open reader or writer.
        if (f->canRead && !(share & FILE_SHARE_READ)) return true;
        if (f->canWrite && !(share & FILE_SHARE_WRITE)) return true;
    }
    return false;
}

// Whether deleting or renaming the file is barred by a handle without FILE_SHARE_DELETE.
bool deleteBarred(const std::string& real) {
    // A file that cannot be found is not barred, and the caller's own checks report it. Passing
    // every share bit for the new side leaves the existing handles' FILE_SHARE_DELETE as the one
    // thing that can conflict.
    struct stat st {};
    if (stat(real.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> g(g_filesLock);
    return shareConflict(st.st_dev, st.st_ino, false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// Creates or overwrites the target and sets the last error on failure. It takes no lock, so it can
// be called with g_filesLock held, as CreateFileW and CopyFileW do.
bool copyContents(const std::string& from, const std::string& to, mode_t mode) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(errnoToError(errno));
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        // The error is converted before close, which may overwrite errno.
        DWORD e = errnoToError(errno);
        ::close(in);
        return fail(e);
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        // A short write counts as a failure too; the partial target is then removed below, so no
        // truncated copy stays behind.
        if (n < 0 || ::write(out, buf, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    // A copy keeps the source's last-write time, as on Windows: installers compare it.
    struct stat source {};
    if (ok && fstat(in, &source) == 0) {
        // Set after the last write, because each write moves the modification time forward. The
        // chmod below changes only the inode change time.
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        futimens(out, times);
    }
    ::close(in);
    ::close(out);
    if (!ok) {
        unlink(to.c_str());
        return fail(ERROR_WRITE_FAULT);
    }
    // The source's mode is applied at the end, past the umask that limited the 0666 used in open.
    // Applied earlier, a read-only mode would also stand in the way of anything opening the target
    // to write.
    chmod(to.c_str(), mode & 07777);
    DWORD stored = 0;
    if (getxattr(from.c_str(), kAttrXattr, &stored, sizeof stored) == sizeof stored)
        setxattr(to.c_str(), kAttrXattr, &stored, sizeof stored, 0);
    return true;
}

}  // namespace

// Removes the link at real so that a later change cannot reach the file it points to. True means
// there was nothing to detach or that it worked; a path that does not exist also counts as nothing
// to detach. With keepContent, a link to a file becomes a private copy of that file.
bool ZrDetachLink(const std::string& real, bool keepContent) {
    struct stat st {};
    if (lstat(real.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    struct stat target {};
    if (!keepContent || stat(real.c_str(), &target) != 0 || S_ISDIR(target.st_mode)) return unlink(real.c_str()) == 0;
    // The copy is made next to the link, so both are on one file system and rename can swap it in
    // as a single step. rename replaces the link itself, not its target.
    std::string temp = real + ".zrcopy";
    if (!copyContents(real, temp, target.st_mode)) return false;
    return rename(temp.c_str(), real.c_str()) == 0;
}

namespace {

bool wildMatch(std::u16string_view pattern, std::u16string_view name) {
    // Both patterns match everything, including names without a dot.
    if (pattern == u"*" || pattern == u"*.*") return true;
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || zr::FoldNameChar(pattern[p]) == zr::FoldNameChar(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // Remembers the star and first lets it match nothing. Only the latest star is kept,
            // because retrying that one is enough to find a match.
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            // On a mismatch the last star takes one more character and matching restarts after it.
            // For "a*c" and "abcc", the star first covers "b" and the first c matches; one
            // character is left, so the star grows to "bc" and the last c ends the match.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // "name.*" also matches a name without an extension, as on Windows.
    if (p + 2 == pattern.size() && pattern[p] == u'.' && pattern[p + 1] == u'*') return true;
    return p == pattern.size();
}

void fillFindData(const std::string& dir, const std::string& name, LPWIN32_FIND_DATAW data) {
    *data = WIN32_FIND_DATAW{};
    std::string real = dir + "/" + name;
    struct stat st {};
    // When stat fails, as for a dangling link or a file deleted since the search began, the name
    // is still reported, with attributes, times and size all zero.
    if (stat(real.c_str(), &st) == 0) {
        data->dwFileAttributes = attributesOf(real, st);
        // struct stat carries no creation time, so the inode change time stands in; a chmod or
        // rename can therefore move it.
        data->ftCreationTime = toFileTime(st.st_ctim);
        data->ftLastAccessTime = toFileTime(st.st_atim);
        data->ftLastWriteTime = toFileTime(st.st_mtim);
        if (!S_ISDIR(st.st_mode)) {
            data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
            data->nFileSizeLow = static_cast<DWORD>(st.st_size);
        }
    }
    std::u16string wide = zr::PathWide(name);
    // cFileName holds MAX_PATH units with the NUL, so longer names are cut.
    size_t n = std::min<size_t>(wide.size(), MAX_PATH - 1);
    std::copy(wide.begin(), wide.begin() + static_cast<long>(n), data->cFileName);
    data->cFileName[n] = 0;
}

// Counts a CreateFileW call on a file for ZrFileOpenCount.
void countOpen(const std::u16string& full) {
    // Keeps one entry per path, compared with NamesEqual, in the spelling of the first open. It
    // locks g_filesLock, so CreateFileW calls it before taking the lock itself.
    std::lock_guard<std::mutex> g(g_filesLock);
    for (auto& [path, count] : g_openCounts) {
        if (zr::NamesEqual(path, full)) {
            ++count;
            return;
        }
    }
    g_openCounts.emplace_back(full, 1);
}

}  // namespace

// Checks the arguments and path first, then existence, creation mode, read-only state and sharing,
// and opens the real file last. The order decides which error a caller sees when several would
// apply. Failure is INVALID_HANDLE_VALUE, not null.
ZRAPI HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    // Device stand-ins (USB ports and pipes) claim their own names first.
    if (HANDLE device; ZrDeviceOpen(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                                    dwFlagsAndAttributes, &device))
        return device;
    (void)lpSecurityAttributes;
    (void)hTemplateFile;
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The write test includes append access, and GENERIC_ALL sets both flags. With neither flag
    // the handle is for queries such as size or time, and ReadFile and WriteFile refuse it.
    bool read = (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | kFileReadData)) != 0;
    bool write = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData)) != 0;
    if (dwCreationDisposition == TRUNCATE_EXISTING && !write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string full;
    std::string real;
    if (lpFileName == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!ZrFullWindowsPath(lpFileName, full) || !ZrResolvePath(full.c_str(), real)) return INVALID_HANDLE_VALUE;
    // Counted before the remaining checks, so opens that go on to fail are included in
    // ZrFileOpenCount.
    countOpen(full);
    bool creates = dwCreationDisposition != OPEN_EXISTING;
    // Any mode but OPEN_EXISTING may create or empty a file, so a refused path stops those even
    // when only read access is asked for.
    if ((write || creates) && ZrPathRefused(full.c_str())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    // Held until the new object is in g_open. Releasing it after the share check would let two
    // threads both pass and open the file in modes that exclude each other.
    std::lock_guard<std::mutex> g(g_filesLock);
    struct stat st {};
    bool exists = stat(real.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists && !isDir(parentOf(real))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (exists && dwCreationDisposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists && (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Emptying a file is a change even without write access, so it counts as writing in the
    // read-only and sharing checks below.
    bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    if (exists && isReadOnly(st) && (write || truncates)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (exists && shareConflict(st.st_dev, st.st_ino, read, write || truncates, false, dwShareMode)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }

    if (exists && (write || truncates) && !ZrDetachLink(real, !truncates)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (!exists) flags |= O_CREAT | (dwCreationDisposition == CREATE_NEW ? O_EXCL : 0);
    if (exists && truncates) flags |= O_TRUNC;
    int fd = ::open(real.c_str(), flags, 0666);
    // A mode that empties the file may come without write access. If the read-only open is
    // refused, it is tried once more for reading and writing; canWrite stays false, so WriteFile
    // still refuses the handle.
    if (fd < 0 && truncates && !write) fd = ::open(real.c_str(), (flags & ~O_ACCMODE) | O_RDWR, 0666);
    if (fd < 0) {
        SetLastError(errnoToError(errno));
        return INVALID_HANDLE_VALUE;
    }
    // Identity is read from the open descriptor rather than from the earlier stat, which has
    // nothing for a new file and an outdated inode if a link was replaced by a copy.
    struct stat opened {};
    fstat(fd, &opened);
    if (!exists) {
        // The attributes passed in apply to a newly created file only; an existing one keeps its
        // own. Changing the mode to 0444 after opening does not take write access from this
        // descriptor.
        DWORD attrs = dwFlagsAndAttributes & (kStoredAttributes | FILE_ATTRIBUTE_READONLY);
        if (attrs & FILE_ATTRIBUTE_READONLY) fchmod(fd, 0444);
        DWORD stored = (attrs & kStoredAttributes) | FILE_ATTRIBUTE_ARCHIVE;
        fsetxattr(fd, kAttrXattr, &stored, sizeof stored, 0);
    }

    auto* f = new FileObject;
    f->fd = fd;
    f->canRead = read;
    f->canWrite = write;
    f->share = dwShareMode;
    f->dev = opened.st_dev;
    f->ino = opened.st_ino;
    f->path = full;
    f->real = real;
    f->deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    g_open.push_back(f);
    HANDLE h = ZrNewHandle(fileKind(), f);
    // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file but report ERROR_ALREADY_EXISTS,
    // so callers can tell an old file from a new one by the last error.
    bool existed = exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

ZRAPI BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                    LPOVERLAPPED lpOverlapped) {
    if (BOOL r; ZrDeviceRead(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped, &r)) return r;
    // Zeroed before the checks, so a failed call never leaves the caller's old count in place.
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    FileObject* f = fileOf(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (!f->canRead) return fail(ERROR_ACCESS_DENIED);
    if (lpBuffer == nullptr && nNumberOfBytesToRead > 0) return fail(ERROR_NOACCESS);
    DWORD done = 0;
    const off_t offset = offsetOf(lpOverlapped);
    // Repeats until the request is filled or the file ends. Asking for 10 bytes with 6 left
    // returns TRUE and a count of 6; at the end it is TRUE with 0, which is how callers notice the
    // end of the file.
    while (done < nNumberOfBytesToRead) {
        // pread takes its own offset and leaves the file pointer where it was, while read moves it
        // along.
        ssize_t n = lpOverlapped ? ::pread(f->fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done, offset + done)
                                 : ::read(f->fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(ERROR_READ_FAULT);
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    if (lpOverlapped) lpOverlapped->InternalHigh = done;
    return TRUE;
}

ZRAPI BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                     LPOVERLAPPED lpOverlapped) {
    if (BOOL r; ZrDeviceWrite(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped, &r))
        return r;
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    FileObject* f = fileOf(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
    // Tested on each write and not just at the open, so a path that becomes refused while the
    // handle is open stops further writes.
    if (ZrPathRefused(f->path.c_str())) return fail(ERROR_ACCESS_DENIED);
    // Asked once per call, whatever the number of bytes or passes of the loop; a no is reported as
    // a full disk.
    if (!ZrTakeFileWrite()) return fail(ERROR_DISK_FULL);
    if (lpBuffer == nullptr && nNumberOfBytesToWrite > 0) return fail(ERROR_NOACCESS);
    DWORD done = 0;
    const off_t offset = offsetOf(lpOverlapped);
    while (done < nNumberOfBytesToWrite) {
        const char* from = static_cast<const char*>(lpBuffer) + done;
        ssize_t n = lpOverlapped ? ::pwrite(f->fd, from, nNumberOfBytesToWrite - done, offset + done)
                                 : ::write(f->fd, from, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero result ends the loop as well, since repeating it might never finish. The bytes
        // written so far are reported along with the failure.
        if (n <= 0) {
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return fail(n < 0 && errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    if (lpOverlapped) lpOverlapped->InternalHigh = done;
    return TRUE;
}

ZRAPI DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    FileObject* f = fileOf(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part the low half is unsigned: high 0 and low -1 mean 4294967295 forward.
    // Without one the low half is signed, and -1 means one byte back. The casts through uint32_t
    // keep the low half's sign from filling the upper bits.
    int64_t distance = lpDistanceToMoveHigh
                           ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                  static_cast<uint32_t>(lDistanceToMove))
                           : static_cast<int64_t>(lDistanceToMove);
    int64_t base = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        base = ::lseek(f->fd, 0, SEEK_CUR);
    } else if (dwMoveMethod == FILE_END) {
        struct stat st {};
        fstat(f->fd, &st);
        base = st.st_size;
    } else if (dwMoveMethod != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = base + distance;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a place for the high half, the result must fit in 32 bits and differ from
    // 0xFFFFFFFF, which is INVALID_SET_FILE_POINTER. Hence 0xFFFFFFFE is the largest position
    // allowed.
    if (!lpDistanceToMoveHigh && target > 0xFFFFFFFEll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    ::lseek(f->fd, static_cast<off_t>(target), SEEK_SET);
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    // With a high part, 0xFFFFFFFF can be a real low half. Clearing the last error lets the caller
    // tell that from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(target);
}

// Cuts the file at the current file pointer, or extends it with zeros when the pointer lies past
// the end. Callers set the position with SetFilePointer first.
ZRAPI BOOL SetEndOfFile(HANDLE hFile) {
    FileObject* f = fileOf(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
    off_t here = ::lseek(f->fd, 0, SEEK_CUR);
    if (::ftruncate(f->fd, here) != 0) return fail(errnoToError(errno));
    return TRUE;
}

ZRAPI DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    FileObject* f = fileOf(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat st {};
    fstat(f->fd, &st);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE, so success is marked by a
    // cleared last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

ZRAPI BOOL FlushFileBuffers(HANDLE hFile) {
    FileObject* f = fileOf(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
    return TRUE;  // writes go straight to the file; nothing is held back here
}

ZRAPI DWORD GetFileType(HANDLE hFile) {
    if (!fileOf(hFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    return FILE_TYPE_DISK;
}

ZRAPI BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                       LPFILETIME lpLastWriteTime) {
    FileObject* f = fileOf(hFile);
    if (!f) return fail(ERROR_INVALID_HANDLE);
    struct stat st {};
    fstat(f->fd, &st);
    if (lpCreationTime) *lpCreationTime = toFileTime(st.st_ctim);
    if (lpLastAccessTime) *lpLastAccessTime = toFileTime(st.st_atim);
    if (lpLastWriteTime) *lpLastWriteTime = toFileTime(st.st_mtim);
    return TRUE;
}

ZRAPI BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    (void)lpSecurityAttributes;
    std::string real;
    if (!resolveForChange(lpPathName, real)) return FALSE;
    struct stat st {};
    // lstat does not follow links, so even a dangling link occupies the name.
    if (lstat(real.c_str(), &st) == 0) return fail(ERROR_ALREADY_EXISTS);
    if (!isDir(parentOf(real))) return fail(ERROR_PATH_NOT_FOUND);
    // EEXIST can still come up when something creates the name between the check and mkdir; it
    // gets the same error as the check above.
    if (mkdir(real.c_str(), 0777) != 0) return fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : errnoToError(errno));
    return TRUE;
}

ZRAPI BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
    std::string real;
    if (!resolveForChange(lpPathName, real)) return FALSE;
    struct stat st {};
    if (lstat(real.c_str(), &st) != 0) return fail(missingError(real));
    // A link to a directory is not itself a directory to lstat, so it ends here and the linked
    // folder is untouched.
    if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
    if (rmdir(real.c_str()) != 0) return fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : errnoToError(errno));
    return TRUE;
}

ZRAPI BOOL DeleteFileW(LPCWSTR lpFileName) {
    std::string real;
    if (!resolveForChange(lpFileName, real)) return FALSE;
    struct stat st {};
    if (lstat(real.c_str(), &st) != 0) return fail(missingError(real));
    if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    // The mode of a link says nothing about the file behind it, so the read-only test skips links;
    // unlink removes just the link.
    if (!S_ISLNK(st.st_mode) && isReadOnly(st)) return fail(ERROR_ACCESS_DENIED);
    // Linux would remove the name of an open file without complaint, so the Windows sharing rule
    // has to be checked first.
    if (deleteBarred(real)) return fail(ERROR_SHARING_VIOLATION);
    if (unlink(real.c_str()) != 0) return fail(errnoToError(errno));
    return TRUE;
}

ZRAPI BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    std::string from, to;
    if (lpExistingFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (!ZrResolvePath(lpExistingFileName, from)) return FALSE;
    if (!resolveForChange(lpNewFileName, to)) return FALSE;
    struct stat src {};
    if (stat(from.c_str(), &src) != 0) return fail(missingError(from));
    if (S_ISDIR(src.st_mode)) return fail(ERROR_ACCESS_DENIED);
    // Held for the whole copy, which keeps CreateFileW from opening either file halfway through,
    // but also makes other opens wait for a large copy.
    std::lock_guard<std::mutex> g(g_filesLock);
    // The copy acts as a reader that shares reading only, so a source that some handle has open
    // for writing cannot be copied.
    if (shareConflict(src.st_dev, src.st_ino, true, false, false, FILE_SHARE_READ)) return fail(ERROR_SHARING_VIOLATION);
    struct stat dst {};
    if (stat(to.c_str(), &dst) == 0) {
        if (bFailIfExists) return fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(dst.st_mode) || isReadOnly(dst)) return fail(ERROR_ACCESS_DENIED);
        // Two names for one file, through a link for example. Opening the target would empty it,
        // and with it the source, before anything was read.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return fail(ERROR_SHARING_VIOLATION);
        // Share mode 0 means that any handle with data access to the target stops the copy.
        if (shareConflict(dst.st_dev, dst.st_ino, false, true, false, 0)) return fail(ERROR_SHARING_VIOLATION);
        if (!ZrDetachLink(to, false)) return fail(ERROR_ACCESS_DENIED);
    } else if (!isDir(parentOf(to))) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    return copyContents(from, to, src.st_mode) ? TRUE : FALSE;
}

namespace {
// Records a move for the next start of the machine, as Windows does: pairs of "\??\source" and
// "\??\target" ("!" in front when the target is replaced, empty to delete) in a REG_MULTI_SZ.
BOOL scheduleMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    // Full paths are recorded because the current directory may be another one when the list is
    // run.
    std::u16string source, target;
    if (!ZrFullWindowsPath(from, source)) return FALSE;
    if (to && !ZrFullWindowsPath(to, target)) return FALSE;
    HKEY key = nullptr;
    LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                             &key, nullptr);
    if (e != ERROR_SUCCESS) return fail(static_cast<DWORD>(e));
    std::u16string list;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, kPendingRenames, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
        // The first query gives the size in bytes, the second fetches the text. Dropping the
        // list's closing NUL afterwards lets the new pair follow the old ones; left in, it would
        // read as the end of the list.
        list.resize(size / 2);
        RegQueryValueExW(key, kPendingRenames, nullptr, &type, reinterpret_cast<LPBYTE>(list.data()), &size);
        // Every entry ends in a NUL and the list in one more; an empty target is an entry too.
        if (!list.empty() && list.back() == 0) list.pop_back();
    }
    list += u"\\??\\" + source + u'\0';
    if (to) list += std::u16string((flags & MOVEFILE_REPLACE_EXISTING) ? u"!" : u"") + u"\\??\\" + target;
    list += u'\0';
    list += u'\0';
    e = RegSetValueExW(key, kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                       static_cast<DWORD>(list.size() * 2));
    RegCloseKey(key);
    return e == ERROR_SUCCESS ? TRUE : fail(static_cast<DWORD>(e));
}
}  // namespace

ZRAPI BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    std::string from, to;
    if (!resolveForChange(lpExistingFileName, from)) return FALSE;
    // Both paths are tested for refusal now, but nothing is moved and the source need not exist
    // yet. A null target is accepted only here and means deletion.
    if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        if (lpNewFileName && !resolveForChange(lpNewFileName, to)) return FALSE;
        return scheduleMove(lpExistingFileName, lpNewFileName, dwFlags);
    }
    if (lpNewFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (!resolveForChange(lpNewFileName, to)) return FALSE;
    struct stat src {};
    if (lstat(from.c_str(), &src) != 0) return fail(missingError(from));
    if (deleteBarred(from)) return fail(ERROR_SHARING_VIOLATION);
    struct stat dst {};
    bool sameFile = false;
    if (lstat(to.c_str(), &dst) == 0) {
        // The same device and inode under both names: this is a rename of a file to itself, so
        // neither the replace flag nor the target checks apply.
        sameFile = dst.st_dev == src.st_dev && dst.st_ino == src.st_ino;
        if (!sameFile) {
            if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return fail(ERROR_ALREADY_EXISTS);
            if (S_ISDIR(dst.st_mode) || isReadOnly(dst)) return fail(ERROR_ACCESS_DENIED);
            if (deleteBarred(to)) return fail(ERROR_SHARING_VIOLATION);
        }
    } else if (!isDir(parentOf(to))) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    if (sameFile) {
        // Only the case of the name changes: the new name is taken as written.
        std::u16string full;
        ZrFullWindowsPath(lpNewFileName, full);
        to = parentOf(to) + "/" + zr::PathUtf8(full.substr(full.rfind(u'\\') + 1));
    }
    if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
    // rename cannot cross file systems. A file is then copied and the original removed, if the
    // caller allowed it; directories fail with ERROR_NOT_SAME_DEVICE.
    if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(src.st_mode)) {
        if (!copyContents(from, to, src.st_mode)) return FALSE;
        unlink(from.c_str());
        return TRUE;
    }
    return fail(errno == EXDEV ? ERROR_NOT_SAME_DEVICE : errnoToError(errno));
}

// Without MOVEFILE_REPLACE_EXISTING, an existing target other than the source itself makes the
// move fail.
ZRAPI BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

ZRAPI DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    std::string real;
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (!ZrResolvePath(lpFileName, real)) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (stat(real.c_str(), &st) != 0) {
        SetLastError(missingError(real));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(real, st);
}

ZRAPI BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    std::string real;
    if (!resolveForChange(lpFileName, real)) return FALSE;
    struct stat st {};
    if (stat(real.c_str(), &st) != 0) return fail(missingError(real));
    // A link to a file becomes a copy first, so the new attributes land on that copy and the file
    // behind the link keeps its own.
    if (!ZrDetachLink(real, true)) return fail(ERROR_ACCESS_DENIED);
    storeAttributes(real, dwFileAttributes);
    return TRUE;
}

ZRAPI BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
    if (fInfoLevelId != GetFileExInfoStandard || lpFileInformation == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::string real;
    if (lpFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (!ZrResolvePath(lpFileName, real)) return FALSE;
    struct stat st {};
    if (stat(real.c_str(), &st) != 0) return fail(missingError(real));
    auto* info = static_cast<LPWIN32_FILE_ATTRIBUTE_DATA>(lpFileInformation);
    info->dwFileAttributes = attributesOf(real, st);
    info->ftCreationTime = toFileTime(st.st_ctim);
    info->ftLastAccessTime = toFileTime(st.st_atim);
    info->ftLastWriteTime = toFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    info->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

// Reads and sorts the whole directory at once, returns the first match and leaves the others to
// FindNextFileW. No match is an error, so a search handle always has at least one name.
ZRAPI HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string given(lpFileName);
    size_t slash = given.find_last_of(u"\\/");
    std::u16string pattern = slash == std::u16string::npos ? given : given.substr(slash + 1);
    std::u16string dirPart = slash == std::u16string::npos ? std::u16string(u".") : given.substr(0, slash + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string fullDir;
    std::string realDir;
    if (!ZrFullWindowsPath(dirPart.c_str(), fullDir) || !ZrResolvePath(fullDir.c_str(), realDir)) return INVALID_HANDLE_VALUE;
    DIR* d = opendir(realDir.c_str());
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto* find = new FindObject;
    find->dir = realDir;
    bool atDriveRoot = fullDir.size() == 3;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if ((n == "." || n == "..") && atDriveRoot) continue;
        if (wildMatch(pattern, zr::PathWide(n))) find->names.push_back(n);
    }
    closedir(d);
    // readdir gives names in no fixed order, so sorting makes the results repeatable.
    std::sort(find->names.begin(), find->names.end(), [](const std::string& a, const std::string& b) {
        return zr::CompareNames(zr::PathWide(a), zr::PathWide(b)) < 0;
    });
    if (find->names.empty()) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fillFindData(find->dir, find->names[0], lpFindFileData);
    find->next = 1;
    return ZrNewHandle(findKind(), find);
}

ZRAPI BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto* find = static_cast<FindObject*>(ZrHandleObject(hFindFile, findKind()));
    if (!find) return fail(ERROR_INVALID_HANDLE);
    if (lpFindFileData == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (find->next >= find->names.size()) return fail(ERROR_NO_MORE_FILES);
    fillFindData(find->dir, find->names[find->next++], lpFindFileData);
    return TRUE;
}

ZRAPI BOOL FindClose(HANDLE hFindFile) {
    // Taking the object out of the handle first leaves this call as the one that frees it.
    void* find = ZrDetachHandle(hFindFile, findKind());
    if (!find) return fail(ERROR_INVALID_HANDLE);
    return closeFind(find);
}

// Plays the part of the machine's next start: carries out the moves and deletions that
// scheduleMove recorded, in the order they were added, and returns how many succeeded.
ZRAPI DWORD ZrRunPendingFileRenames(void) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    std::u16string list;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, kPendingRenames, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
        // The two extra units stay zero, so the C-string reads below stop inside the buffer even
        // if the stored value lacks its closing NULs.
        list.resize(size / 2 + 2);
        RegQueryValueExW(key, kPendingRenames, nullptr, &type, reinterpret_cast<LPBYTE>(list.data()), &size);
    }
    // Removed before the work starts, so an entry that fails is not tried again on the next run.
    RegDeleteValueW(key, kPendingRenames);
    RegCloseKey(key);
    auto strip = [](std::u16string s) { return s.rfind(u"\\??\\", 0) == 0 ? s.substr(4) : s; };
    DWORD done = 0;
    size_t pos = 0;
    while (pos < list.size() && list[pos] != 0) {
        std::u16string source = list.c_str() + pos;
        pos += source.size() + 1;
        std::u16string target = pos < list.size() ? std::u16string(list.c_str() + pos) : std::u16string();
        pos += target.size() + 1;
        bool replace = !target.empty() && target[0] == u'!';
        if (replace) target = target.substr(1);
        BOOL ok = target.empty() ? DeleteFileW(strip(source).c_str())
                                 : MoveFileExW(strip(source).c_str(), strip(target).c_str(),
                                               MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0));
        if (ok) ++done;
    }
    return done;
}

ZRAPI BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                               PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
    std::string real;
    if (!ZrResolvePath(lpDirectoryName ? lpDirectoryName : u".", real)) return FALSE;
    if (!isDir(real)) return fail(ERROR_PATH_NOT_FOUND);
    struct statvfs vfs {};
    if (statvfs(real.c_str(), &vfs) != 0) return fail(ERROR_NOT_READY);
    ULONGLONG total = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize;
    // f_bfree includes blocks reserved for the superuser and f_bavail does not, which matches the
    // split between all free bytes and those available to the caller.
    ULONGLONG freeAll = static_cast<ULONGLONG>(vfs.f_bfree) * vfs.f_frsize;
    ULONGLONG freeCaller = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize;
    {
        std::lock_guard<std::mutex> g(g_filesLock);
        // All bits set means that no figure was set. A figure that was set replaces both free
        // counts, and the total is raised if needed so that free space never exceeds it.
        if (g_diskFree != ~0ull) {
            freeAll = freeCaller = g_diskFree;
            if (total < g_diskFree) total = g_diskFree;
        }
    }
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = freeCaller;
    if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = total;
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = freeAll;
    return TRUE;
}

ZRAPI void ZrSetDiskFreeSpace(ULONGLONG freeBytes) {
    std::lock_guard<std::mutex> g(g_filesLock);
    g_diskFree = freeBytes;
}

namespace {

FileSecurity* securityOf(const std::u16string& full) {
    for (auto& f : g_securitySet)
        if (zr::NamesEqual(f.path, full)) return &f;
    return nullptr;
}

// Finds the record or adds an empty one. Adding may move the vector's elements, so pointers
// obtained from securityOf earlier must not be used afterwards.
FileSecurity& securityFor(const std::u16string& full) {
    if (FileSecurity* f = securityOf(full)) return *f;
    FileSecurity f;
    f.path = full;
    g_securitySet.push_back(std::move(f));
    return g_securitySet.back();
}

// The full Windows path of an existing file (that the caller may change, when asked); false with
// the last error.
bool existingFile(LPCWSTR fileName, bool forChange, std::u16string& full) {
    std::string real;
    if (!ZrFullWindowsPath(fileName, full)) return false;
    if (!(forChange ? resolveForChange(full.c_str(), real) : ZrResolvePath(full.c_str(), real))) return false;
    struct stat st {};
    if (stat(real.c_str(), &st) != 0) {
        SetLastError(missingError(real));
        return false;
    }
    return true;
}

}  // namespace

ZRAPI BOOL SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION SecurityInformation, PVOID pSecurityDescriptor) {
    std::u16string full;
    if (pSecurityDescriptor == nullptr || !IsValidSecurityDescriptor(pSecurityDescriptor))
        return fail(ERROR_INVALID_PARAMETER);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    if (!GetSecurityDescriptorOwner(pSecurityDescriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(pSecurityDescriptor, &present, &dacl, &defaulted))
        return FALSE;
    if ((SecurityInformation & OWNER_SECURITY_INFORMATION) && !IsValidSid(owner)) return fail(ERROR_INVALID_OWNER);
    if (!existingFile(lpFileName, true, full)) return FALSE;
    // Taking the ownership of another user's file needs the privilege; asked before the lock,
    // as the token has its own.
    const bool mayTakeOwnership = ZrPrivilegeEnabled(SE_TAKE_OWNERSHIP_NAME) != FALSE;
    std::lock_guard<std::mutex> g(g_filesLock);
    // One refused part fails the whole call before anything is recorded, so no half of a request
    // is kept.
    if (SecurityInformation & g_refusedSecurity) return fail(ERROR_ACCESS_DENIED);
    FileSecurity* known = securityOf(full);
    if (known && known->ownedByOther) {
        // For a file owned by another user, setting the owner needs the privilege, while setting
        // just the access list is denied. A call that sets both passes with the privilege, as it
        // takes ownership at the same time.
        if ((SecurityInformation & OWNER_SECURITY_INFORMATION) ? !mayTakeOwnership
                                                                : (SecurityInformation & DACL_SECURITY_INFORMATION) != 0)
            return fail(ERROR_ACCESS_DENIED);
    }
    FileSecurity& f = securityFor(full);
    if (SecurityInformation & OWNER_SECURITY_INFORMATION) {
        const BYTE* sid = static_cast<const BYTE*>(owner);
        // The SID and access list belong to the caller's descriptor, so their bytes are copied
        // rather than pointed to.
        f.owner.assign(sid, sid + GetLengthSid(owner));
        f.ownedByOther = false;
    }
    if (SecurityInformation & DACL_SECURITY_INFORMATION) {
        f.daclPresent = present != FALSE;
        f.dacl.clear();
        const BYTE* acl = reinterpret_cast<const BYTE*>(dacl);
        // A present but null list leaves dacl empty with daclPresent true, which GetFileSecurityW
        // turns back into a null DACL. That grants everyone access, unlike a real list with no
        // entries, which still has its header bytes.
        if (present && dacl) f.dacl.assign(acl, acl + dacl->AclSize);
    }
    f.parts |= SecurityInformation;
    return TRUE;
}

ZRAPI BOOL GetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION RequestedInformation,
                            PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength, LPDWORD lpnLengthNeeded) {
    std::u16string full;
    if (!lpnLengthNeeded) return fail(ERROR_INVALID_PARAMETER);
    if (!existingFile(lpFileName, false, full)) return FALSE;
    // Copied out under the lock, so the descriptor can be built after it is released. The
    // descriptor points into these vectors, so they must live until MakeSelfRelativeSD has written
    // the caller's buffer.
    std::vector<BYTE> owner, dacl;
    bool daclPresent = false;
    {
        std::lock_guard<std::mutex> g(g_filesLock);
        if (const FileSecurity* f = securityOf(full)) {
            if (RequestedInformation & OWNER_SECURITY_INFORMATION) owner = f->owner;
            if ((RequestedInformation & DACL_SECURITY_INFORMATION) && (f->parts & DACL_SECURITY_INFORMATION)) {
                daclPresent = f->daclPresent;
                dacl = f->dacl;
            }
        }
    }
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    if (!owner.empty()) SetSecurityDescriptorOwner(&sd, owner.data(), FALSE);
    if (daclPresent) SetSecurityDescriptorDacl(&sd, TRUE, dacl.empty() ? nullptr : reinterpret_cast<PACL>(dacl.data()), FALSE);
    *lpnLengthNeeded = nLength;
    // The length goes in as the buffer's size and comes back as the size needed when the buffer is
    // too small, so callers can ask for the size first.
    return MakeSelfRelativeSD(&sd, pSecurityDescriptor, lpnLengthNeeded);
}

ZRAPI BOOL ZrSetFileOwnedByOther(LPCWSTR windowsPath, BOOL other) {
    std::u16string full;
    if (!existingFile(windowsPath, false, full)) return FALSE;
    std::lock_guard<std::mutex> g(g_filesLock);
    // Creates the record if needed but leaves parts alone, so ZrFileSecuritySet does not count
    // this as something set. A later successful change of owner clears the flag.
    securityFor(full).ownedByOther = other != FALSE;
    return TRUE;
}

ZRAPI DWORD ZrFileSecuritySet(LPCWSTR windowsPath) {
    std::u16string full;
    // Does not check that the file exists, so what was set can still be read after the file is
    // deleted.
    if (!ZrFullWindowsPath(windowsPath, full)) return 0;
    std::lock_guard<std::mutex> g(g_filesLock);
    const FileSecurity* f = securityOf(full);
    return f ? f->parts : 0;
}

ZRAPI void ZrRefuseFileSecurity(SECURITY_INFORMATION parts) {
    std::lock_guard<std::mutex> g(g_filesLock);
    // Replaces the earlier mask instead of adding to it; 0 lifts the refusal.
    g_refusedSecurity = parts;
}

ZRAPI DWORD ZrFileOpenCount(LPCWSTR windowsPath) {
    std::u16string full;
    if (!windowsPath || !ZrFullWindowsPath(windowsPath, full)) return 0;
    std::lock_guard<std::mutex> g(g_filesLock);
    for (const auto& [path, count] : g_openCounts)
        if (zr::NamesEqual(path, full)) return count;
    return 0;
}

// Puts the in-memory test state back to its starting values. Open handles and the files on disk
// are left as they are.
void ZrResetFileExtras() {
    std::lock_guard<std::mutex> g(g_filesLock);
    g_diskFree = ~0ull;
    g_refusedSecurity = 0;
    g_securitySet.clear();
    g_openCounts.clear();
}
