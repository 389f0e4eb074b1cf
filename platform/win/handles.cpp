// One handle table for every kind of kernel object, so that CloseHandle reaches the right closer
// and a stale handle is refused rather than reaching freed memory.
#include "zr/handles.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zr/error.h"

namespace {

struct Kind {
    std::string name;
    ZrHandleCloser closer;
};

struct Entry {
    DWORD kind;
    void* object;
};

struct Table {
    std::mutex lock;
    std::vector<Kind> kinds;  // kind id k is kinds[k - 1]
    std::unordered_map<uintptr_t, Entry> live;
    // Values grow by 4 like Windows handles and are never reused; they start well above the
    // pseudo handles and small integers.
    uintptr_t next = 0x1000;
};

Table& table() {
    static Table* t = new Table;  // outlives every static destructor that may still close handles
    return *t;
}

// The live entry of h when it is of `kind` (any kind for 0), else null with
// ERROR_INVALID_HANDLE set. Call with t.lock held.
Entry* liveEntry(Table& t, HANDLE h, DWORD kind) {
    auto it = t.live.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.live.end() || (kind != 0 && it->second.kind != kind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &it->second;
}

bool isPseudo(HANDLE h) { return h == ZR_CURRENT_PROCESS_HANDLE || h == ZR_CURRENT_THREAD_HANDLE; }

}  // namespace

ZRAPI DWORD ZrRegisterHandleKind(const char* name, ZrHandleCloser closer) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    t.kinds.push_back(Kind{name ? name : "", closer});
    return static_cast<DWORD>(t.kinds.size());
}

ZRAPI HANDLE ZrNewHandle(DWORD kind, void* object) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    if (kind == 0 || kind > t.kinds.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uintptr_t value = t.next;
    t.next += 4;
    t.live.emplace(value, Entry{kind, object});
    return reinterpret_cast<HANDLE>(value);
}

ZRAPI void* ZrHandleObject(HANDLE h, DWORD kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Entry* e = liveEntry(t, h, kind);
    return e ? e->object : nullptr;
}

ZRAPI DWORD ZrHandleKind(HANDLE h) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.live.find(reinterpret_cast<uintptr_t>(h));
    return it == t.live.end() ? 0 : it->second.kind;
}

ZRAPI const char* ZrHandleKindName(DWORD kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return (kind == 0 || kind > t.kinds.size()) ? "" : t.kinds[kind - 1].name.c_str();
}

ZRAPI void* ZrDetachHandle(HANDLE h, DWORD kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    Entry* e = liveEntry(t, h, kind);
    if (!e) return nullptr;
    void* object = e->object;
    t.live.erase(reinterpret_cast<uintptr_t>(h));
    return object;
}

ZRAPI DWORD ZrLiveHandleCount(DWORD kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    DWORD n = 0;
    for (const auto& [value, e] : t.live)
        if (kind == 0 || e.kind == kind) ++n;
    return n;
}

ZRAPI BOOL CloseHandle(HANDLE hObject) {
    if (isPseudo(hObject)) return TRUE;
    Table& t = table();
    ZrHandleCloser closer = nullptr;
    void* object = nullptr;
    {
        std::lock_guard<std::mutex> g(t.lock);
        Entry* e = liveEntry(t, hObject, 0);
        if (!e) return FALSE;
        closer = t.kinds[e->kind - 1].closer;
        object = e->object;
        t.live.erase(reinterpret_cast<uintptr_t>(hObject));
    }
    return closer ? closer(object) : TRUE;
}

ZRAPI HANDLE GetCurrentProcess(void) { return ZR_CURRENT_PROCESS_HANDLE; }
