// Transform handles: each names the serialised transform it was made from. Live handles are kept
// in a table so that a stale or foreign handle is recognised instead of being followed.
#include "cmsmod.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Turns a blob pointer into a handle and back. The handle is the address of a heap record that
// gLive owns, and a caller's handle is used only as a key until Find has matched it. Copying
// registers a record, the lookups read it and freeing erases it, each under gLock. The blob
// pointer is stored as given: its bytes are neither copied nor released here.
struct Transform {
    LPVOID blob;
    DWORD serial;
};

std::mutex gLock;
std::map<HCOLORTRANSFORM, std::unique_ptr<Transform>> gLive;
DWORD gNextSerial = 1;

// The caller must hold gLock and may use the result only while holding it, since a free on another
// thread destroys the record.
const Transform* Find(HCOLORTRANSFORM transform) {
    auto it = gLive.find(transform);
    return it == gLive.end() ? nullptr : it->second.get();
}

}  // namespace

namespace cms {

std::string TransformName(HCOLORTRANSFORM transform) {
    if (!transform) return "null";
    std::lock_guard<std::mutex> hold(gLock);
    const Transform* t = Find(transform);
    return t ? "#" + std::to_string(t->serial) : "?";
}

}  // namespace cms

extern "C" HCOLORTRANSFORM CopyColorTransformMToH(LPVOID blob) {
    HCOLORTRANSFORM handle = nullptr;
    DWORD serial = 0;
    if (blob) {
        std::unique_ptr<Transform> t(new (std::nothrow) Transform{});
        if (!t) return nullptr;
        std::lock_guard<std::mutex> hold(gLock);
        t->blob = blob;
        t->serial = serial = gNextSerial++;
        handle = t.get();
        gLive.emplace(handle, std::move(t));
    }
    char line[96];
    std::snprintf(line, sizeof line, "CopyColorTransformMToH blob=%p -> %s", blob,
                  handle ? ("#" + std::to_string(serial)).c_str() : "null");
    cms::LogCall(line);
    return handle;
}

extern "C" BOOL FreeColorTransform(HCOLORTRANSFORM transform) {
    // The name is taken before the erase, after which it would be "?", and outside the block
    // below, because TransformName takes gLock itself and std::mutex is not recursive.
    const std::string name = cms::TransformName(transform);
    BOOL freed = FALSE;
    {
        std::lock_guard<std::mutex> hold(gLock);
        freed = gLive.erase(transform) ? TRUE : FALSE;
    }
    cms::LogCall("FreeColorTransform " + name + " -> " + std::to_string(freed));
    return freed;
}

extern "C" LPVOID ZrCmsTransformBlob(HCOLORTRANSFORM transform) {
    std::lock_guard<std::mutex> hold(gLock);
    const Transform* t = Find(transform);
    return t ? t->blob : nullptr;
}

extern "C" DWORD ZrCmsTransformSerial(HCOLORTRANSFORM transform) {
    std::lock_guard<std::mutex> hold(gLock);
    const Transform* t = Find(transform);
    return t ? t->serial : 0;
}
