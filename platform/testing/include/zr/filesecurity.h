// A file's owner and access list as GetFileSecurityW gives them back, decoded from the bytes of
// the self-relative descriptor (not through the platform's own descriptor calls), and the
// well-known SIDs tests compare them with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zrwin.h"

namespace zr::test {

// Binary SIDs: revision, count, 6-byte authority (big-endian), sub-authorities little-endian.
inline const std::vector<uint8_t> kEveryoneSid = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
inline const std::vector<uint8_t> kLocalSystemSid = {1, 1, 0, 0, 0, 0, 0, 5, 0x12, 0, 0, 0};
inline const std::vector<uint8_t> kAdministratorsSid = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0};

struct FileAce {
    uint8_t type = 0;  // 0: access allowed
    uint8_t flags = 0;
    uint32_t mask = 0;
    std::vector<uint8_t> sid;
    bool operator==(const FileAce&) const = default;
};

struct FileSecurityView {
    uint16_t control = 0;
    std::vector<uint8_t> owner;  // empty: none
    bool daclPresent = false;
    std::vector<FileAce> dacl;
};

// False when the descriptor cannot be read or a part lies outside it.
inline bool ReadFileSecurity(const std::u16string& windowsPath, FileSecurityView& view) {
    DWORD need = 0;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    GetFileSecurityW(windowsPath.c_str(), parts, nullptr, 0, &need);
    std::vector<uint8_t> sd(need);
    if (need < 20 || !GetFileSecurityW(windowsPath.c_str(), parts, sd.data(), need, &need)) return false;
    auto word = [&](size_t at) { return uint16_t(sd[at] | sd[at + 1] << 8); };
    auto dword = [&](size_t at) { return uint32_t(word(at) | uint32_t(word(at + 2)) << 16); };
    auto sidAt = [&](size_t at, std::vector<uint8_t>& out) {
        if (at + 8 > sd.size() || at + 8 + 4u * sd[at + 1] > sd.size()) return false;
        out.assign(sd.begin() + long(at), sd.begin() + long(at + 8 + 4u * sd[at + 1]));
        return true;
    };
    view = FileSecurityView{};
    view.control = word(2);
    if (dword(4) && !sidAt(dword(4), view.owner)) return false;
    view.daclPresent = (view.control & 0x0004) != 0;
    const size_t acl = dword(16);
    if (!view.daclPresent || !acl) return true;
    if (acl + 8 > sd.size()) return false;
    size_t at = acl + 8;
    for (uint16_t i = 0, n = word(acl + 4); i < n; ++i) {
        if (at + 8 > sd.size()) return false;
        FileAce ace;
        ace.type = sd[at];
        ace.flags = sd[at + 1];
        const size_t size = word(at + 2);
        ace.mask = dword(at + 4);
        if (size < 8 || at + size > sd.size() || !sidAt(at + 8, ace.sid) || 8 + ace.sid.size() > size) return false;
        view.dacl.push_back(std::move(ace));
        at += size;
    }
    return true;
}

}  // namespace zr::test
