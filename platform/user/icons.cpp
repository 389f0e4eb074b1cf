// Icons and cursors loaded by name: a module's group icons with their pictures and masks, and the
// system's own. As on Windows, LoadIconW and LoadCursorW hand out one shared handle per module and
// name, so a class's icon compares equal to a later load of the same icon.
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "gdiuser.h"
#include "zr/modules.h"
#include "zrwin.h"

namespace {

using namespace zr::user;

constexpr int kIconSize = 32;

struct SharedKey {
    HINSTANCE module;
    bool cursor;
    ULONG_PTR id;  // an ordinal, or 0 for a named resource
    std::u16string name;
    bool operator<(const SharedKey& o) const {
        return std::tie(module, cursor, id, name) < std::tie(o.module, o.cursor, o.id, o.name);
    }
};

std::mutex& SharedLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<SharedKey, HGDIOBJ>& Shared() {
    static auto* m = new std::map<SharedKey, HGDIOBJ>;
    return *m;
}

SharedKey KeyOf(HINSTANCE module, LPCWSTR name, bool cursor) {
    SharedKey k{module, cursor, 0, {}};
    if (IS_INTRESOURCE(name))
        k.id = reinterpret_cast<ULONG_PTR>(name);
    else if (name)
        k.name = name;
    return k;
}

HGDIOBJ NewIconObj(std::shared_ptr<Surface> picture, std::shared_ptr<Surface> mask) {
    auto o = std::make_shared<UserObj>();
    o->kind = UserObj::IconKind;
    o->bitmap = std::move(picture);
    o->mask = std::move(mask);
    return RegisterObj(o);
}

WORD Rd16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }

// One image of an icon resource: a DIB of twice the height, the colour rows and then the
// 1-bit mask rows, both bottom-up.
HGDIOBJ IconFromImage(const BYTE* image, DWORD size) {
    if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
    std::vector<BYTE> copy(image, image + size);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(copy.data());
    if (h->biWidth <= 0 || h->biHeight <= 0 || h->biHeight % 2) return nullptr;
    h->biHeight /= 2;
    h->biSizeImage = 0;
    zr::gdi::Dib dib;
    if (!zr::gdi::DibFromPacked(copy.data(), dib)) return nullptr;
    const int w = h->biWidth, ht = h->biHeight;
    auto picture = NewSurface(w, ht, false, 0);
    auto mask = NewSurface(w, ht, false, 0);
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) picture->At(x, y) = DibPixel(dib, x, y);
    const size_t maskStride = ((size_t(w) + 31) / 32) * 4;
    const size_t maskAt = dib.info.size() + dib.bits.size();
    if (maskAt + maskStride * size_t(ht) <= size) {
        for (int y = 0; y < ht; ++y) {
            const BYTE* row = image + maskAt + size_t(ht - 1 - y) * maskStride;
            for (int x = 0; x < w; ++x) mask->At(x, y) = (row[x / 8] >> (7 - x % 8)) & 1 ? RGB(255, 255, 255) : 0;
        }
    }
    return NewIconObj(picture, mask);
}

// The group's image nearest the standard icon size.
HGDIOBJ IconFromGroup(HINSTANCE module, LPCWSTR name) {
    HRSRC group = FindResourceW(module, name, RT_GROUP_ICON);
    if (!group) return nullptr;
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    DWORD dirSize = SizeofResource(module, group);
    if (!dir || dirSize < 6 || Rd16(dir + 2) != 1) return nullptr;
    const WORD count = Rd16(dir + 4);
    int best = -1, bestDistance = 0;
    for (WORD i = 0; i < count && 6u + (i + 1u) * 14u <= dirSize; ++i) {
        int width = dir[6 + i * 14] ? dir[6 + i * 14] : 256;
        int distance = std::abs(width - kIconSize);
        if (best < 0 || distance < bestDistance) best = i, bestDistance = distance;
    }
    if (best < 0) return nullptr;
    const WORD id = Rd16(dir + 6 + best * 14 + 12);
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
    if (!image) return nullptr;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
    return bytes ? IconFromImage(bytes, SizeofResource(module, image)) : nullptr;
}

// The system's icons and cursors: a plain picture each, told apart by their handles.
HGDIOBJ SystemPicture() {
    return NewIconObj(NewSurface(kIconSize, kIconSize, false, RGB(255, 255, 255)),
                      NewSurface(kIconSize, kIconSize, false, 0));
}

HGDIOBJ LoadShared(HINSTANCE module, LPCWSTR name, bool cursor) {
    const SharedKey key = KeyOf(module, name, cursor);
    std::lock_guard<std::mutex> g(SharedLock());
    auto it = Shared().find(key);
    if (it != Shared().end() && FindObj(it->second)) return it->second;
    HGDIOBJ made = nullptr;
    if (!module)
        made = SystemPicture();
    else if (!cursor)
        made = IconFromGroup(module, name);
    else if (FindResourceW(module, name, RT_GROUP_CURSOR))
        made = SystemPicture();
    if (!made) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    Shared()[key] = made;
    return made;
}

}  // namespace

ZRAPI HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return static_cast<HICON>(LoadShared(hInstance, lpIconName, false));
}

ZRAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    return static_cast<HCURSOR>(LoadShared(hInstance, lpCursorName, true));
}
