// The compiled resource file (.res) of a module, as read into memory, and the link between
// module handles and their resources. Private to the platform.
#pragma once

#include <string>
#include <vector>

#include "zr/types.h"

// A resource type or name: an ordinal, or a string (compared case-insensitively).
struct ZrResId {
    bool isOrdinal = true;
    WORD ordinal = 0;
    std::u16string text;
};

struct ZrResEntry {
    ZrResId type;
    ZrResId name;
    WORD language = 0;
    WORD memoryFlags = 0;
    DWORD dataVersion = 0;
    DWORD version = 0;
    DWORD characteristics = 0;
    DWORD offset = 0;  // of the data in ZrResFile::bytes
    DWORD size = 0;
};

struct ZrResFile {
    std::vector<BYTE> bytes;
    std::vector<ZrResEntry> entries;
    const BYTE* Data(const ZrResEntry& e) const { return bytes.data() + e.offset; }
};

// Parses the standard 32-bit resource file format. On failure `why` says what is wrong and
// where; nothing beyond the bytes is ever read.
bool ZrParseResFile(std::vector<BYTE> bytes, ZrResFile& out, std::string& why);
bool ZrReadResFile(const std::string& realPath, ZrResFile& out, std::string& why);

// A type or name argument (MAKEINTRESOURCE ordinal, "#123" or a string) as an id.
ZrResId ZrResIdFrom(LPCWSTR id);
bool ZrResIdMatches(const ZrResId& id, const ZrResId& wanted);

// The resources of a loaded module (NULL: the host program); null with ERROR_INVALID_HANDLE for
// a stale handle. Valid while the module stays loaded.
const ZrResFile* ZrModuleResources(HMODULE module);

// Finds a resource with the language rules of FindResourceExW (exact language first), or of
// FindResourceW when `anyLanguage` is set.
const ZrResEntry* ZrFindResourceEntry(const ZrResFile& file, const ZrResId& type, const ZrResId& name,
                                      WORD language, bool anyLanguage);
