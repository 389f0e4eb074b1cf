// Driver-setting store. The index section lists slot numbers 1-16 in list order ("Entry", each
// followed by a comma) and names them ("FILE%d"); slots 1 and 2 are the model's defaults and the
// unnamed current state, which have no file.
#include "drvsetting.h"

#include <cstring>

#include "langres.h"
#include "uiglobals.h"
#include "zr/model/datafile.h"
#include "zr/model/lookups.h"

namespace {

// Keeps named snapshots of the printer settings: an INI section per user and model lists the
// slots, and a fixed-size binary file per slot holds the data. Calls meet in the private DEVMODE's
// DrvSettingName and DrvSettingSel and in the model record's work copies: the name leads to a
// slot, the slot to a file name, and the file to InfoWork and UIDefWork. L_Snapshot turns the
// DEVMODE into that stored form for both saving and comparing. To save, a name must be listed by
// DriverSetting_ADD and the work copies filled by DrvSetting_UiDataSet before
// DrvSetting_File_Output runs, since an unlisted name leads to no file.
constexpr INT kDataFolderCode = 50;
constexpr WCHAR kDefaultDataFolder[] = u"QelData";
constexpr WCHAR kSectionTail[] = u", Driver Setting File";
constexpr UINT kStrDefaults = 9604;
constexpr UINT kStrUntitled = 9606;
constexpr UINT kStrListFull = 10301;
constexpr UINT kStrCaption = 3801;
// Ample for a full list: "1," to "16," takes 9 x 2 + 7 x 3 = 39 characters.
constexpr DWORD kEntryChars = 256;

constexpr WORD kBlockInfo = 1;
constexpr WORD kBlockUIDefault = 2;
// The first block's data follows a 2-byte block count and a 4-byte block header (type, then size,
// a WORD each).
constexpr DWORD kInfoAt = 6;
constexpr DWORD kUIDefaultHeaderAt = kInfoAt + sizeof(PInfo);
constexpr DWORD kUIDefaultAt = kUIDefaultHeaderAt + 4;
// Ties the file size to the two structures: 2 + 4 + 4 bytes of framing leave 4096 for PInfo and
// UIDefault together. Changing either structure changes the file format, and this stops the build.
static_assert(kUIDefaultAt + sizeof(UIDefault) == DRVSETTING_FILE_SIZE);

// Here size is the capacity of the whole buffer, not the room left. Text that does not fit is cut
// silently and the result stays terminated; a buffer with no terminator within size is left
// untouched.
void L_Append(LPWSTR out, LPCWSTR text, size_t size) {
    size_t n = 0;
    while (n < size && out[n]) ++n;
    for (size_t i = 0; text[i] && n + 1 < size; ++i) out[n++] = text[i];
    if (n < size) out[n] = 0;
}

// The listed slots in list order (at most 16, each 1..16).
struct SlotList {
    INT slot[DRVSETTING_SLOTS];
    INT count;
};

// Any character that is not a digit ends a number, so commas, blanks and stray letters all
// separate. Numbers outside 1-16 are dropped, while list order and repeated numbers are kept. A
// missing key gives an empty list.
SlotList L_ReadEntry(LPCWSTR section) {
    WCHAR entry[kEntryChars];
    GetPrivateProfileStringW(section, u"Entry", u"", entry, kEntryChars, szZXIniFileName);
    SlotList list{};
    INT value = 0;
    bool digits = false;
    for (LPCWSTR p = entry;; ++p) {
        if (*p >= u'0' && *p <= u'9') {
            // Stops growing at four digits, so a long run of digits cannot overflow: "99999" stays
            // at 9999 and is then dropped as out of range.
            if (value < 1000) value = value * 10 + (*p - u'0');
            digits = true;
            continue;
        }
        if (digits && value >= 1 && value <= DRVSETTING_SLOTS && list.count < DRVSETTING_SLOTS)
            list.slot[list.count++] = value;
        value = 0;
        digits = false;
        // Tested only after the number is stored, so a last number without a comma behind it still
        // counts.
        if (!*p) break;
    }
    return list;
}

bool L_Listed(const SlotList& list, INT slot) {
    for (INT i = 0; i < list.count; ++i) {
        if (list.slot[i] == slot) return true;
    }
    return false;
}

// A slot without a FILE key gives an empty name, and a longer stored name is cut to chars - 1
// characters.
void L_SlotName(LPCWSTR section, INT slot, LPWSTR name, DWORD chars) {
    WCHAR key[16];
    wsprintfW(key, u"FILE%d", slot);
    GetPrivateProfileStringW(section, key, u"", name, chars, szZXIniFileName);
}

// The first listed slot named so (case-sensitive), or 0.
INT L_FindSlot(LPCWSTR section, LPCWSTR name, INT firstSlot) {
    SlotList list = L_ReadEntry(section);
    for (INT i = 0; i < list.count; ++i) {
        // Callers pass 1 to search the whole list, or 3 to pass over the two built-in entries.
        if (list.slot[i] < firstSlot) continue;
        WCHAR stored[DRVSETTING_NAME_CHARS];
        L_SlotName(section, list.slot[i], stored, DRVSETTING_NAME_CHARS);
        if (lstrcmpW(stored, name) == 0) return list.slot[i];
    }
    return 0;
}

// Rewrites the list and the count (both removed first, so that they move to the section's end
// together).
void L_WriteEntry(LPCWSTR section, const SlotList& list, INT numDefine) {
    // The buffer starts zeroed because L_Append looks for the terminator first. An empty list
    // writes an empty Entry value.
    WCHAR entry[kEntryChars] = {}, item[16];
    for (INT i = 0; i < list.count; ++i) {
        wsprintfW(item, u"%d,", list.slot[i]);
        L_Append(entry, item, kEntryChars);
    }
    // The count comes from the caller, who derives it from the stored numDefine, not from
    // list.count.
    wsprintfW(item, u"%d", numDefine);
    WritePrivateProfileStringW(section, u"Entry", nullptr, szZXIniFileName);
    WritePrivateProfileStringW(section, u"numDefine", nullptr, szZXIniFileName);
    WritePrivateProfileStringW(section, u"Entry", entry, szZXIniFileName);
    WritePrivateProfileStringW(section, u"numDefine", item, szZXIniFileName);
}

INT L_NumDefine(LPCWSTR section) {
    return INT(GetPrivateProfileIntW(section, u"numDefine", 0, szZXIniFileName));
}

// The thread's token comes first, so a thread impersonating a client gets that client's profile
// and not the one of the process. The caller closes the handle.
HANDLE L_OpenToken() {
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
    return nullptr;
}

// The user's profile directory; false without an access token.
bool L_ProfileDir(LPWSTR out, DWORD size) {
    HANDLE token = L_OpenToken();
    if (!token) return false;
    // The call writes the length back through this variable, hence a copy of size.
    DWORD n = size;
    BOOL ok = GetUserProfileDirectoryW(token, out, &n);
    CloseHandle(token);
    if (!ok) out[0] = 0;
    return true;
}

// Cuts the model's INI file name at its first dot, so "ABC.INI" gives "ABC". Without a file name
// the base is empty.
void L_ModelBase(const SHEETCONTEXT* context, LPWSTR out) {
    if (!GetModelIniFileName(context->info.ModelName, out, FALSE)) out[0] = 0;
    for (LPWSTR p = out; *p; ++p) {
        if (*p == u'.') {
            *p = 0;
            break;
        }
    }
}

// The built-in tables replace the whole structures, so the model name has to be stamped in
// afterwards. L_SameModel compares that name when a file written from these copies is read back.
void L_ResetWorkCopies(const SHEETCONTEXT* context, UDDetailTBL* record) {
    record->InfoWork = PRINFOdefault_dummy;
    MyStrncpy(record->InfoWork.ModelName, context->info.ModelName, 65);
    record->UIDefWork = UIDefault_dummy();
    MyStrncpy(record->UIDefWork.ModelName, context->info.ModelName, 64);
}

// Words are read and written byte by byte, low byte first: 10 02 reads as 0x0210. The blocks may
// therefore start at any offset, aligned or not.
WORD L_Word(const BYTE* at) { return WORD(at[0] | at[1] << 8); }
void L_PutWord(BYTE* at, WORD v) {
    at[0] = BYTE(v);
    at[1] = BYTE(v >> 8);
}

// A block's model name (at most chars characters, within the block) against the current one.
bool L_SameModel(const BYTE* name, DWORD blockSize, DWORD chars, LPCWSTR model) {
    // Zeroed and one longer than the 64 characters copied at most, so the text is terminated even
    // when the name fills its field.
    WCHAR stored[65] = {};
    // blockSize counts the bytes from the name to the block's end. A block with 20 bytes left
    // yields at most 10 characters, and nothing behind the block is read.
    DWORD n = blockSize / sizeof(WCHAR);
    if (n > chars) n = chars;
    if (n > 64) n = 64;
    std::memcpy(stored, name, n * sizeof(WCHAR));
    return lstrcmpiW(stored, model) == 0;
}

// Without the message text no box is shown; a missing caption only leaves the title empty.
void L_Warn(const SHEETCONTEXT* context, UINT textId) {
    WCHAR text[256], caption[128];
    if (ZrLoadString(context->hStringLib, textId, text, 256) <= 0) return;
    if (ZrLoadString(context->hStringLib, kStrCaption, caption, 128) <= 0) caption[0] = 0;
    MessageBoxW(nullptr, text, caption, MB_OK | MB_ICONWARNING);
}

}  // namespace

// Every index function builds its section name here, so a change to the format would orphan the
// lists already stored. User and model together keep the lists apart, as in "guest, ABC, Driver
// Setting File".
void CreateDrvSettingSectionName(SHEETCONTEXT* context, LPWSTR section, LPWSTR modelBase) {
    WCHAR base[ZX_PATH], user[ZX_PATH] = {};
    L_ModelBase(context, base);
    WCHAR profile[ZX_PATH], profiles[ZX_PATH];
    DWORD n = ZX_PATH;
    if (L_ProfileDir(profile, ZX_PATH)) {
        // The profile folder's name: what follows the profiles directory and its backslash.
        LPCWSTR tail = profile;
        if (GetProfilesDirectoryW(profiles, &n)) {
            INT len = lstrlenW(profiles);
            // With profiles "C:\Users" and profile "C:\Users\guest", len is 8 and the tail becomes
            // "guest". A profile kept elsewhere does not match and goes into the section name with
            // its full path.
            if (len > 0 && _wcsnicmp(profile, profiles, size_t(len)) == 0) {
                tail = profile + len;
                if (*tail == u'\\') ++tail;
            }
        }
        MyStrncpy(user, tail, ZX_PATH);
    } else {
        n = ZX_PATH;
        // Without a token the login name takes the place of the profile folder's name.
        if (!GetUserNameW(user, &n)) user[0] = 0;
    }
    section[0] = 0;
    L_Append(section, user, ZX_PATH);
    L_Append(section, u", ", ZX_PATH);
    L_Append(section, base, ZX_PATH);
    L_Append(section, kSectionTail, ZX_PATH);
    // Handing the base back lets the data file carry the same model name as the section.
    if (modelBase) MyStrncpy(modelBase, base, ZX_PATH);
}

// Leaves one of three results in path: empty when no directory is found or the path does not fit,
// the directory with its closing backslash when the name is not listed, or the full file path.
void CreateDrvSettingFileName(SHEETCONTEXT* context, LPWSTR path, INT size) {
    if (!path || size <= 0) return;
    path[0] = 0;
    WCHAR section[ZX_PATH], base[ZX_PATH], dir[ZX_PATH];
    CreateDrvSettingSectionName(context, section, base);
    if (L_ProfileDir(dir, ZX_PATH)) {
        WCHAR folder[ZX_PATH];
        // The model's data may name its own folder; "QelData" serves when it does not.
        if (!GetDriverUseFileName(kDataFolderCode, ghInst, context->info.ModelName, folder, ZX_PATH))
            MyStrncpy(folder, kDefaultDataFolder, ZX_PATH);
        L_Append(dir, u"\\", ZX_PATH);
        L_Append(dir, folder, ZX_PATH);
        // The result is not checked, because the call also fails when the folder already exists. A
        // folder that could not be made shows up when the file is opened.
        CreateDirectoryW(dir, nullptr);
    } else if (!GetSystemDirectoryW(dir, ZX_PATH)) {
        return;
    }
    L_Append(dir, u"\\", ZX_PATH);
    INT slot = L_FindSlot(section, context->pPrivate->DrvSettingName, 1);
    WCHAR file[ZX_PATH] = {};
    // The slot number is the extension: base "ABC" and slot 5 give "ABC.B5". The file follows the
    // slot, not the setting's name.
    if (slot) wsprintfW(file, u"%s.B%d", base, slot);
    // A path that does not fit names no file rather than a shorter one.
    if (lstrlenW(dir) + lstrlenW(file) >= size) return;
    MyStrncpy(path, dir, size);
    L_Append(path, file, size_t(size));
}

// Works in two passes, one that checks every block and one that copies, so a file rejected halfway
// never leaves a mix of old and new data in the work copies.
INT DrvSetting_File_Input(SHEETCONTEXT* context, UDDetailTBL* record) {
    WCHAR path[ZX_PATH];
    CreateDrvSettingFileName(context, path, ZX_PATH);
    // For an unlisted name the path is only the directory, which cannot be opened this way, so
    // that case ends in the same reset as a missing file.
    HANDLE file = path[0] ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr)
                          : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
        L_ResetWorkCopies(context, record);
        return 0;
    }
    BYTE data[DRVSETTING_FILE_SIZE];
    DWORD read = 0;
    BOOL ok = ReadFile(file, data, DRVSETTING_FILE_SIZE, &read, nullptr);
    CloseHandle(file);
    // A short or failed read returns 1 with the work copies untouched, unlike a missing file,
    // which resets them.
    if (!ok || read != DRVSETTING_FILE_SIZE) return 1;
    // Check every block before copying any: a block reaching past the file, or a name field
    // outside its block, makes the whole file unreadable.
    const LPCWSTR model = context->info.ModelName;
    // A count of zero passes the check, copies nothing and returns 1.
    WORD blocks = L_Word(data);
    DWORD at = 2;
    bool sound = true;
    for (WORD b = 0; b < blocks && sound; ++b) {
        // The 4-byte header must lie within the buffer before its type and size are read. This
        // also ends the walk when the count is larger than the file can hold.
        if (at + 4 > DRVSETTING_FILE_SIZE) {
            sound = false;
            break;
        }
        WORD type = L_Word(data + at), size = L_Word(data + at + 2);
        DWORD body = at + 4;
        // The sum is formed in 32 bits, so a size up to 65535 cannot wrap. The Info block must
        // also reach past the offset of ModelName, or the subtraction for the remaining size would
        // wrap. Blocks of other types are only measured and skipped.
        if (body + size > DRVSETTING_FILE_SIZE) sound = false;
        else if (type == kBlockInfo)
            sound = size > offsetof(PInfo, ModelName) &&
                    L_SameModel(data + body + offsetof(PInfo, ModelName), size - offsetof(PInfo, ModelName), 65, model);
        else if (type == kBlockUIDefault)
            sound = L_SameModel(data + body, size, 64, model);
        at = body + size;
    }
    if (!sound) {
        L_ResetWorkCopies(context, record);
        return 0;
    }
    // Repeats the walk without bounds checks, relying on the first pass having proved every header
    // and body to lie within data.
    at = 2;
    for (WORD b = 0; b < blocks; ++b) {
        WORD type = L_Word(data + at), size = L_Word(data + at + 2);
        const BYTE* body = data + at + 4;
        // A block shorter than the structure overwrites only its beginning and the rest keeps what
        // the work copy held; a longer one is cut to the structure.
        if (type == kBlockInfo)
            std::memcpy(&record->InfoWork, body, size < sizeof(PInfo) ? size : sizeof(PInfo));
        else if (type == kBlockUIDefault)
            std::memcpy(&record->UIDefWork, body, size < sizeof(UIDefault) ? size : sizeof(UIDefault));
        at += 4 + size;
    }
    return 1;
}

// Writes the two blocks that DrvSetting_File_Input reads back. Failures are not reported: the
// function returns nothing and ignores the results of the open and the write.
void DrvSetting_File_Output(SHEETCONTEXT* context, UDDetailTBL* record) {
    WCHAR path[ZX_PATH];
    CreateDrvSettingFileName(context, path, ZX_PATH);
    if (!path[0]) return;
    // Needs no clearing, since count, headers and both structures cover all 4106 bytes.
    BYTE data[DRVSETTING_FILE_SIZE];
    L_PutWord(data, 2);
    L_PutWord(data + 2, kBlockInfo);
    L_PutWord(data + 4, WORD(sizeof(PInfo)));
    std::memcpy(data + kInfoAt, &record->InfoWork, sizeof(PInfo));
    L_PutWord(data + kUIDefaultHeaderAt, kBlockUIDefault);
    L_PutWord(data + kUIDefaultHeaderAt + 2, WORD(sizeof(UIDefault)));
    std::memcpy(data + kUIDefaultAt, &record->UIDefWork, sizeof(UIDefault));
    // Replaces an earlier file of the slot and shares it with nobody while it is being written.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, data, DRVSETTING_FILE_SIZE, &written, nullptr);
    CloseHandle(file);
}

// For a saved entry the answer comes from UIDefWork, so that entry's file has to be in the work
// copies before this is called. Entry 1, the unnamed current state, gives 0.
INT DrvSetting_ChangeOK(SHEETCONTEXT* context) {
    SHORT selected = context->pPrivate->DrvSettingSel;
    if (selected == 0) return 1;
    if (selected < 2) return 0;
    const UDDetailTBL* record = GetUDDetailTBL(context->info.ModelName);
    return record && record->UIDefWork.UDDriverSetting_Pinfof != 0 ? 1 : 0;
}

INT DriverSetting_NameChk(SHEETCONTEXT* context, LPCWSTR name) {
    if (!name) return 0;
    WCHAR section[ZX_PATH];
    CreateDrvSettingSectionName(context, section, nullptr);
    // The search starts at slot 1, so the names stored for the two built-in entries count as taken
    // too.
    return L_FindSlot(section, name, 1) ? 1 : 0;
}

// Changes only the index; the snapshot itself is written by DrvSetting_File_Output. Duplicate
// names are not tested here, and L_FindSlot would find only the first of them, so
// DriverSetting_NameChk belongs before this call.
void DriverSetting_ADD(SHEETCONTEXT* context) {
    WCHAR section[ZX_PATH];
    CreateDrvSettingSectionName(context, section, nullptr);
    SlotList list = L_ReadEntry(section);
    INT slot = 0;
    // Takes the lowest unused number, but the new entry goes to the list's end: "1,2,4," becomes
    // "1,2,4,3,".
    for (INT s = 1; s <= DRVSETTING_SLOTS && !slot; ++s) {
        if (!L_Listed(list, s)) slot = s;
    }
    // The count is tested as well because a list with repeated numbers can fill all 16 places
    // while some slot is still free; appending would then write past the array.
    if (!slot || list.count >= DRVSETTING_SLOTS) {
        L_Warn(context, kStrListFull);
        return;
    }
    WCHAR key[16], name[DRVSETTING_NAME_CHARS];
    MyStrncpy(name, context->pPrivate->DrvSettingName, DRVSETTING_NAME_CHARS);
    wsprintfW(key, u"FILE%d", slot);
    // The name is stored before the list mentions its slot, so the list does not point at an
    // unnamed slot in between.
    WritePrivateProfileStringW(section, key, name, szZXIniFileName);
    // Must be read before L_WriteEntry, which removes the numDefine key.
    INT count = L_NumDefine(section);
    list.slot[list.count++] = slot;
    L_WriteEntry(section, list, count + 1);
}

// Only the list and the count change. The FILE key and the data file stay behind, and the key is
// overwritten when DriverSetting_ADD hands the slot out again.
void DriverSetting_DEL(SHEETCONTEXT* context) {
    WCHAR section[ZX_PATH], name[DRVSETTING_NAME_CHARS];
    CreateDrvSettingSectionName(context, section, nullptr);
    MyStrncpy(name, context->pPrivate->DrvSettingName, DRVSETTING_NAME_CHARS);
    // Only a listed slot of a saved setting: a name left behind by an earlier delete must not
    // change the count of a list it is no longer in.
    INT slot = L_FindSlot(section, name, 3);
    if (!slot) return;
    SlotList list = L_ReadEntry(section), kept{};
    for (INT i = 0; i < list.count; ++i) {
        if (list.slot[i] != slot) kept.slot[kept.count++] = list.slot[i];
    }
    INT count = L_NumDefine(section);
    // The stored count never drops below zero, even when the key was missing or already 0.
    L_WriteEntry(section, kept, count > 0 ? count - 1 : 0);
}

// A name's position in names matches the selection: 0 for the defaults, 1 for the untitled state,
// 2 and up for saved settings. With "1,2,4,3," names[2] comes from FILE4 and names[3] from FILE3.
INT LoadDriverSettingIndex(SHEETCONTEXT* context, WCHAR names[DRVSETTING_SLOTS][DRVSETTING_NAME_CHARS]) {
    WCHAR section[ZX_PATH], defaults[DRVSETTING_NAME_CHARS] = {}, untitled[DRVSETTING_NAME_CHARS] = {};
    ZrLoadString(context->hStringLib, kStrDefaults, defaults, DRVSETTING_NAME_CHARS);
    ZrLoadString(context->hStringLib, kStrUntitled, untitled, DRVSETTING_NAME_CHARS);
    CreateDrvSettingSectionName(context, section, nullptr);
    ZXPRIVATEDM* p = context->pPrivate;
    WCHAR probe[16];
    // A missing numDefine marks a section not yet set up. All four keys are then written, so later
    // calls find a valid list of two.
    if (!GetPrivateProfileStringW(section, u"numDefine", u"", probe, 16, szZXIniFileName)) {
        WritePrivateProfileStringW(section, u"FILE1", defaults, szZXIniFileName);
        WritePrivateProfileStringW(section, u"FILE2", untitled, szZXIniFileName);
        WritePrivateProfileStringW(section, u"Entry", u"1,2,", szZXIniFileName);
        WritePrivateProfileStringW(section, u"numDefine", u"2", szZXIniFileName);
        p->DrvSettingSel = 0;
    }
    INT count = 0;
    // The first two names come from the string library and not from the INI file, so they follow
    // the language in use now.
    MyStrncpy(names[count++], defaults, DRVSETTING_NAME_CHARS);
    MyStrncpy(names[count++], untitled, DRVSETTING_NAME_CHARS);
    SlotList list = L_ReadEntry(section);
    for (INT i = 0; i < list.count && count < DRVSETTING_SLOTS; ++i) {
        // Slots 1 and 2 are already placed at the front, wherever the list mentions them.
        if (list.slot[i] <= 2) continue;
        WCHAR name[DRVSETTING_NAME_CHARS];
        L_SlotName(section, list.slot[i], name, DRVSETTING_NAME_CHARS);
        if (name[0]) MyStrncpy(names[count++], name, DRVSETTING_NAME_CHARS);
    }
    p->numDefine = SHORT(L_NumDefine(section));
    // The selection is a position in the list, so it must lie below the count just read.
    if (p->DrvSettingSel < 0 || p->DrvSettingSel >= p->numDefine) p->DrvSettingSel = 0;
    return count;
}

namespace {

SHORT L_Bit(DWORD value, DWORD bit) { return (value & bit) ? 1 : 0; }

// The position (0-3) of the single order bit of a nibble, or -1.
INT L_OrderBit(DWORD nibble) {
    for (INT i = 0; i < 4; ++i) {
        if (nibble == (1u << i)) return i;
    }
    return -1;
}

// The snapshot of a DEVMODE in the stored form, written over the given copies: entries the
// DEVMODE cannot express keep what the copies held.
void L_Snapshot(const ZXDEVMODE* dm, PInfo* info, UIDefault* ui) {
    const DEVMODEW& pub = dm->dm;
    const ZXPRIVATEDM& p = dm->dmPrivate;
    INT paper = SearchPaper(info, pub.dmPaperSize);
    // A result of -2 stores the paper size itself in place of a table index. L_SamePaper tells
    // them apart by value: 277 and up is a size, anything lower an index.
    info->Paper.Default = paper == -2 ? pub.dmPaperSize : paper;
    // Values from 512 up select a paper type and leave the source at -1. The WORD cast keeps a
    // value with its top bit set from turning negative first.
    if (UINT(WORD(pub.dmDefaultSource)) >= 512) {
        info->Source.Default = -1;
        info->PaperType.Default = SearchPaperType(info, WORD(pub.dmDefaultSource));
    } else {
        info->Source.Default = SearchSource(info, WORD(pub.dmDefaultSource));
    }
    info->Media.Default = SearchMediatype(info, p.MediaTypes & 0xF);
    // Only this one bit is touched, since the other bits of dwPrinterType describe the model.
    if (p.FontSubst) info->dwPrinterType |= PRTYPE_FontSubstitution;
    else info->dwPrinterType &= ~DWORD(PRTYPE_FontSubstitution);

    ui->UDfitpage = INT(p.FitToFlags);
    ui->DefPaperID = p.FitToPaper;
    ui->DefPaperWidth = p.FreeWidth;
    ui->DefPaperLength = p.FreeLength;
    ui->UDCoverPrint = p.CoverPrint;
    ui->UDSource_Cover = p.CoverSource;
    ui->UDCoverPrintThick = p.CoverThick;
    ui->UDDriverSetting_Pinfof = p.DriverSettingPinfof;
    ui->UDOrientation = pub.dmOrientation;
    ui->UDCopies = pub.dmCopies;
    ui->UDdmScale = pub.dmScale;
    ui->UDdmDuplex = pub.dmDuplex;
    ui->UDPrintQuality = pub.dmPrintQuality;
    ui->UDPortDirect = p.PortDirection;
    // Stored inverted: 0 in the DEVMODE becomes 1 here, and any other value becomes 0.
    ui->UDLandDirect = p.LandDirection == 0 ? 1 : 0;
    ui->UDLongEdge = L_Bit(p.PaperFlags, 0x2);
    ui->UDsizechk = L_Bit(p.PaperFlags, 0x1);
    ui->UDIntraySize = L_Bit(p.PaperFlags, 0x4);
    ui->UDwJobType = p.JobType;
    ui->UDfCollate = p.Collate;
    ui->UDdwJobTypeOption = INT(p.JobOptions & 0x1);
    ui->UDautotray = p.AutoTray;
    ui->wBuiltin310 = p.Builtin874;
    ui->wBuiltin312 = p.Builtin876;
    ui->UDdwFinishingMode = p.Layout;
    ui->UDmultipage = p.MultiPageIndex;
    ui->UDdwPageBorder = p.PageBorder;
    ui->UDdwSignature = p.Signature;
    // The portrait order sits in the low word and the landscape order in the high word: 0x00020004
    // gives port 2 and land 1. A nibble without a single bit leaves the entry as it was.
    INT port = L_OrderBit(p.PageOrder & 0xF), land = L_OrderBit((p.PageOrder >> 16) & 0xF);
    if (port >= 0) ui->UDmultiPort = port;
    if (land >= 0) ui->UDmultiLand = land;
    ui->UDRightToLeft = L_Bit(p.LayoutFlags, 0x2);
    ui->UD2UP = L_Bit(p.LayoutFlags, 0x20);
    ui->UDEnlarge = p.PosterSize;
    ui->UDCstmX = p.PosterColumns;
    ui->UDCstmY = p.PosterRows;
    ui->UDOverlapWidth = p.OverlapWidth;
    ui->UDdwRegistColor = p.RegistColor;
    ui->UDRegistMarks = L_Bit(p.PosterFlags, 0x4);
    ui->UDOverlap = L_Bit(p.PosterFlags, 0x8);
    ui->UDDirectionPort = L_Bit(p.PosterFlags, 0x2);
    ui->UDDirectionAuto = L_Bit(p.PosterFlags, 0x1);
    ui->UDScaleField = L_Bit(pub.dmFields, DM_SCALE);
    ui->UDBandArea_Nup = p.BandAreaNup;
    ui->UDBandArea_BookLet = p.BandAreaBooklet;
    ui->UDBandWidth_Nup = p.BandWidthNup;
    ui->UDBandWidth_BookLet = p.BandWidthBooklet;
    ui->UDOutputBin = p.OutputBin;
    ui->dwBuiltin396 = p.StapleSelection;
    ui->UDColorProcessMode = p.ColorProcessMode;
    // Other ColorMode values match no branch and keep the old entry, which is why
    // L_SameSpecialEntries checks the DEVMODE fields directly.
    if (p.ColorSource != 0) ui->UDcolormode = 0;
    else if (p.ColorMode == 0) ui->UDcolormode = 2;
    else if (p.ColorMode == 1) ui->UDcolormode = 1;
    ui->UDhalftone = p.Halftone;
    ui->UDcoloradjust = p.ColorAdjust;
    ui->UDcoloradjustOpt = p.ColorAdjustOpt;
    ui->UDfOverPrint = SHORT(p.OverPrint);
    // Only these three pairs have a stored form; any other pair leaves UDBlackFinish unchanged.
    if (p.BlackFinish == 0 && p.BlackFinishCode == 3) ui->UDBlackFinish = 2;
    else if (p.BlackFinish == 1 && p.BlackFinishCode == 0) ui->UDBlackFinish = 1;
    else if (p.BlackFinish == 1 && p.BlackFinishCode == 1) ui->UDBlackFinish = 0;
    ui->UDfColor = SHORT(p.ColorFlags);
    ui->UDImageThinOut = p.ImageThinOut;
    ui->UDTonerSave = p.TonerSave;
    ui->UDMPFisManual = p.MPFisManual;
    ui->UDfDriverExpand = L_Bit(p.FlagWord, 1u << 0);
    ui->UDAdjLine = L_Bit(p.FlagWord, 1u << 3);
    ui->UDAP_Collate = L_Bit(p.FlagWord, 1u << 4);
    ui->UDMaintenanceCycle = L_Bit(p.FlagWord, 1u << 5);
    ui->UDTIFF = L_Bit(p.FlagWord, 1u << 7);
    ui->UDSpoolEMF = L_Bit(p.FlagWord, 1u << 15);
    ui->UDRop_MultiColor = L_Bit(p.FlagWord, 1u << 24);
    ui->UDAlMatte = L_Bit(p.FlagWord, 1u << 21);
    ui->UDOUTorBIT = pub.dmTTOption == 2 ? 1 : 0;
    ui->wBuiltin438 = p.WmFlags;
    std::memcpy(ui->szBuiltin440, p.WmId, sizeof ui->szBuiltin440);
    ui->UDDocContents = p.EnvDocContents;
    ui->UDEnvWarningDlg = p.EnvWarningDisplay;
    ui->UDEnableEnv = p.EnableEnv;
    ui->dwBuiltin600 = DWORD(LONG(p.OverlayMode));
    ui->wBuiltin606 = p.ColorAdjValue1;
    ui->wBuiltin608 = p.ColorAdjValue2;
    ui->wBuiltin610 = p.ImageLevel1;
    ui->wBuiltin612 = p.ImageLevel2;
    ui->UDDizaling = SHORT(p.Dizaling);
    ui->UDPrintMode = p.PrintMode;
    ui->UDExpand = p.ScaleIndex;
    ui->UDfHbrMode = p.HbrMode2;
    ui->UDfPaperKind = p.PaperKind;
    ui->UDfUserDefPaper = p.UserDefPaper;
    ui->UDPrDensity = p.PrDensity;
}

// Entries that follow the paper: left out of the comparison of a saved setting without paper
// information.
bool L_SamePaperEntries(const UIDefault& a, const UIDefault& b, DWORD printerType) {
    // UDLongEdge is compared only when the printer type has the PRTYPE_A3Printer bit; for other
    // models a difference there is ignored.
    return a.UDsizechk == b.UDsizechk && a.UDIntraySize == b.UDIntraySize && a.UDLandDirect == b.UDLandDirect &&
           a.UDMPFisManual == b.UDMPFisManual && a.dwBuiltin396 == b.dwBuiltin396 &&
           a.wBuiltin310 == b.wBuiltin310 && a.wBuiltin312 == b.wBuiltin312 && a.UDCoverPrint == b.UDCoverPrint &&
           a.UDSource_Cover == b.UDSource_Cover && a.UDCoverPrintThick == b.UDCoverPrintThick &&
           a.UDPortDirect == b.UDPortDirect && a.UDOutputBin == b.UDOutputBin && a.UDautotray == b.UDautotray &&
           a.UDOrientation == b.UDOrientation && a.UDfitpage == b.UDfitpage && a.DefPaperID == b.DefPaperID &&
           (!(printerType & PRTYPE_A3Printer) || a.UDLongEdge == b.UDLongEdge);
}

// The other entries of the snapshot, the layout, duplex, black finish and colour mode aside.
bool L_SameOtherEntries(const UIDefault& a, const UIDefault& b) {
// An entry that L_Snapshot writes has to be compared here or in one of its sibling functions, or
// DrvSetting_UiDataCompare will not notice a change to it.
#define ZX_SAME(f) (a.f == b.f)
    return ZX_SAME(UDDriverSetting_Pinfof) && ZX_SAME(UDCopies) && ZX_SAME(UDdmScale) && ZX_SAME(UDPrintQuality) &&
           ZX_SAME(UDwJobType) && ZX_SAME(UDfCollate) && ZX_SAME(UDdwJobTypeOption) && ZX_SAME(UDmultipage) &&
           ZX_SAME(UDdwPageBorder) && ZX_SAME(UDdwSignature) && ZX_SAME(UDmultiPort) && ZX_SAME(UDmultiLand) &&
           ZX_SAME(UDRightToLeft) && ZX_SAME(UD2UP) && ZX_SAME(UDEnlarge) && ZX_SAME(UDCstmX) && ZX_SAME(UDCstmY) &&
           ZX_SAME(UDOverlapWidth) && ZX_SAME(UDdwRegistColor) && ZX_SAME(UDRegistMarks) && ZX_SAME(UDOverlap) &&
           ZX_SAME(UDDirectionPort) && ZX_SAME(UDDirectionAuto) && ZX_SAME(UDScaleField) &&
           ZX_SAME(UDBandArea_Nup) && ZX_SAME(UDBandArea_BookLet) && ZX_SAME(UDBandWidth_Nup) &&
           ZX_SAME(UDBandWidth_BookLet) && ZX_SAME(UDColorProcessMode) && ZX_SAME(UDhalftone) &&
           ZX_SAME(UDcoloradjust) && ZX_SAME(UDcoloradjustOpt) && ZX_SAME(UDfOverPrint) && ZX_SAME(UDfColor) &&
           ZX_SAME(UDImageThinOut) && ZX_SAME(UDTonerSave) && ZX_SAME(UDfDriverExpand) && ZX_SAME(UDAdjLine) &&
           ZX_SAME(UDAP_Collate) && ZX_SAME(UDMaintenanceCycle) && ZX_SAME(UDTIFF) && ZX_SAME(UDSpoolEMF) &&
           ZX_SAME(UDRop_MultiColor) && ZX_SAME(UDAlMatte) && ZX_SAME(UDOUTorBIT) && ZX_SAME(wBuiltin438) &&
           std::memcmp(a.szBuiltin440, b.szBuiltin440, sizeof a.szBuiltin440) == 0 && ZX_SAME(UDDocContents) &&
           ZX_SAME(UDEnvWarningDlg) && ZX_SAME(UDEnableEnv) && ZX_SAME(dwBuiltin600) && ZX_SAME(wBuiltin606) &&
           ZX_SAME(wBuiltin608) && ZX_SAME(wBuiltin610) && ZX_SAME(wBuiltin612) && ZX_SAME(UDDizaling) &&
           ZX_SAME(UDPrintMode) && ZX_SAME(UDExpand) && ZX_SAME(UDfHbrMode) && ZX_SAME(UDfPaperKind) &&
           ZX_SAME(UDfUserDefPaper) && ZX_SAME(UDPrDensity);
#undef ZX_SAME
}

// Looks at the DEVMODE itself rather than at its snapshot. The snapshot keeps the reference's
// value for combinations it cannot express, so comparing the two would report them as equal.
bool L_SameSpecialEntries(const ZXDEVMODE* dm, const PInfo& info, const UIDefault& ref) {
    const ZXPRIVATEDM& p = dm->dmPrivate;
    const bool duplexUnit = (p.DeviceOption & 0x08) != 0;
    // Without the duplex unit, layout 1 cannot apply: the DEVMODE is then expected to hold layout
    // 0 and, below, dmDuplex 1, whatever the reference says.
    INT layout = (ref.UDdwFinishingMode == 1 && !duplexUnit) ? 0 : ref.UDdwFinishingMode;
    if (p.Layout != layout) return false;
    if (dm->dm.dmDuplex != (duplexUnit ? ref.UDdmDuplex : 1)) return false;
    // The black finish is held in three places that must all agree. The starting values belong to
    // a stored 0; stored 1 expects 0, 2, 1 and stored 2 expects 3, 4, 0.
    SHORT code = 1, black = 1, finish = 1;
    if (ref.UDBlackFinish == 1) code = 0, black = 2, finish = 1;
    else if (ref.UDBlackFinish == 2) code = 3, black = 4, finish = 0;
    if (p.BlackFinishCode != code || SHORT((p.FlagWord & FW_BlackFinishMask) >> 16) != black ||
        p.BlackFinish != finish)
        return false;
    // The starting pair 1 and 3 is expected for a stored colour mode other than 1 or 2. A
    // monochrome model expects 0 and 0 whatever is stored.
    SHORT mode = 1, source = 3;
    if (info.dwPrinterType & PRTYPE_Monochrome) mode = 0, source = 0;
    else if (ref.UDcolormode == 1) mode = 1, source = 0;
    else if (ref.UDcolormode == 2) mode = 0, source = 0;
    return p.ColorMode == mode && p.ColorSource == source;
}

bool L_SamePaper(const ZXDEVMODE* dm, const PInfo& info, const UIDefault& ref) {
    INT index = info.Paper.Default;
    INT paper = index >= 277 ? index : GetInternlPaperID(&info, index);
    if (paper != dm->dm.dmPaperSize) return false;
    // For these three sizes the number alone does not fix the dimensions, so width and length must
    // match too.
    if ((paper == 256 || paper == 263 || paper == 264) &&
        (ref.DefPaperWidth != dm->dm.dmPaperWidth || ref.DefPaperLength != dm->dm.dmPaperLength))
        return false;
    if (GetDefaultSource(&info) != dm->dm.dmDefaultSource) return false;
    // The media number is expected in both low nibbles: 7 becomes 0x77.
    WORD media = WORD(GetMediatypeID(&info, info.Media.Default) & 0xF);
    return dm->dmPrivate.MediaTypes == WORD(media | media << 4);
}

}  // namespace

// Starts from the model's own tables and not from the previous work copies, so entries the DEVMODE
// cannot express take the model's values instead of those of the setting loaded last.
void DrvSetting_UiDataSet(SHEETCONTEXT* context, UDDetailTBL* record) {
    record->InfoWork = record->Info;
    record->UIDefWork = record->UIDef;
    L_Snapshot(context->pDevmode, &record->InfoWork, &record->UIDefWork);
}

// Entry 1 is the current state and has no reference, so it counts as different, as does a model
// without a record. For a saved entry the work copies must already hold its file.
INT DrvSetting_UiDataCompare(SHEETCONTEXT* context) {
    SHORT selected = context->pPrivate->DrvSettingSel;
    if (selected == 1) return 1;
    const UDDetailTBL* record = GetUDDetailTBL(context->info.ModelName);
    if (!record) return 1;
    const PInfo& info = selected == 0 ? record->Info : record->InfoWork;
    const UIDefault& ref = selected == 0 ? record->UIDef : record->UIDefWork;
    // The DEVMODE in the stored form, over the reference so that entries it cannot express agree.
    PInfo nowInfo = info;
    UIDefault now = ref;
    L_Snapshot(context->pDevmode, &nowInfo, &now);
    bool same = L_SameOtherEntries(now, ref) && L_SameSpecialEntries(context->pDevmode, info, ref) &&
                (nowInfo.dwPrinterType & PRTYPE_FontSubstitution) == (info.dwPrinterType & PRTYPE_FontSubstitution);
    // A saved setting without paper information matches whatever paper is chosen; the defaults and
    // other saved settings must agree on paper as well.
    if (same && !(selected >= 2 && ref.UDDriverSetting_Pinfof == 0))
        same = L_SamePaper(context->pDevmode, info, ref) && L_SamePaperEntries(now, ref, info.dwPrinterType);
    return same ? 0 : 1;
}
